#include "common/offset_array.hpp"

#include <gtest/gtest.h>

namespace bemhom {
namespace {

TEST(OffsetArray, RangesIncludeTheCyclicRows) {
  OffsetArray<double, 3> x({{{0, 5}, {1, 2}, {1, 3}}});
  EXPECT_EQ(x.size(), 6u * 2u * 3u);
  x(0, 1, 1) = 1.0;
  x(5, 2, 3) = 2.0;
  EXPECT_EQ(x(0, 1, 1), 1.0);
  EXPECT_EQ(x(5, 2, 3), 2.0);
  EXPECT_EQ(x(3, 2, 2), 0.0);  // zero-initialised
  // Distinct elements do not alias.
  int count = 0;
  for (int k = 1; k <= 3; ++k)
    for (int j = 1; j <= 2; ++j)
      for (int i = 0; i <= 5; ++i) count += x(i, j, k) != 0.0;
  EXPECT_EQ(count, 2);
}

#ifdef BEMHOM_CHECKED
TEST(OffsetArray, OutOfRangeIndexThrowsInCheckedBuilds) {
  OffsetArray<int, 2> a({{{1, 4}, {0, 2}}});
  EXPECT_THROW(a(0, 0), std::out_of_range);
  EXPECT_THROW(a(5, 1), std::out_of_range);
  EXPECT_THROW(a(1, 3), std::out_of_range);
  EXPECT_NO_THROW(a(4, 2));
}
#endif

TEST(ZeroedBuffer, IsZeroAndOneBased) {
  ZeroedBuffer<double> b;
  b.allocate(1000);
  EXPECT_EQ(b.size(), 1000);
  EXPECT_EQ(b(1), 0.0);
  EXPECT_EQ(b(1000), 0.0);
  b(1000) = 3.0;
  EXPECT_EQ(b.data()[999], 3.0);
  b.allocate(-5);
  EXPECT_EQ(b.size(), 0);
}

}  // namespace
}  // namespace bemhom
