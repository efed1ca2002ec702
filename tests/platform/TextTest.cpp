/*
 * Checks encoding lookup by internet name and String behaviour: byte-wise equality regardless of
 * tag, length counted by the tag, and conversion between encodings. Also checks the class name,
 * message and stack frames of a thrown runtime exception.
 */
#include <gtest/gtest.h>

#include "platform/runtime/RuntimeException.h"
#include "platform/stack/StackTrace.h"
#include "platform/text/Text.h"

TEST(Encodings, LookupByInternetNameIgnoresCase) {
  struct Case {
    const char* name;
    const char* expected;  // nullptr: unknown
  } cases[] = {{"UTF-8", "UTF-8"},       {"utf8", "UTF-8"},         {"UTF-16", "UTF-16"},
               {"utf-16", "UTF-16"},     {"macintosh", "macintosh"}, {"MAC", "macintosh"},
               {"us-ascii", "US-ASCII"}, {"ASCII", "US-ASCII"},     {"klingon", nullptr},
               {"", nullptr}};
  for (const auto& c : cases) {
    TextEncodingPtr e = Encodings::GetFromInternetName(c.name);
    if (c.expected) {
      ASSERT_TRUE(e) << c.name;
      EXPECT_EQ(e->InternetName(), c.expected) << c.name;
    } else {
      EXPECT_FALSE(e) << c.name;
    }
  }
  // The lookup returns the very object UTF8() returns, compared as pointers.
  EXPECT_EQ(Encodings::GetFromInternetName("UTF-8"), Encodings::UTF8());
  EXPECT_EQ(Encodings::SystemDefault()->InternetName(), "macintosh");
}

TEST(String, EqualityIsByteForByteAndIgnoresTag) {
  EXPECT_EQ(String("abc"), String("abc", Encodings::UTF8()));
  EXPECT_NE(String("abc"), String("ABC"));
  EXPECT_EQ(String("abc").DefineEncoding(Encodings::UTF8()).Encoding(), Encodings::UTF8());
}

TEST(String, LengthCountsCharactersOfTheTag) {
  // The same five bytes are three characters tagged UTF-8, but five untagged; four UTF-16 bytes
  // are two characters.
  EXPECT_EQ(String("\xC3\xA9t\xC3\xA9", Encodings::UTF8()).Length(), 3u);
  EXPECT_EQ(String("\xC3\xA9t\xC3\xA9").Length(), 5u);
  EXPECT_EQ(String(std::string("a\0b\0", 4), Encodings::UTF16()).Length(), 2u);
}

TEST(String, ConvertEncoding) {
  String roman("\x8E", Encodings::MacRoman());  // e acute
  String utf8 = roman.ConvertEncoding(Encodings::UTF8());
  EXPECT_EQ(utf8.Bytes(), "\xC3\xA9");
  // UTF-16 output puts the low byte first.
  EXPECT_EQ(utf8.ConvertEncoding(Encodings::UTF16()).Bytes(), std::string("\xE9\x00", 2));
  // A lone 0xFF byte is never valid UTF-8, so conversion throws.
  EXPECT_THROW(String("\xFF", Encodings::UTF8()).ConvertEncoding(Encodings::UTF16()),
               UnsupportedFormatException);
}

TEST(RuntimeException, ClassNameAndStack) {
  try {
    throw NilObjectException("none");
  } catch (const RuntimeException& e) {
    EXPECT_EQ(FullClassName(e), "NilObjectException");
    EXPECT_EQ(e.Message, "none");
    EXPECT_FALSE(SymbolizeFrames(e.Frames).empty());
  }
}
