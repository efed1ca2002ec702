// One representation of a clipping's content: data typed by a scrap code or a UTI.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/text/Text.h"

class ClippingFlavor;
using ClippingFlavorPtr = std::shared_ptr<ClippingFlavor>;

// Carries at most one type: setting one kind of type clears the other.
class ClippingFlavor {
 public:
  ClippingFlavor() = default;

  // The scrap code; with translate, a UTI-typed flavor answers the table's code
  // for its identifier (0 when the table lacks it).
  int32_t GetScrapType(bool translate) const;
  const String& GetData() const;
  // Untagged data gets the encoding that belongs to the code's identifier;
  // tagged data keeps its tag. Clears the identifier.
  void SetDataAndScrapType(String newData, int32_t scrapType);
  ClippingFlavorPtr Clone() const;
  // Same code number and equal data; the identifier and flag are not compared.
  // Raises NilObjectException when other is none.
  bool IsEquivalentTo(const ClippingFlavorPtr& other) const;
  // The identifier; with translate, a code-typed flavor answers the table's
  // identifier for its code (empty when the table lacks it).
  String GetUTI(bool translate) const;
  // With defineEncoding the data takes the identifier's encoding (or loses its
  // tag when there is none). Sets the scrap code to 0.
  void SetDataAndUTI(const String& newData, const String& uti, bool defineEncoding);

  // Kept for callers that print a flavor's type; the program has no text for it, so it is empty.
  String DebugType() const;
  bool IsSystemTranslated() const { return mIsSystemTranslated; }
  void IsSystemTranslated(bool value) { mIsSystemTranslated = value; }

 private:
  int32_t type = 0;  // four-character code number; 0 = none
  String data;
  String mUTI;  // empty = none
  bool mIsSystemTranslated = false;
};
