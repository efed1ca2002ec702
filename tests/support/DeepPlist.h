// Property lists nested to a chosen depth, in XML and in binary form: a
// dictionary holding "Did import v4 db" (false) and "Deep", a chain of arrays.
#pragma once

#include <cstdint>
#include <string>

namespace deepplist {

// levels counts every container, the root dictionary included.
inline std::string Xml(size_t levels) {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
      "<key>Did import v4 db</key><false/>\n<key>Deep</key>";
  for (size_t i = 1; i < levels; ++i) text += "<array>";
  for (size_t i = 1; i < levels; ++i) text += "</array>";
  return text + "\n</dict>\n</plist>\n";
}

inline void PutBigEndian(std::string& out, uint64_t value, int size) {
  for (int shift = (size - 1) * 8; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

// The same list written by hand as "bplist00" with 4-byte offsets and references.
// fanOut > 1 makes each array refer to the next one that many times (shared).
inline std::string Binary(size_t levels, int fanOut = 1) {
  // Objects: 0 the root dictionary, 1 "Did import v4 db", 2 false, 3 "Deep",
  // 4... the arrays, the last one empty.
  std::string out = "bplist00";
  std::string offsets;
  auto start = [&] { PutBigEndian(offsets, out.size(), 4); };
  start();
  out += static_cast<char>(0xD2);
  for (uint64_t ref : {1, 3, 2, 4}) PutBigEndian(out, ref, 4);
  start();
  out += static_cast<char>(0x5F);
  out += static_cast<char>(0x10);
  out += static_cast<char>(16);
  out += "Did import v4 db";
  start();
  out += static_cast<char>(0x08);
  start();
  out += "\x54" "Deep";
  const uint64_t arrays = levels - 1;
  for (uint64_t i = 0; i < arrays; ++i) {
    start();
    const bool last = i + 1 == arrays;
    if (last) {
      out += static_cast<char>(0xA0);
      continue;
    }
    out += static_cast<char>(0xA0 | fanOut);
    for (int k = 0; k < fanOut; ++k) PutBigEndian(out, 4 + i + 1, 4);
  }
  const uint64_t tableOffset = out.size();
  out += offsets;
  out += std::string(6, '\0');
  out += static_cast<char>(4);
  out += static_cast<char>(4);
  PutBigEndian(out, 4 + arrays, 8);
  PutBigEndian(out, 0, 8);
  PutBigEndian(out, tableOffset, 8);
  return out;
}

}  // namespace deepplist
