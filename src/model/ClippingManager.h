// The fixed table between uniform type identifiers and four-character codes.
#pragma once

#include "platform/runtime/List.h"
#include "platform/text/Text.h"

namespace ClippingManager {

// The code text paired with a type identifier; empty when the table lacks it.
String UTIToScrap(const String& uti);

// The type identifier paired with a code text; empty when the table lacks it.
// Callers holding a number convert it with OSTypeUtilities::OSType first.
String UTIFromScrap(const String& scrap);

// A new list of 38 strings: identifier at each even index, its code at the next.
List<String> UTIAndScrapValues();

// The text encoding that belongs to a type identifier, or none.
TextEncodingPtr EncodingForUTI(const String& uti);

}  // namespace ClippingManager
