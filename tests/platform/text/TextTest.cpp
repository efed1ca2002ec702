#include <gtest/gtest.h>

#include "platform/runtime/RuntimeException.h"
#include "platform/stack/StackTrace.h"
#include "platform/text/Strings.h"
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
  EXPECT_EQ(Encodings::GetFromInternetName("UTF-8"), Encodings::UTF8());
  EXPECT_EQ(Encodings::SystemDefault()->InternetName(), "macintosh");
}

TEST(String, EqualityIsByteForByteAndIgnoresTag) {
  EXPECT_EQ(String("abc"), String("abc", Encodings::UTF8()));
  EXPECT_NE(String("abc"), String("ABC"));
  EXPECT_EQ(String("abc").DefineEncoding(Encodings::UTF8()).Encoding(), Encodings::UTF8());
}

TEST(String, LengthCountsCharactersOfTheTag) {
  EXPECT_EQ(String("\xC3\xA9t\xC3\xA9", Encodings::UTF8()).Length(), 3u);
  EXPECT_EQ(String("\xC3\xA9t\xC3\xA9").Length(), 5u);
  EXPECT_EQ(String(std::string("a\0b\0", 4), Encodings::UTF16()).Length(), 2u);
}

TEST(String, ConvertEncoding) {
  String roman("\x8E", Encodings::MacRoman());  // e acute
  String utf8 = roman.ConvertEncoding(Encodings::UTF8());
  EXPECT_EQ(utf8.Bytes(), "\xC3\xA9");
  EXPECT_EQ(utf8.ConvertEncoding(Encodings::UTF16()).Bytes(), std::string("\xE9\x00", 2));
  EXPECT_THROW(String("\xFF", Encodings::UTF8()).ConvertEncoding(Encodings::UTF16()),
               UnsupportedFormatException);
}

