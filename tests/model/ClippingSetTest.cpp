// Clipping sets: bins, sizing and the four scans.
#include <gtest/gtest.h>

#include "model/ClippingSet.h"
#include "platform/runtime/RuntimeException.h"
#include "support/Guards.h"

namespace {

class ClippingSetTest : public ::testing::Test {
 protected:
  // While this guard lives, the dates a new set creates read 1700000000 Unix seconds, as NewSet
  // checks.
  testsupport::ScopedClock clock_{1700000000};
};

// Expected results of the four scans: the first and last clipping, and the positions after the
// last and before the first.
struct Scans {
  ClippingPtr first;
  ClippingPtr last;
  int32_t after;
  int32_t before;
};

void ExpectScans(const ClippingSet& set, const Scans& expected, const char* name) {
  EXPECT_EQ(set.GetFirstAvailableClipping(), expected.first) << name;
  EXPECT_EQ(set.GetLastAvailableClipping(), expected.last) << name;
  EXPECT_EQ(set.GetPositionAfterLastAvailableClipping(), expected.after) << name;
  EXPECT_EQ(set.GetPositionBeforeFirstAvailableClipping(), expected.before) << name;
}

// A set that was never sized reports a bin count of -1 and has no positions, so even 0 is out of
// bounds. Its creation and modification dates are separate objects with the same time. With
// nothing to find, the scans give null clippings and position 1 both ways.
TEST_F(ClippingSetTest, NewSet) {
  ClippingSet set;
  EXPECT_EQ(set.GetBinCount(), -1);
  EXPECT_TRUE(set.GetName().IsEmpty());
  ASSERT_TRUE(set.GetCreationDateTime());
  ASSERT_TRUE(set.GetModificationDateTime());
  EXPECT_NE(set.GetCreationDateTime(), set.GetModificationDateTime());  // two objects
  EXPECT_EQ(set.GetCreationDateTime()->UnixSeconds(), 1700000000);
  EXPECT_EQ(set.GetModificationDateTime()->UnixSeconds(), 1700000000);
  EXPECT_THROW(set.GetClipping(0), OutOfBoundsException);
  EXPECT_THROW(set.GetClipping(1), OutOfBoundsException);
  EXPECT_THROW(set.SetClipping(0, std::make_shared<Clipping>(1)), OutOfBoundsException);
  ExpectScans(set, {nullptr, nullptr, 1, 1}, "never sized");
}

// Sizing to n makes positions 0 through n readable, so a count of 3 gives four empty slots. A
// failed set outside them leaves the count unchanged. A set sized to 0 scans the same as one never
// sized.
TEST_F(ClippingSetTest, SizedSetBounds) {
  ClippingSet set;
  set.SetBinCount(3);
  EXPECT_EQ(set.GetBinCount(), 3);
  for (int32_t p = 0; p <= 3; ++p) EXPECT_FALSE(set.GetClipping(p)) << p;
  EXPECT_THROW(set.GetClipping(4), OutOfBoundsException);
  EXPECT_THROW(set.GetClipping(-1), OutOfBoundsException);
  EXPECT_THROW(set.SetClipping(4, std::make_shared<Clipping>(1)), OutOfBoundsException);
  EXPECT_EQ(set.GetBinCount(), 3);
  ExpectScans(set, {nullptr, nullptr, 1, 1}, "all empty");

  ClippingSet zero;
  zero.SetBinCount(0);
  ExpectScans(zero, {nullptr, nullptr, 1, 1}, "sized to 0");
}

// Bins are numbered from 1. The after position is one past the last filled bin and the before
// position one below the first filled bin: bins 2 and 5 of 7 give 6 and 1, and bin 1 alone gives 2
// and 0.
TEST_F(ClippingSetTest, Scans) {
  auto c2 = std::make_shared<Clipping>(1);
  auto c5 = std::make_shared<Clipping>(1);
  ClippingSet gaps;
  gaps.SetBinCount(7);
  gaps.SetClipping(2, c2);
  gaps.SetClipping(5, c5);
  ExpectScans(gaps, {c2, c5, 6, 1}, "bins 2 and 5 of 7");

  auto c1 = std::make_shared<Clipping>(1);
  ClippingSet first;
  first.SetBinCount(4);
  first.SetClipping(1, c1);
  ExpectScans(first, {c1, c1, 2, 0}, "bin 1 only");

  // Element 0 is no bin.
  ClippingSet zeroOnly;
  // Position 0 can hold a clipping, but the scans never look at it, so this set scans as empty.
  zeroOnly.SetBinCount(2);
  zeroOnly.SetClipping(0, c1);
  EXPECT_EQ(zeroOnly.GetClipping(0), c1);
  ExpectScans(zeroOnly, {nullptr, nullptr, 1, 1}, "element 0 only");
}

// Growing keeps every filled bin. Shrinking discards the bins above the new count, so growing
// again shows an empty bin 3 instead of the old clipping. Setting null empties a bin without
// changing the count, and any negative count is stored as -1.
TEST_F(ClippingSetTest, ResizingKeepsLowerBins) {
  auto c1 = std::make_shared<Clipping>(1);
  auto c3 = std::make_shared<Clipping>(2);
  ClippingSet set;
  set.SetBinCount(3);
  set.SetClipping(1, c1);
  set.SetClipping(3, c3);

  set.SetBinCount(5);
  EXPECT_EQ(set.GetBinCount(), 5);
  EXPECT_EQ(set.GetClipping(1), c1);
  EXPECT_EQ(set.GetClipping(3), c3);
  EXPECT_FALSE(set.GetClipping(4));
  EXPECT_FALSE(set.GetClipping(5));

  set.SetBinCount(2);
  EXPECT_EQ(set.GetBinCount(), 2);
  EXPECT_EQ(set.GetClipping(1), c1);
  set.SetBinCount(3);
  EXPECT_FALSE(set.GetClipping(3));  // dropped, not hidden

  set.SetClipping(1, nullptr);
  EXPECT_FALSE(set.GetClipping(1));
  EXPECT_EQ(set.GetBinCount(), 3);

  set.SetBinCount(-5);
  EXPECT_EQ(set.GetBinCount(), -1);
}

// Bins cost nothing until they hold a clipping; the last position a bin may
// take is INT32_MAX - 1, so that the position after it is still a number.
TEST_F(ClippingSetTest, HighBinsUpToTheLastNumber) {
  // With INT32_MAX - 1 bins and only the top one filled, the after position is INT32_MAX and the
  // before position is INT32_MAX - 2. Asking for INT32_MAX bins raises OutOfMemoryException and
  // leaves the count and contents as they were.
  auto c = std::make_shared<Clipping>(1);
  ClippingSet set;
  set.SetBinCount(INT32_MAX - 1);
  set.SetClipping(INT32_MAX - 1, c);
  EXPECT_EQ(set.GetBinCount(), INT32_MAX - 1);
  EXPECT_FALSE(set.GetClipping(1));
  ExpectScans(set, {c, c, INT32_MAX, INT32_MAX - 2}, "the last bin only");

  EXPECT_THROW(set.SetBinCount(INT32_MAX), OutOfMemoryException);
  EXPECT_EQ(set.GetBinCount(), INT32_MAX - 1);
  EXPECT_EQ(set.GetClipping(INT32_MAX - 1), c);
}

// The setters store the very Date objects they are given, and the name keeps its encoding tag.
TEST_F(ClippingSetTest, SettersKeepTheObjectsTheyGet) {
  ClippingSet set;
  auto created = std::make_shared<Date>(10, 1);
  auto modified = std::make_shared<Date>(20, -3);
  set.SetCreationDateTime(created);
  set.SetModificationDateTime(modified);
  set.SetName(String("Set", Encodings::MacRoman()));
  EXPECT_EQ(set.GetCreationDateTime().get(), created.get());
  EXPECT_EQ(set.GetModificationDateTime().get(), modified.get());
  EXPECT_EQ(set.GetName(), String("Set"));
  EXPECT_EQ(set.GetName().Encoding(), Encodings::MacRoman());
}

}  // namespace
