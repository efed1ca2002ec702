#include <gtest/gtest.h>

#include "platform/runtime/RuntimeException.h"
#include "platform/stack/StackTrace.h"
#include "platform/text/Strings.h"
#include "platform/text/Text.h"
#include "platform/text/Unicode.h"

#include <cstdio>
#include <string_view>

namespace {

// Encodes each code point with Unicode::AppendUtf8. It builds expected output as well as input, so
// these tests take that encoder as correct.
std::string Utf8(std::u32string_view text) {
  std::string out;
  for (const char32_t c : text) Unicode::AppendUtf8(out, c);
  return out;
}

std::string Escape(char32_t c) {
  char text[16];
  std::snprintf(text, sizeof text, "\\u{%X}", static_cast<unsigned>(c));
  return text;
}

}  // namespace

// Lookup ignores case and accepts aliases such as utf8, MAC and ASCII, each mapping to one
// canonical name; unknown and empty names give null.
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
  // The lookup returns the very object that UTF8() gives, not just an equal name.
  EXPECT_EQ(Encodings::GetFromInternetName("UTF-8"), Encodings::UTF8());
  EXPECT_EQ(Encodings::SystemDefault()->InternetName(), "macintosh");
}

TEST(String, EqualityIsByteForByteAndIgnoresTag) {
  EXPECT_EQ(String("abc"), String("abc", Encodings::UTF8()));
  EXPECT_NE(String("abc"), String("ABC"));
  EXPECT_EQ(String("abc").DefineEncoding(Encodings::UTF8()).Encoding(), Encodings::UTF8());
}

// Length counts characters under the tag: two 2-byte letters plus t give 3 in UTF-8, the same
// bytes untagged count 5, and 4 bytes of UTF-16 count 2.
TEST(String, LengthCountsCharactersOfTheTag) {
  EXPECT_EQ(String("\xC3\xA9t\xC3\xA9", Encodings::UTF8()).Length(), 3u);
  EXPECT_EQ(String("\xC3\xA9t\xC3\xA9").Length(), 5u);
  EXPECT_EQ(String(std::string("a\0b\0", 4), Encodings::UTF16()).Length(), 2u);
}

TEST(String, ConvertEncoding) {
  String roman("\x8E", Encodings::MacRoman());  // e acute
  String utf8 = roman.ConvertEncoding(Encodings::UTF8());
  EXPECT_EQ(utf8.Bytes(), "\xC3\xA9");
  // Here UTF-16 output puts the low byte first.
  EXPECT_EQ(utf8.ConvertEncoding(Encodings::UTF16()).Bytes(), std::string("\xE9\x00", 2));
  // 0xFF is never valid in UTF-8, so the conversion throws instead of guessing.
  EXPECT_THROW(String("\xFF", Encodings::UTF8()).ConvertEncoding(Encodings::UTF16()),
               UnsupportedFormatException);
}

// Only the four blanks go from the ends; what lies between them stays, NUL bytes included.
TEST(Strings, TrimAndJoin) {
  // Only space, tab, CR and LF are trimmed; \v, \f and NUL at the ends stay.
  const struct {
    std::string text, trimmed;
  } trims[] = {{"", ""},         {" \t\r\n", ""},     {"\r\n 2 \t", "2"},
               {" a b ", "a b"}, {"\v1\f", "\v1\f"}, {std::string("\0x\0", 3), std::string("\0x\0", 3)}};
  for (const auto& t : trims) EXPECT_EQ(Strings::Trim(t.text), t.trimmed) << t.text;
  // An empty list joins to "", one item gets no separator, and empty items are kept between
  // separators.
  EXPECT_EQ(Strings::Join({}, ", "), "");
  EXPECT_EQ(Strings::Join({"a"}, ", "), "a");
  EXPECT_EQ(Strings::Join({"a", "", "b"}, ", "), "a, , b");
}

