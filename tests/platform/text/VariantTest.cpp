/*
 * Checks Variant's text forms and equality, Dictionary's insertion order and missing-key
 * behaviour, and List's checked access and its refusal of sizes it cannot hold. A List is sized by
 * its upper bound: List<int>(0) holds one element at index 0, so an appended value lands at index
 * 1, and Resize(-1) leaves it empty.
 */
#include <gtest/gtest.h>

#include <climits>
#include <memory>

#include "platform/runtime/List.h"
#include "platform/text/Variant.h"

TEST(Variant, TextFormsAndComparison) {
  auto date = std::make_shared<Date>(0, 0);
  EXPECT_EQ(Variant(int32_t{-42}).ToText(), String("-42"));
  EXPECT_EQ(Variant("it's").ToText(), String("it's"));
  EXPECT_EQ(Variant(date).ToText(), String("1970-01-01 00:00:00"));
  EXPECT_EQ(Variant().ToText(), String(""));

  EXPECT_EQ(Variant(int32_t{1}), Variant(int32_t{1}));
  EXPECT_NE(Variant(int32_t{1}), Variant("1"));  // same kind only
  EXPECT_EQ(Variant(), Variant());
  // Dates compare by instant: second 0 at offsets 0 and 3 is the same moment.
  EXPECT_EQ(Variant(date), Variant(std::make_shared<Date>(0, 3)));  // by instant
  EXPECT_NE(Variant("a"), Variant("A"));
}

TEST(Dictionary, KeepsInsertionOrder) {
  Dictionary d;
  d.SetValue("b", int32_t{1});
  d.SetValue("a", int32_t{2});
  // Setting b again replaces its value but keeps its first position, so Key(0) is still "b".
  d.SetValue("b", int32_t{3});
  ASSERT_EQ(d.Count(), 2u);
  EXPECT_EQ(d.Key(0), "b");
  EXPECT_EQ(d.Value("b"), Variant(int32_t{3}));
  // Lookup gives the default for a missing key, where Value throws.
  EXPECT_EQ(d.Lookup("zz", "x"), Variant("x"));
  EXPECT_THROW(d.Value("zz"), KeyNotFoundException);
  EXPECT_THROW(d.Key(2), OutOfBoundsException);
}

TEST(List, CheckedAccess) {
  List<int> l(0);
  EXPECT_EQ(l.UpperBound(), 0);
  l.Append(5);
  EXPECT_EQ(l.At(1), 5);
  EXPECT_THROW(l.At(2), OutOfBoundsException);
  EXPECT_THROW(l.At(-1), OutOfBoundsException);
  l.Resize(-1);
  EXPECT_EQ(l.UpperBound(), -1);
  EXPECT_THROW(l.At(0), OutOfBoundsException);
}

TEST(List, AnUpperBoundOfInt32MaxIsRefusedBeforeAllocating) {
  // Its element count would not fit UpperBound(); a char list would fit memory.
  List<char> list(3);
  EXPECT_THROW(list.Resize(INT32_MAX), OutOfMemoryException);
  // The failed resize leaves the list as it was.
  EXPECT_EQ(list.UpperBound(), 3);
}

TEST(List, GrowthBeyondMemoryRaisesOutOfMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "under AddressSanitizer a failed operator new ends the process instead of throwing";
#endif
  List<std::shared_ptr<int>> huge;
  EXPECT_THROW(huge.Resize(INT32_MAX), OutOfMemoryException);
}
