# The refinement study replayed on recorded meshes (bemhom-converge --json files).
add_executable(study_replay ${CMAKE_SOURCE_DIR}/bench/study_replay.cpp)
target_link_libraries(study_replay PRIVATE bemhom_studies)
