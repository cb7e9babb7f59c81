/*
 * Exercises arrays indexed between chosen inclusive bounds and a buffer indexed from 1, checking
 * that new storage reads as zero and that an index reaches its own element. Sizes on both sides of
 * kLargePageBytes go through the same steps. The out-of-range test is compiled only when
 * BEMHOM_CHECKED is defined.
 */
#include "common/offset_array.hpp"

#include <gtest/gtest.h>

namespace bemhom {
namespace {

TEST(OffsetArray, RangesIncludeTheCyclicRows) {
  // Each pair is an inclusive first and last index, so 0..5, 1..2 and 1..3 give 6 x 2 x 3 = 36
  // elements.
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
  // A negative count leaves the buffer empty, even after a larger allocation.
  b.allocate(-5);
  EXPECT_EQ(b.size(), 0);
}

TEST(LargeArrays, MappedStorageIsZeroWritableAndCopiedWhole) {
  // Arrays on either side of the size that is mapped with huge pages: zero everywhere,
  // writable at both ends, copied and given back like the heap's.
  for (const int n : {1000, static_cast<int>(kLargePageBytes / sizeof(double)) + 3}) {
    SCOPED_TRACE(n);
    OffsetArray<double, 2> a({{{1, n}, {0, 1}}});
    EXPECT_EQ(a(1, 0), 0.0);
    EXPECT_EQ(a(n, 1), 0.0);
    EXPECT_EQ(a(n / 2, 1), 0.0);
    a(1, 0) = 1.5;
    a(n, 1) = -2.5;
    const OffsetArray<double, 2> copy = a;
    EXPECT_EQ(copy(1, 0), 1.5);
    EXPECT_EQ(copy(n, 1), -2.5);
    a.release();
    EXPECT_TRUE(a.empty());
    // Read again after a has given up its storage: the copy must hold its own.
    EXPECT_EQ(copy(n, 1), -2.5);

    ZeroedBuffer<double> b;
    b.allocate(2LL * n);
    EXPECT_EQ(b(1), 0.0);
    EXPECT_EQ(b(2LL * n), 0.0);
    b(2LL * n) = 4.0;
    EXPECT_EQ(b.data()[2LL * n - 1], 4.0);
  }
}

}  // namespace
}  // namespace bemhom
