// Byte buffers and the 16-bit and 32-bit swaps.
#include <gtest/gtest.h>

#include <string>

#include "platform/runtime/RuntimeException.h"
#include "platform/text/MemoryBlock.h"

namespace {

// One row of a swap table; input and expected are compared as raw bytes, and name labels the case.
struct SwapCase {
  const char* name;
  std::string input;
  int64_t offset;
  int64_t amount;  // bytes for the 16-bit swap, words for the 32-bit swap
  std::string expected;
};

// Builds bytes from ints so that NUL and values above 0x7F can be written in the tables.
std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

// Swaps each byte pair in the range that starts at offset and runs for amount bytes, clipped to
// the buffer. An odd last byte stays, and a negative offset or one at the end changes nothing. In
// FromAnOffset, offset 1 and amount 4 swap (2,3) and (4,5), and the first byte stays.
const SwapCase kSwap16[] = {
    {"WholeBuffer", Bytes({0, 'H', 0, 'i'}), 0, 4, Bytes({'H', 0, 'i', 0})},
    {"FinalOddByteStays", Bytes({1, 2, 3, 4, 5}), 0, 5, Bytes({2, 1, 4, 3, 5})},
    {"FromAnOffset", Bytes({1, 2, 3, 4, 5}), 1, 4, Bytes({1, 3, 2, 5, 4})},
    {"CountPastTheEndIsClipped", Bytes({1, 2, 3}), 0, 100, Bytes({2, 1, 3})},
    {"Empty", "", 0, 0, ""},
    {"NegativeOffsetTouchesNothing", Bytes({1, 2}), -1, 4, Bytes({1, 2})},
    {"OffsetPastTheEnd", Bytes({1, 2}), 2, 2, Bytes({1, 2})},
};

// Reverses only whole 4-byte words, with amount counted in words. In TwoWordsThenStop, 5 words are
// asked of 10 bytes, but only 2 whole words fit, so bytes 9 and 10 stay.
const SwapCase kSwap32[] = {
    {"OneWord", Bytes({1, 2, 3, 4, 5}), 0, 1, Bytes({4, 3, 2, 1, 5})},
    {"SecondWordOfNine", Bytes({1, 2, 3, 4, 5, 6, 7, 8, 9}), 4, 1, Bytes({1, 2, 3, 4, 8, 7, 6, 5, 9})},
    {"IncompleteWordStays", Bytes({1, 2, 3, 4, 5, 6}), 4, 1, Bytes({1, 2, 3, 4, 5, 6})},
    {"ShortBufferStays", Bytes({1, 2, 3}), 0, 1, Bytes({1, 2, 3})},
    {"TwoWordsThenStop", Bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), 0, 5, Bytes({4, 3, 2, 1, 8, 7, 6, 5, 9, 10})},
    {"NegativeOffset", Bytes({1, 2, 3, 4}), -2, 1, Bytes({1, 2, 3, 4})},
};

// Rows print as their names, not as raw bytes.
void PrintTo(const SwapCase& row, std::ostream* os) { *os << row.name; }

class Swap16 : public ::testing::TestWithParam<SwapCase> {};
class Swap32 : public ::testing::TestWithParam<SwapCase> {};

TEST_P(Swap16, SwapsPairsInside) {
  MemoryBlock block{String(GetParam().input)};
  SwapBytes16MBS(block, GetParam().offset, GetParam().amount);
  EXPECT_EQ(block.StringValue().Bytes(), GetParam().expected);
}

TEST_P(Swap32, ReversesCompleteWordsInside) {
  MemoryBlock block{String(GetParam().input)};
  EndianSwap32MBS(block, GetParam().offset, GetParam().amount);
  EXPECT_EQ(block.StringValue().Bytes(), GetParam().expected);
}

// Each case is named after its row, giving test names such as
// MemoryBlock/Swap16.SwapsPairsInside/WholeBuffer.
std::string CaseName(const ::testing::TestParamInfo<SwapCase>& row) { return row.param.name; }
INSTANTIATE_TEST_SUITE_P(MemoryBlock, Swap16, ::testing::ValuesIn(kSwap16), CaseName);
INSTANTIATE_TEST_SUITE_P(MemoryBlock, Swap32, ::testing::ValuesIn(kSwap32), CaseName);

// A sized block starts as zero bytes. Index 3 is past a size of 3 and throws, both on read and on
// write.
TEST(MemoryBlock, SizedBuffersStartZeroedAndCheckOffsets) {
  MemoryBlock block(3);
  EXPECT_EQ(block.Size(), 3u);
  EXPECT_EQ(block.StringValue().Bytes(), std::string(3, '\0'));
  block.SetByte(2, 0xAB);
  EXPECT_EQ(block.Byte(2), 0xAB);
  EXPECT_THROW(block.Byte(3), OutOfBoundsException);
  EXPECT_THROW(block.SetByte(3, 1), OutOfBoundsException);
  // The tag of the source text is not carried.
  MemoryBlock text{String("ab", Encodings::UTF8())};
  EXPECT_EQ(text.StringValue().Encoding(), nullptr);
}

}  // namespace
