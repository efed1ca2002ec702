// Clippings: positions, the lookup family and its two walks, validity, cloning, text.
#include <gtest/gtest.h>

#include <functional>

#include "model/Clipping.h"
#include "model/OSTypeUtilities.h"
#include "platform/runtime/RuntimeException.h"
#include "support/Guards.h"

namespace {

// Packs four-character text into its number, so cases read as codes.
int32_t Code(const char* text) { return OSTypeUtilities::OSType(String(text)); }

// Builds a flavor typed by code, so its identifier stays empty unless it is translated.
ClippingFlavorPtr ByCode(const char* code, const char* data = "data") {
  auto f = std::make_shared<ClippingFlavor>();
  f->SetDataAndScrapType(String(data), Code(code));
  return f;
}

// Builds a flavor typed by identifier with untagged data, so its stored code stays 0.
ClippingFlavorPtr ByUTI(const char* uti, const char* data = "data") {
  auto f = std::make_shared<ClippingFlavor>();
  f->SetDataAndUTI(String(data), String(uti), false);
  return f;
}

// Builds a clipping of the given kind and appends the flavors in order, so the first lands at
// position 1. Null entries are appended as they are.
ClippingPtr WithFlavors(std::initializer_list<ClippingFlavorPtr> flavors, int32_t kind = 1) {
  auto c = std::make_shared<Clipping>(kind);
  for (const auto& f : flavors) c->AppendFlavor(f);
  return c;
}

class ClippingTest : public ::testing::Test {
 protected:
  // While this guard lives, the dates a new clipping creates read 1700000000 Unix seconds.
  testsupport::ScopedClock clock_{1700000000};
};

// A fresh clipping has no flavors, yet position 0 can be read and is empty, while 1 and -1 raise.
// The preview style starts at 1, the name and alias are empty, and the creation and modification
// dates are one shared object taken from the clock.
TEST_F(ClippingTest, NewClipping) {
  Clipping c(1);
  EXPECT_EQ(c.GetType(), 1);
  EXPECT_EQ(c.GetFlavorCount(), 0);
  EXPECT_FALSE(c.GetFlavorAtPosition(0));
  EXPECT_THROW(c.GetFlavorAtPosition(1), OutOfBoundsException);
  EXPECT_THROW(c.GetFlavorAtPosition(-1), OutOfBoundsException);
  EXPECT_EQ(c.GetPreviewStyle(), 1);
  EXPECT_TRUE(c.GetName().IsEmpty());
  EXPECT_TRUE(c.GetFileAlias().IsEmpty());
  ASSERT_TRUE(c.GetCreationDateTime());
  EXPECT_EQ(c.GetCreationDateTime(), c.GetModificationDateTime());  // one object
  EXPECT_EQ(c.GetCreationDateTime()->UnixSeconds(), 1700000000);
}

// The setters keep the given Date objects, the name's tag and the alias bytes exactly, embedded
// zero bytes included. None of them changes the kind set by the constructor.
TEST_F(ClippingTest, SettersKeepTheObjectsTheyGet) {
  Clipping c(2);
  auto created = std::make_shared<Date>(1000, 0);
  auto modified = std::make_shared<Date>(2000, 2);
  c.SetCreationDateTime(created);
  c.SetModificationDateTime(modified);
  c.SetName(String("name", Encodings::UTF8()));
  c.SetFileAlias(String(std::string("\0\1alias", 7)));
  c.SetPreviewStyle(7);
  EXPECT_EQ(c.GetCreationDateTime().get(), created.get());
  EXPECT_EQ(c.GetModificationDateTime().get(), modified.get());
  EXPECT_EQ(c.GetName(), String("name"));
  EXPECT_EQ(c.GetName().Encoding(), Encodings::UTF8());
  EXPECT_EQ(c.GetFileAlias().Bytes(), std::string("\0\1alias", 7));
  EXPECT_EQ(c.GetPreviewStyle(), 7);
  EXPECT_EQ(c.GetType(), 2);
}

// Flavors are numbered from 1 in append order. Out-of-range removals raise and leave the list as
// it was. After position 1 is removed, the former position 2 moves down to 1.
TEST_F(ClippingTest, AppendAndRemoveByPosition) {
  auto a = ByCode("TEXT", "a");
  auto b = ByCode("utf8", "b");
  auto c = WithFlavors({a, b});
  EXPECT_EQ(c->GetFlavorCount(), 2);
  EXPECT_EQ(c->GetFlavorAtPosition(1), a);
  EXPECT_EQ(c->GetFlavorAtPosition(2), b);

  EXPECT_THROW(c->RemoveFlavorAtPosition(3), OutOfBoundsException);
  EXPECT_THROW(c->RemoveFlavorAtPosition(-1), OutOfBoundsException);
  EXPECT_EQ(c->GetFlavorCount(), 2);

  // Position 0 is the placeholder: removing it must not pull flavor 1 out of reach.
  c->RemoveFlavorAtPosition(0);
  EXPECT_EQ(c->GetFlavorCount(), 2);
  EXPECT_EQ(c->GetFlavorAtPosition(1), a);

  c->RemoveFlavorAtPosition(1);
  EXPECT_EQ(c->GetFlavorCount(), 1);
  EXPECT_EQ(c->GetFlavorAtPosition(1), b);
}

// Lookups translate through the manager's table both ways: a flavor set by identifier is found by
// its code, and one set by code is found by its identifier. HasFlavorOfType and GetFlavorOfType
// accept either form. Identifier matching is exact, and utxt does not answer a request for ut16
// even though both are UTF-16 text.
TEST_F(ClippingTest, LookupsTranslateBetweenCodeAndIdentifier) {
  auto utiText = ByUTI("public.utf16-plain-text");
  auto codeText = ByCode("utxt");
  auto c1 = WithFlavors({utiText});
  auto c2 = WithFlavors({codeText});

  EXPECT_TRUE(c1->HasFlavorOfType(String("utxt")));
  EXPECT_TRUE(c1->HasFlavorOfScrapType(Code("utxt")));
  EXPECT_EQ(c1->GetFlavorOfScrapType(Code("utxt")), utiText);
  EXPECT_EQ(c1->GetFlavorOfType(String("utxt")), utiText);

  EXPECT_TRUE(c2->HasFlavorOfType(String("public.utf16-plain-text")));
  EXPECT_TRUE(c2->HasFlavorOfUTI(String("public.utf16-plain-text")));
  EXPECT_EQ(c2->GetFlavorOfUTI(String("public.utf16-plain-text")), codeText);
  EXPECT_EQ(c2->GetFlavorOfType(String("public.utf16-plain-text")), codeText);

  EXPECT_FALSE(c2->HasFlavorOfUTI(String("Public.UTF16-plain-text")));  // letter case counts
  EXPECT_FALSE(c2->HasFlavorOfScrapType(Code("ut16")));
  EXPECT_FALSE(c2->GetFlavorOfScrapType(Code("ut16")));
}

// Get and Remove stop at the first match in list order, counting direct and translated matches
// alike. Here the identifier flavor comes before the code flavor, so removing by the code RTF
// drops it and leaves the code flavor at position 2.
TEST_F(ClippingTest, FirstMatchInListOrderWins) {
  auto first = ByUTI("public.rtf", "first");
  auto second = ByCode("RTF ", "second");
  auto c = WithFlavors({ByCode("TIFF"), first, second});
  EXPECT_EQ(c->GetFlavorOfScrapType(Code("RTF ")), first);
  EXPECT_EQ(c->GetFlavorOfUTI(String("public.rtf")), first);
  c->RemoveFlavorOfScrapType(Code("RTF "));
  EXPECT_EQ(c->GetFlavorCount(), 2);
  EXPECT_EQ(c->GetFlavorAtPosition(2), second);
}

TEST_F(ClippingTest, TypeTextOfOtherLengthIsOnlyAnIdentifier) {
  // "RTF" without its blank is no code; it is tried as an identifier and matches nothing.
  auto c = WithFlavors({ByCode("RTF ")});
  EXPECT_FALSE(c->HasFlavorOfType(String("RTF")));
  EXPECT_FALSE(c->GetFlavorOfType(String("RTF")));
  // With its blank the text is a valid code and matches the flavor directly.
  EXPECT_TRUE(c->HasFlavorOfType(String("RTF ")));
}

// The html flavor holds code 0 and its identifier translates to nothing, so it matches code 0. The
// png flavor comes first but holds PNGf.
TEST_F(ClippingTest, ScrapTypeZeroMatchesAFlavorWithoutKnownType) {
  auto png = ByCode("PNGf");
  auto html = ByUTI("public.html");
  auto c = WithFlavors({png, html});
  EXPECT_TRUE(c->HasFlavorOfScrapType(0));
  EXPECT_EQ(c->GetFlavorOfScrapType(0), html);
}

// RemoveFlavorOfType removes only the first match for each form it tries. Identifier text removes
// the first flavor whose identifier matches directly or by translation, here index 0.
// Four-character text is tried first as an identifier, which removes the flavor literally named
// utxt (index 3), and then as a code, which removes index 0. TEXT matches no identifier, so only
// the code flavor at index 2 goes.
TEST_F(ClippingTest, RemoveFlavorOfType) {
  struct Case {
    const char* name;
    const char* typeText;
    std::vector<int> remaining;  // indexes into the flavors below
  } cases[] = {
      // flavors: 0 = code "utxt", 1 = UTI "public.utf16-plain-text", 2 = code "TEXT", 3 = UTI "utxt"
      {"identifier removes first translated match only", "public.utf16-plain-text", {1, 2, 3}},
      {"code removes the identifier of that text, then the first code match", "utxt", {1, 2}},
      {"code without identifier match", "TEXT", {0, 1, 3}},
      {"unknown", "public.html", {0, 1, 2, 3}},
  };
  for (const auto& k : cases) {
    // The flavors are rebuilt for each case, so removals never carry over, and positions are then
    // compared with these objects by identity.
    std::vector<ClippingFlavorPtr> all = {ByCode("utxt"), ByUTI("public.utf16-plain-text"), ByCode("TEXT"),
                                          ByUTI("utxt")};
    auto c = WithFlavors({all[0], all[1], all[2], all[3]});
    c->RemoveFlavorOfType(String(k.typeText));
    ASSERT_EQ(c->GetFlavorCount(), static_cast<int32_t>(k.remaining.size())) << k.name;
    for (size_t i = 0; i < k.remaining.size(); ++i) {
      EXPECT_EQ(c->GetFlavorAtPosition(static_cast<int32_t>(i) + 1), all[static_cast<size_t>(k.remaining[i])])
          << k.name << " position " << i + 1;
    }
  }
}

// RemoveFlavorOfUTI treats its argument only as an identifier, so TEXT removes nothing. The
// identifier that translates to TEXT does remove the code flavor.
TEST_F(ClippingTest, RemoveFlavorOfUTIRemovesNothingByCode) {
  auto c = WithFlavors({ByCode("TEXT")});
  c->RemoveFlavorOfUTI(String("TEXT"));
  EXPECT_EQ(c->GetFlavorCount(), 1);
  c->RemoveFlavorOfUTI(String("com.apple.traditional-mac-plain-text"));
  EXPECT_EQ(c->GetFlavorCount(), 0);
}

// GetText skips flavors that are not text and returns the data as held. Here TIFF is passed over
// and the utf8 flavor is returned rather than the later TEXT one. RTF does not count as text here.
TEST_F(ClippingTest, GetText) {
  auto utf8 = ByCode("utf8", "eight");
  EXPECT_EQ(WithFlavors({ByCode("TIFF"), utf8, ByCode("TEXT", "roman")})->GetText(), String("eight"));
  // Data comes back as held, tag included.
  EXPECT_EQ(WithFlavors({ByCode("TIFF"), utf8})->GetText().Encoding(), Encodings::UTF8());
  // A text identifier matches through the table.
  EXPECT_EQ(WithFlavors({ByUTI("public.utf16-external-plain-text", "sixteen")})->GetText(), String("sixteen"));
  EXPECT_EQ(WithFlavors({ByCode("TIFF"), ByUTI("public.rtf")})->GetText(), String(""));
  EXPECT_EQ(WithFlavors({ByCode("text", "lower")})->GetText(), String(""));  // letter case counts
}

// True when no flavor carries a code, so an empty clipping qualifies; a single code flavor
// anywhere makes it false.
TEST_F(ClippingTest, HasOnlyUTIs) {
  EXPECT_TRUE(WithFlavors({})->HasOnlyUTIs());
  EXPECT_TRUE(WithFlavors({ByUTI("public.png"), ByUTI("public.html")})->HasOnlyUTIs());
  EXPECT_FALSE(WithFlavors({ByUTI("public.png"), ByCode("PNGf")})->HasOnlyUTIs());
}

// Validity depends on kind. Kind 1 needs at least one flavor. Kind 2 needs a non-empty alias and
// is valid with no flavors, but flavors alone do not make it valid. Kind 3 with a flavor and no
// alias is not valid.
TEST_F(ClippingTest, IsValid) {
  struct Case {
    const char* name;
    ClippingPtr clipping;
    bool expected;
  } cases[] = {
      {"kind 1 without flavors", WithFlavors({}, 1), false},
      {"kind 1 with a flavor", WithFlavors({ByCode("TEXT")}, 1), true},
      {"kind 2 without alias", WithFlavors({}, 2), false},
      {"kind 2 with flavors but no alias", WithFlavors({ByCode("TEXT")}, 2), false},
      {"kind 3 with a flavor", WithFlavors({ByCode("TEXT")}, 3), false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.clipping->IsValid(), c.expected) << c.name;
  auto alias = std::make_shared<Clipping>(2);
  alias->SetFileAlias(String("alias"));
  EXPECT_TRUE(alias->IsValid());
}

// Equivalence compares kind, name and preview style, then depends on kind. Kind 1 compares flavors
// pairwise in order and ignores the alias. Kind 2 compares the alias exactly and ignores flavors.
// Kind 3, in the cases shown, ignores both. Dates take no part, since base has its own creation
// date.
TEST_F(ClippingTest, IsEquivalentTo) {
  auto make = [](int32_t kind, const char* name, int32_t style, std::initializer_list<ClippingFlavorPtr> flavors,
                 const char* alias) {
    auto c = WithFlavors(flavors, kind);
    c->SetName(String(name));
    c->SetPreviewStyle(style);
    c->SetFileAlias(String(alias));
    return c;
  };
  auto text = [] { return ByCode("TEXT", "t"); };
  auto png = [] { return ByCode("PNGf", "p"); };
  auto base = make(1, "n", 1, {text(), png()}, "");
  base->SetCreationDateTime(std::make_shared<Date>(1, 0));

  struct Case {
    const char* name;
    ClippingPtr other;
    bool expected;
  } cases[] = {
      {"same content, other dates", make(1, "n", 1, {text(), png()}, ""), true},
      {"swapped flavors", make(1, "n", 1, {png(), text()}, ""), false},
      {"fewer flavors", make(1, "n", 1, {text()}, ""), false},
      {"other name", make(1, "N", 1, {text(), png()}, ""), false},
      {"other style", make(1, "n", 2, {text(), png()}, ""), false},
      {"other kind", make(2, "n", 1, {text(), png()}, ""), false},
      {"kind 1 ignores alias", make(1, "n", 1, {text(), png()}, "x"), true},
  };
  for (const auto& c : cases) EXPECT_EQ(base->IsEquivalentTo(c.other), c.expected) << c.name;

  EXPECT_TRUE(make(2, "a", 1, {}, "alias")->IsEquivalentTo(make(2, "a", 1, {text()}, "alias")));
  EXPECT_FALSE(make(2, "a", 1, {}, "alias")->IsEquivalentTo(make(2, "a", 1, {}, "Alias")));
  EXPECT_TRUE(make(3, "a", 4, {text()}, "x")->IsEquivalentTo(make(3, "a", 4, {png(), png()}, "y")));
  EXPECT_THROW(base->IsEquivalentTo(nullptr), NilObjectException);
}

// Clone copies the kind, name, style and alias, but takes fresh dates from the clock as one shared
// object. Each flavor is cloned into a new object equivalent to the original, so the whole copy
// stays equivalent.
TEST_F(ClippingTest, CloneHasNewDatesAndNewEquivalentFlavors) {
  auto original = WithFlavors({ByCode("TEXT", "t"), ByUTI("public.html", "h")}, 1);
  original->SetName(String("name"));
  original->SetPreviewStyle(5);
  original->SetFileAlias(String("alias"));
  auto oldDate = std::make_shared<Date>(1, 0);
  original->SetCreationDateTime(oldDate);
  original->SetModificationDateTime(oldDate);

  ClippingPtr copy = original->Clone();
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->GetType(), 1);
  EXPECT_EQ(copy->GetName(), String("name"));
  EXPECT_EQ(copy->GetPreviewStyle(), 5);
  EXPECT_EQ(copy->GetFileAlias(), String("alias"));
  EXPECT_EQ(copy->GetCreationDateTime()->UnixSeconds(), 1700000000);
  EXPECT_EQ(copy->GetCreationDateTime(), copy->GetModificationDateTime());
  ASSERT_EQ(copy->GetFlavorCount(), 2);
  for (int32_t p = 1; p <= 2; ++p) {
    EXPECT_NE(copy->GetFlavorAtPosition(p), original->GetFlavorAtPosition(p));
    EXPECT_TRUE(copy->GetFlavorAtPosition(p)->IsEquivalentTo(original->GetFlavorAtPosition(p)));
  }
  EXPECT_EQ(copy->GetFlavorAtPosition(2)->GetUTI(false), String("public.html"));
  EXPECT_TRUE(original->IsEquivalentTo(copy));
}

// A position holding no flavor: the strict walk raises, the skipping walk passes over.
TEST_F(ClippingTest, PositionHoldingNoFlavor) {
  // The first appended entry is null, so position 1 is empty and the text flavor sits at 2.
  auto text = ByCode("TEXT", "t");
  auto c = WithFlavors({nullptr, text});
  ASSERT_EQ(c->GetFlavorCount(), 2);
  EXPECT_FALSE(c->GetFlavorAtPosition(1));

  // Each of these walks raises NilObjectException when it reaches the empty position, and the list
  // is unchanged afterwards. The other clipping in the equivalence cases also has two flavors, so
  // the pairwise walk reaches the empty position from either side.
  struct Strict {
    const char* name;
    std::function<void()> call;
  } strict[] = {
      {"HasFlavorOfScrapType", [&] { c->HasFlavorOfScrapType(Code("TEXT")); }},
      {"RemoveFlavorOfScrapType", [&] { c->RemoveFlavorOfScrapType(Code("TEXT")); }},
      {"HasFlavorOfUTI", [&] { c->HasFlavorOfUTI(String("public.png")); }},
      {"RemoveFlavorOfUTI", [&] { c->RemoveFlavorOfUTI(String("public.png")); }},
      {"HasFlavorOfType", [&] { c->HasFlavorOfType(String("TEXT")); }},
      {"RemoveFlavorOfType", [&] { c->RemoveFlavorOfType(String("TEXT")); }},
      {"HasOnlyUTIs", [&] { c->HasOnlyUTIs(); }},
      {"Clone", [&] { c->Clone(); }},
      {"IsEquivalentTo", [&] { c->IsEquivalentTo(WithFlavors({ByCode("TEXT"), ByCode("TEXT")})); }},
      {"IsEquivalentTo, none on the other side",
       [&] { WithFlavors({ByCode("TEXT"), ByCode("TEXT")})->IsEquivalentTo(c); }},
  };
  for (const auto& s : strict) {
    EXPECT_THROW(s.call(), NilObjectException) << s.name;
    EXPECT_EQ(c->GetFlavorCount(), 2) << s.name;
  }

  // The Get lookups, GetText and IsValid pass over the empty position and still find the text
  // flavor.
  EXPECT_EQ(c->GetFlavorOfScrapType(Code("TEXT")), text);
  EXPECT_EQ(c->GetFlavorOfUTI(String("com.apple.traditional-mac-plain-text")), text);
  EXPECT_EQ(c->GetFlavorOfType(String("TEXT")), text);
  EXPECT_EQ(c->GetText(), String("t"));
  EXPECT_TRUE(c->IsValid());

  // Removing the empty position by number is allowed and repairs the walk.
  c->RemoveFlavorAtPosition(1);
  // With the null gone, the strict walk no longer raises and finds the TEXT flavor, now at
  // position 1.
  EXPECT_TRUE(c->HasFlavorOfScrapType(Code("TEXT")));
}

}  // namespace
