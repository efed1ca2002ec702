// One clipboard item: a list of flavors (kind 1) or file alias data (kind 2).
#pragma once

#include <cstdint>
#include <memory>

#include "model/ClippingFlavor.h"
#include "platform/text/Date.h"
#include "platform/runtime/List.h"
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

  virtual int32_t GetFlavorCount() const;
  virtual void AppendFlavor(const ClippingFlavorPtr& flavor);
  // Position 0 gives none; outside 0..count raises OutOfBoundsException.
  virtual ClippingFlavorPtr GetFlavorAtPosition(int32_t position) const;
  virtual bool HasFlavorOfScrapType(int32_t scrapType) const;
  // Later flavors move down one position. Outside 0..count raises
  // OutOfBoundsException; position 0 leaves the placeholder in place.
  virtual void RemoveFlavorAtPosition(int32_t position);
  virtual ClippingFlavorPtr GetFlavorOfScrapType(int32_t scrapType) const;
  virtual void SetName(const String& newName);
  virtual const String& GetName() const;
  virtual int32_t GetType() const;
  virtual void SetFileAlias(const String& alias);
  virtual const String& GetFileAlias() const;
  virtual const DatePtr& GetCreationDateTime() const;
  virtual const DatePtr& GetModificationDateTime() const;
  virtual void SetCreationDateTime(const DatePtr& date);
  virtual void SetModificationDateTime(const DatePtr& date);
  virtual void RemoveFlavorOfScrapType(int32_t scrapType);
  virtual int32_t GetPreviewStyle() const;
  virtual void SetPreviewStyle(int32_t style);
  // Kind 1 with at least one flavor, or kind 2 with alias data.
  virtual bool IsValid() const;
  // Same kind, name, preview style, alias and cloned flavors; new dates.
  virtual ClippingPtr Clone() const;
  // Kind, name, preview style, then flavors position by position (kind 1) or
  // alias data (kind 2); dates are not compared. Raises NilObjectException
  // when other is none.
  virtual bool IsEquivalentTo(const ClippingPtr& other) const;
  // A text of exactly four characters is tried as a scrap code first, then
  // (every text) as a type identifier.
  virtual bool HasFlavorOfType(const String& typeText) const;
  virtual bool HasFlavorOfUTI(const String& uti) const;
  virtual ClippingFlavorPtr GetFlavorOfUTI(const String& uti) const;
  virtual void RemoveFlavorOfUTI(const String& uti);
  virtual ClippingFlavorPtr GetFlavorOfType(const String& typeText) const;
  // Removes the first flavor of the identifier, then, for a four-character
  // text, the first flavor of that code: up to two flavors.
  virtual void RemoveFlavorOfType(const String& typeText);
  // The data of the first flavor typed "TEXT", "utxt", "ut16" or "utf8"
  // (directly or through the table), unconverted; empty when there is none.
  virtual String GetText() const;
  // True when no flavor is typed by a scrap code only.
  virtual bool HasOnlyUTIs() const;

  virtual ~Clipping() = default;

 private:
  List<ClippingFlavorPtr> flavors = List<ClippingFlavorPtr>(0);
  String name;
  int32_t type = 0;
  String fileAlias;
  DatePtr creationDateTime;
  DatePtr modificationDateTime;
  int32_t previewStyle = 1;
};
