// The fixed table between type identifiers and codes, and the encodings.
#include <gtest/gtest.h>

#include "model/ClippingManager.h"
#include "model/OSTypeUtilities.h"

namespace {

// One row of the expected table: an identifier and its four-character code, both as plain text.
struct Pair {
  const char* uti;
  const char* code;
};
// The rows in the order the manager must list them. There are nineteen, so the flat list holds 38
// entries.
constexpr Pair kTable[] = {
    {"public.tiff", "TIFF"},
    {"public.jpeg", "JPEG"},
    {"public.jpeg-2000", "jp2 "},
    {"public.png", "PNGf"},
    {"com.adobe.photoshop-image", "8BPS"},
    {"com.microsoft.bmp", "BMP "},
    {"com.compuserve.gif", "GIFf"},
    {"com.apple.pict", "PICT"},
    {"com.truevision.tga-image", "TPIC"},
    {"com.sgi.sgi-image", ".SGI"},
    {"com.adobe.pdf", "PDF "},
    {"public.file-url", "furl"},
    {"public.rtf", "RTF "},
    {"public.url", "url "},
    {"public.url-name", "urln"},
    {"public.utf8-plain-text", "utf8"},
    {"public.utf16-plain-text", "utxt"},
    {"public.utf16-external-plain-text", "ut16"},
    {"com.apple.traditional-mac-plain-text", "TEXT"},
};

// UTIAndScrapValues returns one flat list that alternates identifier and code from index 0, so row
// i sits at 2i and 2i+1, and an UpperBound of 37 means 38 entries. Both lookups are checked for
// every row, so each identifier must lead to its own code and back.
TEST(ClippingManager, TableInOrderAndBothLookups) {
  const List<String> values = ClippingManager::UTIAndScrapValues();
  ASSERT_EQ(values.UpperBound(), 37);
  for (int32_t i = 0; i < 19; ++i) {
    const Pair& p = kTable[i];
    EXPECT_EQ(values.At(2 * i).Bytes(), p.uti) << i;
    EXPECT_EQ(values.At(2 * i + 1).Bytes(), p.code) << i;
    EXPECT_EQ(ClippingManager::UTIToScrap(p.uti).Bytes(), p.code) << p.uti;
    EXPECT_EQ(ClippingManager::UTIFromScrap(p.code).Bytes(), p.uti) << p.code;
  }
}

// Lookups match text exactly. A code missing its trailing blank, a change of letter case and text
// of the other kind all give empty, as does code 0 written out as four zero bytes.
TEST(ClippingManager, ValuesTheTableLacksGiveEmpty) {
  struct Case {
    const char* name;
    String value;
  } scraps[] = {
      {"blank dropped", String("RTF")},
      {"code 0", OSTypeUtilities::OSType(int32_t{0})},
      {"empty", String("")},
      {"letter case counts", String("text")},
      {"identifier is no code", String("public.rtf")},
  };
  for (const auto& c : scraps) EXPECT_EQ(ClippingManager::UTIFromScrap(c.value), String("")) << c.name;

  Case utis[] = {
      {"empty", String("")},
      {"letter case counts", String("Public.RTF")},
      {"code is no identifier", String("TEXT")},
      {"unknown", String("public.html")},
  };
  for (const auto& c : utis) EXPECT_EQ(ClippingManager::UTIToScrap(c.value), String("")) << c.name;
}

// Only the text and URL identifiers have an encoding: the URL ones and UTF-8 text give UTF-8, both
// UTF-16 identifiers give UTF-16, and traditional Mac text gives the system default. Every other
// case here gives null, including wrong letter case.
TEST(ClippingManager, EncodingForUTI) {
  struct Case {
    const char* uti;
    TextEncodingPtr expected;
  } cases[] = {
      {"public.url", Encodings::UTF8()},
      {"public.url-name", Encodings::UTF8()},
      {"public.file-url", Encodings::UTF8()},
      {"public.utf8-plain-text", Encodings::UTF8()},
      {"public.utf16-plain-text", Encodings::UTF16()},
      {"public.utf16-external-plain-text", Encodings::UTF16()},
      {"com.apple.traditional-mac-plain-text", Encodings::SystemDefault()},
      {"public.tiff", nullptr},
      {"public.rtf", nullptr},
      {"com.adobe.pdf", nullptr},
      {"", nullptr},
      {"PUBLIC.URL", nullptr},
  };
  for (const auto& c : cases) EXPECT_EQ(ClippingManager::EncodingForUTI(c.uti), c.expected) << c.uti;
}

}  // namespace
