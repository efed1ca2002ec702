// Flavors: typing by code or identifier, translation, encoding tags, comparison.
#include <gtest/gtest.h>

#include "model/ClippingFlavor.h"
#include "model/OSTypeUtilities.h"
#include "platform/runtime/RuntimeException.h"

namespace {

// Packs four-character text into its number, so cases can be written as text. Text of any other
// length gives 0, as OSTypeUtilitiesTest checks, which is how the empty case below becomes code 0.
int32_t Code(const char* text) { return OSTypeUtilities::OSType(String(text)); }

// A default flavor has code 0, an empty identifier, empty untagged data, the flag off and an empty
// debug type. Asking with translation on changes nothing, since neither code 0 nor an empty
// identifier has a table entry.
TEST(ClippingFlavor, NewFlavorCarriesNothing) {
  ClippingFlavor f;
  EXPECT_EQ(f.GetScrapType(true), 0);
  EXPECT_EQ(f.GetUTI(true), String(""));
  EXPECT_TRUE(f.GetData().IsEmpty());
  EXPECT_FALSE(f.GetData().Encoding());
  EXPECT_FALSE(f.IsSystemTranslated());
  EXPECT_EQ(f.DebugType(), String(""));
}

// Setting by code tags data that arrives without an encoding. The text and URL codes get the
// encoding the manager gives their identifier, and codes with no such encoding, or no table entry,
// leave the tag empty. Data that already carries a tag keeps it, whatever the code.
TEST(ClippingFlavor, ScrapTypeTagsUntaggedData) {
  struct Case {
    const char* code;
    TextEncodingPtr given;
    TextEncodingPtr expected;
  } cases[] = {
      {"utf8", nullptr, Encodings::UTF8()},
      {"utxt", nullptr, Encodings::UTF16()},
      {"ut16", nullptr, Encodings::UTF16()},
      {"TEXT", nullptr, Encodings::SystemDefault()},
      {"url ", nullptr, Encodings::UTF8()},
      {"urln", nullptr, Encodings::UTF8()},
      {"furl", nullptr, Encodings::UTF8()},
      {"PNGf", nullptr, nullptr},
      {"RTF ", nullptr, nullptr},
      {"zzzz", nullptr, nullptr},
      {"", nullptr, nullptr},
      {"utf8", Encodings::MacRoman(), Encodings::MacRoman()},  // a tag is kept
      {"PNGf", Encodings::UTF8(), Encodings::UTF8()},
  };
  // Each case starts from a fresh flavor, so no earlier identifier or tag carries over. The bytes
  // and the code must come back unchanged; only the tag may be added.
  for (const auto& c : cases) {
    ClippingFlavor f;
    f.SetDataAndScrapType(String("bytes", c.given), Code(c.code));
    EXPECT_EQ(f.GetData().Encoding(), c.expected) << c.code;
    EXPECT_EQ(f.GetData(), String("bytes")) << c.code;
    // The code comes back untranslated, including 0 for the empty text.
    EXPECT_EQ(f.GetScrapType(false), Code(c.code)) << c.code;
  }
}

// With translation on, the other kind of type is looked up in the manager's table; with it off,
// only what was set comes back. For example, PNGf set by code reports public.png only when asked
// with true, and an empty identifier otherwise.
TEST(ClippingFlavor, TranslationGoesThroughTheTable) {
  ClippingFlavor byCode;
  byCode.SetDataAndScrapType(String("png"), Code("PNGf"));
  EXPECT_EQ(byCode.GetUTI(true), String("public.png"));
  EXPECT_EQ(byCode.GetUTI(false), String(""));
  EXPECT_EQ(byCode.GetScrapType(false), Code("PNGf"));

  ClippingFlavor byUTI;
  byUTI.SetDataAndUTI(String("png"), String("public.png"), false);
  EXPECT_EQ(byUTI.GetScrapType(true), Code("PNGf"));
  EXPECT_EQ(byUTI.GetScrapType(false), 0);
  EXPECT_EQ(byUTI.GetUTI(false), String("public.png"));

  // public.html has no table entry, so even a translated request gives code 0.
  ClippingFlavor unknown;
  unknown.SetDataAndUTI(String("html"), String("public.html"), false);
  EXPECT_EQ(unknown.GetScrapType(true), 0);
  EXPECT_EQ(unknown.GetScrapType(false), 0);

  // zzzz likewise has no entry and translates to an empty identifier.
  ClippingFlavor unknownCode;
  unknownCode.SetDataAndScrapType(String("x"), Code("zzzz"));
  EXPECT_EQ(unknownCode.GetUTI(true), String(""));
}

// Each setter clears the other kind of type. After setting by code, the earlier identifier is gone
// and comes back only through the table (TIFF to public.tiff); setting by identifier again clears
// the code the same way.
TEST(ClippingFlavor, OneTypeAtATime) {
  ClippingFlavor f;
  f.SetDataAndUTI(String("a"), String("public.rtf"), false);
  f.SetDataAndScrapType(String("b"), Code("TIFF"));
  EXPECT_EQ(f.GetUTI(false), String(""));
  EXPECT_EQ(f.GetUTI(true), String("public.tiff"));
  f.SetDataAndUTI(String("c"), String("public.rtf"), false);
  EXPECT_EQ(f.GetScrapType(false), 0);
  EXPECT_EQ(f.GetScrapType(true), Code("RTF "));
}

// When the last argument is true, the data's tag is replaced by the manager's encoding for the
// identifier, and removed when that identifier has none, as public.png shows. When it is false,
// the data keeps exactly its own tag, including none.
TEST(ClippingFlavor, SetDataAndUTIDefinesEncodingOnlyWhenAsked) {
  ClippingFlavor f;
  f.SetDataAndUTI(String("x", Encodings::MacRoman()), String("public.utf8-plain-text"), true);
  EXPECT_EQ(f.GetData().Encoding(), Encodings::UTF8());
  f.SetDataAndUTI(String("x", Encodings::MacRoman()), String("public.png"), true);
  EXPECT_FALSE(f.GetData().Encoding());  // the tag goes
  f.SetDataAndUTI(String("x", Encodings::MacRoman()), String("public.utf8-plain-text"), false);
  EXPECT_EQ(f.GetData().Encoding(), Encodings::MacRoman());
  f.SetDataAndUTI(String("x"), String("public.utf8-plain-text"), false);
  EXPECT_FALSE(f.GetData().Encoding());
}

// Neither setter touches the system-translated flag; only its own setter changes it.
TEST(ClippingFlavor, SettersLeaveTheFlagAlone) {
  ClippingFlavor f;
  f.IsSystemTranslated(true);
  f.SetDataAndScrapType(String("a"), Code("TEXT"));
  f.SetDataAndUTI(String("b"), String("public.rtf"), true);
  EXPECT_TRUE(f.IsSystemTranslated());
  f.IsSystemTranslated(false);
  EXPECT_FALSE(f.IsSystemTranslated());
}

// Clone returns a distinct object with the same data, tag, identifier, code and flag. The copy of
// a flavor set by identifier still holds code 0.
TEST(ClippingFlavor, CloneCopiesEveryField) {
  ClippingFlavor f;
  f.SetDataAndUTI(String("data", Encodings::UTF8()), String("public.html"), false);
  f.IsSystemTranslated(true);
  ClippingFlavorPtr copy = f.Clone();
  ASSERT_TRUE(copy);
  EXPECT_NE(copy.get(), &f);
  EXPECT_EQ(copy->GetData(), String("data"));
  EXPECT_EQ(copy->GetData().Encoding(), Encodings::UTF8());
  EXPECT_EQ(copy->GetUTI(false), String("public.html"));
  EXPECT_EQ(copy->GetScrapType(false), 0);
  EXPECT_TRUE(copy->IsSystemTranslated());
}

// Equivalence compares only the stored code and the data bytes, with no translation. Two
// identifier flavors both hold code 0, so they match whenever their data does. An identifier
// flavor never matches the code flavor its identifier translates to. A null argument raises
// NilObjectException rather than giving false.
TEST(ClippingFlavor, EquivalenceIsCodeAndDataOnly) {
  auto make = [](const char* data, const char* code) {
    auto f = std::make_shared<ClippingFlavor>();
    f->SetDataAndScrapType(String(data), Code(code));
    return f;
  };
  auto a = make("abc", "TEXT");
  EXPECT_TRUE(a->IsEquivalentTo(make("abc", "TEXT")));
  EXPECT_FALSE(a->IsEquivalentTo(make("ABC", "TEXT")));  // letter case counts
  EXPECT_FALSE(a->IsEquivalentTo(make("abc", "utf8")));

  // Identifiers and the flag take no part: two UTI flavors have code 0 each.
  auto u1 = std::make_shared<ClippingFlavor>();
  auto u2 = std::make_shared<ClippingFlavor>();
  u1->SetDataAndUTI(String("abc"), String("public.png"), false);
  u2->SetDataAndUTI(String("abc"), String("public.tiff"), false);
  u2->IsSystemTranslated(true);
  EXPECT_TRUE(u1->IsEquivalentTo(u2));
  // A UTI flavor is not equivalent to the code flavor that it translates to.
  auto png = make("abc", "PNGf");
  EXPECT_FALSE(u1->IsEquivalentTo(png));

  EXPECT_THROW(a->IsEquivalentTo(nullptr), NilObjectException);
}

}  // namespace
