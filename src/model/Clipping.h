// One clipboard item: a list of flavors (kind 1) or file alias data (kind 2).
#pragma once

#include <cstdint>
#include <memory>

#include "model/ClippingFlavor.h"
#include "platform/runtime/List.h"
#include "platform/text/Date.h"
#include "platform/text/Text.h"

class Clipping;
using ClippingPtr = std::shared_ptr<Clipping>;

// Flavors sit at positions 1..GetFlavorCount(); element 0 of the list is a
// placeholder that holds no flavor. Lookups by type stop at the first match in
// list order. A position holding none (AppendFlavor was given none) makes the
// strict lookups raise NilObjectException; the Get... lookups and GetText pass
// over it. Setters keep what they receive; getters return the held object.
class Clipping {
 public:
  // Kind 1 = flavors, 2 = file alias; other kinds are held without meaning.
  // Both dates start as one shared object holding the current time.
  explicit Clipping(int32_t kind);

  int32_t GetFlavorCount() const;
  void AppendFlavor(const ClippingFlavorPtr& flavor);
  // Position 0 gives none; outside 0..count raises OutOfBoundsException.
  ClippingFlavorPtr GetFlavorAtPosition(int32_t position) const;
  bool HasFlavorOfScrapType(int32_t scrapType) const;
  // Later flavors move down one position. Outside 0..count raises
  // OutOfBoundsException; position 0 leaves the placeholder in place.
  void RemoveFlavorAtPosition(int32_t position);
  ClippingFlavorPtr GetFlavorOfScrapType(int32_t scrapType) const;
  void SetName(const String& newName);
  const String& GetName() const;
  int32_t GetType() const;
  void SetFileAlias(const String& alias);
  const String& GetFileAlias() const;
  const DatePtr& GetCreationDateTime() const;
  const DatePtr& GetModificationDateTime() const;
  void SetCreationDateTime(const DatePtr& date);
  void SetModificationDateTime(const DatePtr& date);
  void RemoveFlavorOfScrapType(int32_t scrapType);
  int32_t GetPreviewStyle() const;
  void SetPreviewStyle(int32_t style);
  // Kind 1 with at least one flavor, or kind 2 with alias data.
  bool IsValid() const;
  // Same kind, name, preview style, alias and cloned flavors; new dates.
  ClippingPtr Clone() const;
  // Kind, name, preview style, then flavors position by position (kind 1) or
  // alias data (kind 2); dates are not compared. Raises NilObjectException
  // when other is none.
  bool IsEquivalentTo(const ClippingPtr& other) const;
  // A text of exactly four characters is tried as a scrap code first, then
  // (every text) as a type identifier.
  bool HasFlavorOfType(const String& typeText) const;
  bool HasFlavorOfUTI(const String& uti) const;
  ClippingFlavorPtr GetFlavorOfUTI(const String& uti) const;
  void RemoveFlavorOfUTI(const String& uti);
  ClippingFlavorPtr GetFlavorOfType(const String& typeText) const;
  // Removes the first flavor of the identifier, then, for a four-character
  // text, the first flavor of that code: up to two flavors.
  void RemoveFlavorOfType(const String& typeText);
  // The data of the first flavor typed "TEXT", "utxt", "ut16" or "utf8"
  // (directly or through the table), unconverted; empty when there is none.
  String GetText() const;
  // True when no flavor is typed by a scrap code only.
  bool HasOnlyUTIs() const;

 private:
  List<ClippingFlavorPtr> flavors = List<ClippingFlavorPtr>(0);
  String name;
  int32_t type = 0;
  String fileAlias;
  DatePtr creationDateTime;
  DatePtr modificationDateTime;
  int32_t previewStyle = 1;
};
