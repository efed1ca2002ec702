// The fixed type table and its two lookup dictionaries.
#include "model/ClippingManager.h"

#include <string>
#include <unordered_map>

namespace ClippingManager {

namespace {

// Keys are compared byte for byte, like every text of the system.
using Lookup = std::unordered_map<std::string, String>;

// Pairs identifier -> code (keyIndex 0) or code -> identifier (keyIndex 1).
Lookup BuildLookup(int32_t keyIndex) {
  Lookup lookup;
  const List<String> values = UTIAndScrapValues();
  for (int32_t i = 0; i <= values.UpperBound(); i += 2) {
    lookup[values.At(i + keyIndex).Bytes()] = values.At(i + 1 - keyIndex);
  }
  return lookup;
}

String Find(const Lookup& lookup, const String& key) {
  auto it = lookup.find(key.Bytes());
  return it == lookup.end() ? String() : it->second;
}

}  // namespace

String UTIToScrap(const String& uti) {
  static const Lookup utiToScrap = BuildLookup(0);
  return Find(utiToScrap, uti);
}

String UTIFromScrap(const String& scrap) {
  static const Lookup scrapToUTI = BuildLookup(1);
  return Find(scrapToUTI, scrap);
}

List<String> UTIAndScrapValues() {
  // Codes with a fourth blank keep it: the blank is part of the code.
  static const char* const kPairs[] = {
      "public.tiff", "TIFF",
      "public.jpeg", "JPEG",
      "public.jpeg-2000", "jp2 ",
      "public.png", "PNGf",
      "com.adobe.photoshop-image", "8BPS",
      "com.microsoft.bmp", "BMP ",
      "com.compuserve.gif", "GIFf",
      "com.apple.pict", "PICT",
      "com.truevision.tga-image", "TPIC",
      "com.sgi.sgi-image", ".SGI",
      "com.adobe.pdf", "PDF ",
      "public.file-url", "furl",
      "public.rtf", "RTF ",
      "public.url", "url ",
      "public.url-name", "urln",
      "public.utf8-plain-text", "utf8",
      "public.utf16-plain-text", "utxt",
      "public.utf16-external-plain-text", "ut16",
      "com.apple.traditional-mac-plain-text", "TEXT",
  };
  List<String> values;
  for (const char* value : kPairs) values.Append(String(value));
  return values;
}

TextEncodingPtr EncodingForUTI(const String& uti) {
  if (uti == "public.url" || uti == "public.url-name" || uti == "public.file-url") {
    return Encodings::UTF8();
  }
  if (uti == "public.utf8-plain-text") return Encodings::UTF8();
  if (uti == "public.utf16-plain-text" || uti == "public.utf16-external-plain-text") {
    return Encodings::UTF16();
  }
  if (uti == "com.apple.traditional-mac-plain-text") return Encodings::SystemDefault();
  return nullptr;
}

}  // namespace ClippingManager
