# Comparison build of the sparse solver benchmark against UMFPACK (Debian
# libsuitesparse-dev). The target exists only when the library and its header are found;
# UMFPACK is used by this benchmark alone, never by the program.
find_path(BEMHOM_UMFPACK_INCLUDE suitesparse/umfpack.h)
find_library(BEMHOM_UMFPACK_LIB umfpack)
if(BEMHOM_UMFPACK_INCLUDE AND BEMHOM_UMFPACK_LIB)
  add_executable(solver_umfpack_compare ${CMAKE_SOURCE_DIR}/bench/solver_bench.cpp)
  target_compile_definitions(solver_umfpack_compare PRIVATE BEMHOM_HAVE_UMFPACK=1)
  target_include_directories(solver_umfpack_compare PRIVATE ${BEMHOM_UMFPACK_INCLUDE})
  target_link_libraries(solver_umfpack_compare PRIVATE bemhom_core ${BEMHOM_UMFPACK_LIB})
  message(STATUS "UMFPACK found: building solver_umfpack_compare")
else()
  message(STATUS "UMFPACK not found: solver_umfpack_compare is not built")
endif()
