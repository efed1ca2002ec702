// Four-character codes between text and number, including the platform conversion.
#include <gtest/gtest.h>

#include "model/ClippingManager.h"
#include "model/OSTypeUtilities.h"
#include "platform/text/FourCharCode.h"

namespace {

// Text becomes a number only when it has exactly four characters; any other length gives 0. Each
// byte is packed high byte first, so utxt gives 0x75 0x74 0x78 0x74 = 0x75747874, and a trailing
// blank contributes 0x20. Untagged text is counted by bytes, so the five-byte form gives 0, while
// tagged UTF-16 with four characters packs those characters.
TEST(OSTypeUtilities, TextToNumber) {
  struct Case {
    const char* name;
    String text;
    int32_t expected;
  } cases[] = {
      {"empty", String(""), 0},
      {"three characters", String("utx"), 0},
      {"five characters", String("utxtx"), 0},
      {"utxt", String("utxt"), 0x75747874},
      {"trailing blank kept", String("jp2 "), 0x6A703220},
      {"blank missing", String("jp2"), 0},
      {"PDF blank", String("PDF "), 0x50444620},
      {"leading full stop", String(".SGI"), 0x2E534749},
      {"high byte", String("\xFF\xFE\xFD\xFC"), static_cast<int32_t>(0xFFFEFDFCu)},
      // Four characters but five bytes: the length test counts characters, and
      // the code takes the Mac Roman byte of the copyright sign.
      {"utf8 four characters", String("ab\xC2\xA9" "d", Encodings::UTF8()), 0x6162A964},
      {"untagged five bytes", String("ab\xC2\xA9" "d"), 0},
      {"utf16 four characters", String(std::string("u\0t\0x\0t\0", 8), Encodings::UTF16()), 0x75747874},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OSTypeUtilities::OSType(c.text), c.expected) << c.name;
  }
}

// Number to text writes the four bytes high byte first and keeps zero and high bytes as they are,
// so 0 gives four zero bytes rather than empty text.
TEST(OSTypeUtilities, NumberToText) {
  EXPECT_EQ(OSTypeUtilities::OSType(0x75747874).Bytes(), "utxt");
  EXPECT_EQ(OSTypeUtilities::OSType(int32_t{0}).Bytes(), std::string(4, '\0'));
  EXPECT_EQ(OSTypeUtilities::OSType(static_cast<int32_t>(0xFFFEFDFCu)).Bytes(), "\xFF\xFE\xFD\xFC");
  EXPECT_EQ(OSTypeUtilities::OSType(0x20202020).Bytes(), "    ");
}

// Every code at an odd index of the table packs to a non-zero number and unpacks to the same
// four-character text.
TEST(OSTypeUtilities, EveryTableCodeRoundTrips) {
  const List<String> values = ClippingManager::UTIAndScrapValues();
  for (int32_t i = 1; i <= values.UpperBound(); i += 2) {
    const String& code = values.At(i);
    const int32_t number = OSTypeUtilities::OSType(code);
    EXPECT_NE(number, 0) << code.Bytes();
    EXPECT_EQ(OSTypeUtilities::OSType(number), code) << code.Bytes();
    EXPECT_EQ(OSTypeUtilities::OSType(number).Length(), 4u) << code.Bytes();
  }
}

// The platform conversion pads short text with zero bytes and keeps only the first four bytes of
// long text: ab gives 0x61620000 and abcdef gives 0x61626364. The text it produces is tagged Mac
// Roman.
TEST(FourCharCode, PlatformConversionPadsAndTruncates) {
  EXPECT_EQ(OSTypeFromStringMBS(String("ab")), 0x61620000);
  EXPECT_EQ(OSTypeFromStringMBS(String("abcdef")), 0x61626364);
  EXPECT_EQ(OSTypeFromStringMBS(String("")), 0);
  // Text that cannot be re-coded into Mac Roman keeps its raw bytes.
  EXPECT_EQ(OSTypeFromStringMBS(String("\xFF" "abc", Encodings::UTF8())), static_cast<int32_t>(0xFF616263u));
  EXPECT_EQ(StringFromOSTypeMBS(0x54455854).Encoding(), Encodings::MacRoman());
}

}  // namespace
