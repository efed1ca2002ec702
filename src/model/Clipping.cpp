// One clipboard item and the lookups over its flavors.
#include "model/Clipping.h"

#include "model/OSTypeUtilities.h"
#include "platform/runtime/RuntimeException.h"

namespace {

// The flavor at a position of the strict walk; a position holding none is a fault.
const ClippingFlavorPtr& StrictAt(const List<ClippingFlavorPtr>& flavors, int32_t position) {
  // Callers walk 1..GetFlavorCount(), so the position is in range and only an empty entry, left by
  // AppendFlavor given none, raises here.
  const ClippingFlavorPtr& flavor = flavors.At(position);
  if (!flavor) throw NilObjectException("Clipping: no flavor at position " + std::to_string(position));
  return flavor;
}

// With translation on, a flavor typed only by an identifier is compared by the table's code for
// it, so both kinds of flavor can match one code.
bool MatchesScrapType(const ClippingFlavor& flavor, int32_t scrapType) {
  return flavor.GetScrapType(true) == scrapType;
}

// Likewise a code-typed flavor is compared by the table's identifier for its code.
bool MatchesUTI(const ClippingFlavor& flavor, const String& uti) { return flavor.GetUTI(true) == uti; }

// A type text of exactly four characters may name a scrap code.
bool CountsAsCode(const String& typeText) { return typeText.Length() == 4; }

}  // namespace

Clipping::Clipping(int32_t kind) : type(kind) {
  creationDateTime = std::make_shared<Date>();
  // The two pointers share one Date, so changing it through either getter changes both until a
  // setter replaces one.
  modificationDateTime = creationDateTime;
  previewStyle = 1;
}

// Element 0 is the placeholder, so the upper bound equals the flavor count: after two appends it
// is 2.
int32_t Clipping::GetFlavorCount() const { return flavors.UpperBound(); }

// Inserting one past the upper bound appends, so the first flavor lands at position 1.
void Clipping::AppendFlavor(const ClippingFlavorPtr& flavor) { flavors.Insert(flavors.UpperBound() + 1, flavor); }

ClippingFlavorPtr Clipping::GetFlavorAtPosition(int32_t position) const { return flavors.At(position); }

bool Clipping::HasFlavorOfScrapType(int32_t scrapType) const {
  for (int32_t p = 1; p <= GetFlavorCount(); ++p) {
    if (MatchesScrapType(*StrictAt(flavors, p), scrapType)) return true;
  }
  return false;
}

void Clipping::RemoveFlavorAtPosition(int32_t position) {
  // Removing the placeholder would shift flavor 1 out of reach.
  if (position == 0) return;
  flavors.Remove(position);
}

// The range loop also visits the placeholder at 0; the null check passes over it and any empty
// entry instead of raising.
ClippingFlavorPtr Clipping::GetFlavorOfScrapType(int32_t scrapType) const {
  for (const ClippingFlavorPtr& flavor : flavors) {
    if (flavor && MatchesScrapType(*flavor, scrapType)) return flavor;
  }
  return nullptr;
}

void Clipping::SetName(const String& newName) { name = newName; }

const String& Clipping::GetName() const { return name; }

int32_t Clipping::GetType() const { return type; }

void Clipping::SetFileAlias(const String& alias) { fileAlias = alias; }

const String& Clipping::GetFileAlias() const { return fileAlias; }

const DatePtr& Clipping::GetCreationDateTime() const { return creationDateTime; }

const DatePtr& Clipping::GetModificationDateTime() const { return modificationDateTime; }

void Clipping::SetCreationDateTime(const DatePtr& date) { creationDateTime = date; }

void Clipping::SetModificationDateTime(const DatePtr& date) { modificationDateTime = date; }

void Clipping::RemoveFlavorOfScrapType(int32_t scrapType) {
  for (int32_t p = 1; p <= GetFlavorCount(); ++p) {
    if (MatchesScrapType(*StrictAt(flavors, p), scrapType)) {
      // Returning at once stops after the first match, so the shift of later flavors never skips
      // one.
      flavors.Remove(p);
      return;
    }
  }
}

int32_t Clipping::GetPreviewStyle() const { return previewStyle; }

void Clipping::SetPreviewStyle(int32_t style) { previewStyle = style; }