TEST(RuntimeException, ClassNameAndStack) {
  try {
    throw NilObjectException("none");
  } catch (const RuntimeException& e) {
    // The name is that of the thrown class, even though it is caught as the base.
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
      {"next to the separators and annotation", "\xe2\x80\xa7\xef\xbf\xbc", "\xe2\x80\xa7\xef\xbf\xbc",
       "\xe2\x80\xa7\xef\xbf\xbc"},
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

// Characters drawn as nothing would let "Wo" U+00AD "rk" pass for "Work", or a name look
// blank; the emoji selectors after an emoji only choose how a visible character looks.
TEST(VisibleText, ShowsWhatIsDrawnAsNothing) {
  struct Case {
    const char* name;
    std::u32string text;
    std::string shown;
  };
  // U+2764 followed by the emoji selector U+FE0F, kept as is.
  const std::string heart = Utf8(U"\u2764\uFE0F");
  // A selector is kept only right after an emoji; after a letter, an ideograph or an escaped
  // character it is escaped, and so is a second selector after an emoji. Ideographic variation
  // selectors and tags are escaped even after a character they could modify.
  const Case cases[] = {
      {"soft hyphen", U"Wo\u00ADrk", "Wo\\u{AD}rk"},
      {"combining grapheme joiner", U"e\u034F", "e\\u{34F}"},
      {"Hangul fillers", U"\u115F\u1160\u3164\uFFA0", "\\u{115F}\\u{1160}\\u{3164}\\u{FFA0}"},
      {"Khmer inherent vowels", U"\u17B4\u17B5", "\\u{17B4}\\u{17B5}"},
      {"Mongolian selectors and vowel separator", U"\u180B\u180E\u180F", "\\u{180B}\\u{180E}\\u{180F}"},
      {"unassigned beside the isolates", U"\u2065", "\\u{2065}"},
      {"deprecated format characters", U"\u206A\u206F", "\\u{206A}\\u{206F}"},
      {"shorthand format controls", U"\U0001BCA0\U0001BCA3", "\\u{1BCA0}\\u{1BCA3}"},
      {"musical format controls", U"\U0001D173\U0001D17A", "\\u{1D173}\\u{1D17A}"},
      {"ideographic variation selectors", U"\u845B\U000E0100\U000E01EF", Utf8(U"\u845B") + "\\u{E0100}\\u{E01EF}"},
      {"unassigned after the tags", U"\U000E0080\U000E0FFF", "\\u{E0080}\\u{E0FFF}"},
      {"variation selector after a letter", U"a\uFE0F\u8FBB\uFE00", "a\\u{FE0F}" + Utf8(U"\u8FBB") + "\\u{FE00}"},
      {"selector after an escape", U"\u200B\uFE0F", "\\u{200B}\\u{FE0F}"},
      {"emoji presentation", U"\u2764\uFE0F", heart},
      {"text presentation", U"\u263A\uFE0E", Utf8(U"\u263A\uFE0E")},
      {"keycap", U"#\uFE0F\u20E3", Utf8(U"#\uFE0F\u20E3")},
      {"rainbow flag", U"\U0001F3F3\uFE0F\u200D\U0001F308", Utf8(U"\U0001F3F3\uFE0F\u200D\U0001F308")},
      {"a second selector", U"\u2764\uFE0F\uFE0F", heart + "\\u{FE0F}"},
      // Tags can carry text unseen anywhere, so the subdivision flags show theirs.
      {"subdivision flag", U"\U0001F3F4\U000E0067\U000E0062\U000E0065\U000E006E\U000E0067\U000E007F",
       Utf8(U"\U0001F3F4") + "\\u{E0067}\\u{E0062}\\u{E0065}\\u{E006E}\\u{E0067}\\u{E007F}"},
      {"visible neighbours", U"\u00AC\u00AE\u115E\u3165\U0001D172\U0001D17B",
       Utf8(U"\u00AC\u00AE\u115E\u3165\U0001D172\U0001D17B")},
  };
  for (const auto& c : cases) {
    // Both modes must agree here, since none of these characters is a line break.
    EXPECT_EQ(VisibleText(Utf8(c.text), LineBreaks::kEscaped), c.shown) << c.name;
    EXPECT_EQ(VisibleText(Utf8(c.text), LineBreaks::kLayout), c.shown) << c.name;
  }
}

// Over the whole code space: each default-ignorable code point but the joiners is escaped,
// a selector is kept only after an emoji, and every other character that neither
// controls nor separates lines is kept byte for byte.
TEST(VisibleText, EveryCodePointDrawnAsNothingIsEscaped) {
  // failures is capped at 20, which stops the sweep early. ignorable counts the code points the
  // property marks.
  int failures = 0;
  int ignorable = 0;
  for (char32_t c = 0; c <= 0x10FFFF && failures < 20; ++c) {
    // Surrogates are skipped because they have no UTF-8 encoding of their own.
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const std::string text = Utf8(std::u32string(1, c));
    const std::string shown = VisibleText(text, LineBreaks::kEscaped);
    // The zero-width joiner and non-joiner are default-ignorable but kept, since words and emoji
    // need them.
    const bool joiner = c == 0x200C || c == 0x200D;
    if (Unicode::IsDefaultIgnorable(c)) ++ignorable;
    if (Unicode::IsDefaultIgnorable(c) && !joiner && shown != Escape(c)) {
      ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(c) << " is shown as " << shown;
      ++failures;
    } else if (!Unicode::IsDefaultIgnorable(c) && !Unicode::IsControlOrSeparator(c) && !(c >= 0xFFF9 && c <= 0xFFFB) &&
               shown != text) {
      ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(c) << " is shown as " << shown;
      ++failures;
    }
    // Each character that is neither ignorable nor a control is followed by each selector. Its own
    // form must not change, and the selector is kept only if the character is an emoji.
    for (const char32_t selector : {U'\uFE0E', U'\uFE0F'}) {
      if (Unicode::IsDefaultIgnorable(c) || Unicode::IsControlOrSeparator(c)) continue;
      const std::string after = VisibleText(text + Utf8(std::u32string(1, selector)), LineBreaks::kEscaped);
      const std::string expected = shown + (Unicode::IsEmoji(c) ? Utf8(std::u32string(1, selector)) : Escape(selector));
      if (after != expected) {
        ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(c) << " with a selector is shown as " << after;
        ++failures;
      }
    }
  }
  // The property comes from the database, which holds thousands of such code points.
  EXPECT_GT(ignorable, 4000);
}