// Only the four blanks go from the ends; what lies between them stays, NUL bytes included.
TEST(Strings, TrimAndJoin) {
  const struct {
    std::string text, trimmed;
  } trims[] = {{"", ""},         {" \t\r\n", ""},     {"\r\n 2 \t", "2"},
               {" a b ", "a b"}, {"\v1\f", "\v1\f"}, {std::string("\0x\0", 3), std::string("\0x\0", 3)}};
  for (const auto& t : trims) EXPECT_EQ(Strings::Trim(t.text), t.trimmed) << t.text;
  EXPECT_EQ(Strings::Join({}, ", "), "");
  EXPECT_EQ(Strings::Join({"a"}, ", "), "a");
  EXPECT_EQ(Strings::Join({"a", "", "b"}, ", "), "a, , b");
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

TEST(VisibleText, ShowsEveryControlAndStrayByteVisibly) {
  struct Case {
    const char* name;
    std::string text;
    std::string asLayout;   // the program's own text: its line breaks stay
    std::string asEscaped;  // a name or a log line: one line
  };
  const Case cases[] = {
      {"plain ASCII", "Set 1 (from Kepla 4)", "Set 1 (from Kepla 4)", "Set 1 (from Kepla 4)"},
      {"valid accented text", "caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x93\x8b", "caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x93\x8b",
       "caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x93\x8b"},
      {"C0: escape and bell", "\x1b[2J\x07", "^[[2J^G", "^[[2J^G"},
      {"NUL", std::string("a\0b", 3), "a^@b", "a^@b"},
      {"DEL", "a\x7f", "a^?", "a^?"},
      {"LF", "one\ntwo", "one\ntwo", "one^Jtwo"},
      {"CR and CR LF", "one\rtwo\r\nthree", "one\ntwo\nthree", "one^Mtwo^M^Jthree"},
      {"tab", "a\tb", "a\tb", "a^Ib"},
      {"C1 CSI as UTF-8", "\xc2\x9b" "31m", "\\u{9B}31m", "\\u{9B}31m"},
      {"C1 OSC and NEL", "\xc2\x9d\xc2\x85", "\\u{9D}\\u{85}", "\\u{9D}\\u{85}"},
      {"first and last C1", "\xc2\x80\xc2\x9f", "\\u{80}\\u{9F}", "\\u{80}\\u{9F}"},
      {"U+00A0 is text", "\xc2\xa0", "\xc2\xa0", "\xc2\xa0"},
      {"raw CSI byte", "\x9b" "2J", "\\x9B2J", "\\x9B2J"},
      {"Latin-1 e acute", "caf\xe9!", "caf\\xE9!", "caf\\xE9!"},
      {"right-to-left override", "abc\xe2\x80\xae" "def", "abc\\u{202E}def", "abc\\u{202E}def"},
      {"first override", "\xe2\x80\xaa", "\\u{202A}", "\\u{202A}"},
      {"isolates", "\xe2\x81\xa6x\xe2\x81\xa9", "\\u{2066}x\\u{2069}", "\\u{2066}x\\u{2069}"},
      {"next to the isolates", "\xe2\x81\xa5\xe2\x81\xaa", "\xe2\x81\xa5\xe2\x81\xaa", "\xe2\x81\xa5\xe2\x81\xaa"},
      // One name must not pose as several lines of a list.
      {"line and paragraph separators", "ls\xe2\x80\xa8SECONDLINE ps\xe2\x80\xa9THIRD",
       "ls\\u{2028}SECONDLINE ps\\u{2029}THIRD", "ls\\u{2028}SECONDLINE ps\\u{2029}THIRD"},
      // Invisible characters that would let two names look the same.
      {"zero-width space and direction marks", "a\xe2\x80\x8b" "b\xe2\x80\x8e\xe2\x80\x8f\xd8\x9c",
       "a\\u{200B}b\\u{200E}\\u{200F}\\u{61C}", "a\\u{200B}b\\u{200E}\\u{200F}\\u{61C}"},
      {"word joiner to invisible plus", "\xe2\x81\xa0\xe2\x81\xa4", "\\u{2060}\\u{2064}", "\\u{2060}\\u{2064}"},
      {"zero-width no-break space", "\xef\xbb\xbfname", "\\u{FEFF}name", "\\u{FEFF}name"},
      {"interlinear annotation", "\xef\xbf\xb9x\xef\xbf\xbb", "\\u{FFF9}x\\u{FFFB}", "\\u{FFF9}x\\u{FFFB}"},
      {"tags hide ASCII", "a\xf3\xa0\x80\x80\xf3\xa0\x81\xa8\xf3\xa0\x81\xbf",
       "a\\u{E0000}\\u{E0068}\\u{E007F}", "a\\u{E0000}\\u{E0068}\\u{E007F}"},
      // Joiners that words and emoji need, and the neighbours of the ranges, stay text.
      {"non-joiner in a Persian word", "\xd9\x85\xdb\x8c\xe2\x80\x8c\xd8\xae",
       "\xd9\x85\xdb\x8c\xe2\x80\x8c\xd8\xae", "\xd9\x85\xdb\x8c\xe2\x80\x8c\xd8\xae"},
      {"joiner in an emoji sequence", "\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x92\xbb",
       "\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x92\xbb", "\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x92\xbb"},
      {"next to the separators and tags", "\xe2\x80\xa7\xef\xbf\xbc\xf3\xa0\x82\x80",
       "\xe2\x80\xa7\xef\xbf\xbc\xf3\xa0\x82\x80", "\xe2\x80\xa7\xef\xbf\xbc\xf3\xa0\x82\x80"},
      {"sequence cut short", "\xe2\x80" "A", "\\xE2\\x80A", "\\xE2\\x80A"},
      {"sequence cut off at the end", "A\xf0\x9f\x93", "A\\xF0\\x9F\\x93", "A\\xF0\\x9F\\x93"},
      {"overlong slash", "\xc0\xaf", "\\xC0\\xAF", "\\xC0\\xAF"},
      {"overlong three bytes", "\xe0\x80\xaf", "\\xE0\\x80\\xAF", "\\xE0\\x80\\xAF"},
      {"surrogate", "\xed\xa0\x80", "\\xED\\xA0\\x80", "\\xED\\xA0\\x80"},
      {"above U+10FFFF", "\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80", "\\xF4\\x90\\x80\\x80"},
      {"stray continuation byte", "a\x80", "a\\x80", "a\\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VisibleText(c.text, LineBreaks::kLayout), c.asLayout) << c.name;
    EXPECT_EQ(VisibleText(c.text, LineBreaks::kEscaped), c.asEscaped) << c.name;
    // What is shown is shown again unchanged: escaping twice adds nothing.
    EXPECT_EQ(VisibleText(c.asEscaped, LineBreaks::kLayout), c.asEscaped) << c.name;
  }
}