bool Clipping::IsValid() const {
  // Any kind other than 1 or 2 is never valid.
  if (type == 1) return GetFlavorCount() > 0;
  if (type == 2) return !fileAlias.IsEmpty();
  return false;
}

ClippingPtr Clipping::Clone() const {
  // The copy's dates come from the constructor, not from this clipping.
  auto copy = std::make_shared<Clipping>(type);
  copy->name = name;
  copy->previewStyle = previewStyle;
  for (int32_t p = 1; p <= GetFlavorCount(); ++p) {
    copy->AppendFlavor(StrictAt(flavors, p)->Clone());
  }
  copy->fileAlias = fileAlias;
  return copy;
}

bool Clipping::IsEquivalentTo(const ClippingPtr& other) const {
  if (!other) throw NilObjectException("Clipping.IsEquivalentTo: no clipping to compare");
  if (type != other->type) return false;
  if (name != other->name) return false;
  if (previewStyle != other->previewStyle) return false;
  if (type == 1) {
    // Equal counts first keep other->flavors.At(p) in range; an empty entry in the other list
    // makes the flavor comparison raise NilObjectException.
    if (GetFlavorCount() != other->GetFlavorCount()) return false;
    for (int32_t p = 1; p <= GetFlavorCount(); ++p) {
      if (!StrictAt(flavors, p)->IsEquivalentTo(other->flavors.At(p))) return false;
    }
    return true;
  }
  if (type == 2) return fileAlias == other->fileAlias;
  // Kinds without meaning are equivalent once kind, name and preview style agree.
  return true;
}

bool Clipping::HasFlavorOfType(const String& typeText) const {
  // For "utxt" the code is tried first; when it misses, the same text is compared with each
  // flavor's identifier.
  if (CountsAsCode(typeText) && HasFlavorOfScrapType(OSTypeUtilities::OSType(typeText))) return true;
  return HasFlavorOfUTI(typeText);
}

bool Clipping::HasFlavorOfUTI(const String& uti) const {
  for (int32_t p = 1; p <= GetFlavorCount(); ++p) {
    if (MatchesUTI(*StrictAt(flavors, p), uti)) return true;
  }
  return false;
}

ClippingFlavorPtr Clipping::GetFlavorOfUTI(const String& uti) const {
  for (const ClippingFlavorPtr& flavor : flavors) {
    if (flavor && MatchesUTI(*flavor, uti)) return flavor;
  }
  return nullptr;
}

void Clipping::RemoveFlavorOfUTI(const String& uti) {
  for (int32_t p = 1; p <= GetFlavorCount(); ++p) {
    if (MatchesUTI(*StrictAt(flavors, p), uti)) {
      flavors.Remove(p);
      return;
    }
  }
}

ClippingFlavorPtr Clipping::GetFlavorOfType(const String& typeText) const {
  if (CountsAsCode(typeText)) {
    if (ClippingFlavorPtr flavor = GetFlavorOfScrapType(OSTypeUtilities::OSType(typeText))) return flavor;
  }
  return GetFlavorOfUTI(typeText);
}

void Clipping::RemoveFlavorOfType(const String& typeText) {
  RemoveFlavorOfUTI(typeText);
  // The code removal rescans from position 1, so it sees the list already shortened by the
  // identifier removal.
  if (CountsAsCode(typeText)) RemoveFlavorOfScrapType(OSTypeUtilities::OSType(typeText));
}

String Clipping::GetText() const {
  for (const ClippingFlavorPtr& flavor : flavors) {
    if (!flavor) continue;
    // Translation lets an identifier-typed flavor answer its table code, which OSType turns back
    // into four characters for the text comparison.
    const String code = OSTypeUtilities::OSType(flavor->GetScrapType(true));
    if (code == "TEXT" || code == "utxt" || code == "ut16" || code == "utf8") return flavor->GetData();
  }
  return String();
}

bool Clipping::HasOnlyUTIs() const {
  for (int32_t p = 1; p <= GetFlavorCount(); ++p) {
    // Without translation only a held identifier counts, so any code-typed flavor answers false; a
    // clipping without flavors answers true.
    if (StrictAt(flavors, p)->GetUTI(false).IsEmpty()) return false;
  }
  return true;
}
