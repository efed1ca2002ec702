// Encodings and re-coding through iconv.
#include "platform/text/Text.h"

#include <iconv.h>
#include <strings.h>

#include <cerrno>
#include <vector>

#include "platform/runtime/RuntimeException.h"

namespace Encodings {

TextEncodingPtr UTF8() {
  static const auto e = std::make_shared<const TextEncoding>("UTF-8", "UTF-8");
  return e;
}
TextEncodingPtr UTF16() {
  static const auto e = std::make_shared<const TextEncoding>("UTF-16", "UTF-16LE");
  return e;
}
TextEncodingPtr MacRoman() {
  static const auto e = std::make_shared<const TextEncoding>("macintosh", "MACINTOSH");
  return e;
}
TextEncodingPtr ASCII() {
  static const auto e = std::make_shared<const TextEncoding>("US-ASCII", "ASCII");
  return e;
}
TextEncodingPtr SystemDefault() { return MacRoman(); }

TextEncodingPtr GetFromInternetName(const std::string& name) {
  struct Alias {
    const char* name;
    TextEncodingPtr (*encoding)();
  };
  static const Alias kAliases[] = {
      {"UTF-8", UTF8},         {"UTF8", UTF8},           {"csUTF8", UTF8},
      {"UTF-16", UTF16},       {"UTF16", UTF16},         {"UTF-16LE", UTF16},
      {"csUTF16", UTF16},      {"macintosh", MacRoman},  {"mac", MacRoman},
      {"csMacintosh", MacRoman}, {"x-mac-roman", MacRoman}, {"macroman", MacRoman},
      {"US-ASCII", ASCII},     {"ASCII", ASCII},         {"us", ASCII},
      {"ANSI_X3.4-1968", ASCII}, {"ANSI_X3.4-1986", ASCII}, {"ISO646-US", ASCII},
      {"iso-ir-6", ASCII},     {"IBM367", ASCII},        {"cp367", ASCII},
      {"csASCII", ASCII},
  };
  for (const auto& alias : kAliases) {
    if (strcasecmp(alias.name, name.c_str()) == 0 && name.find('\0') == std::string::npos) {
      return alias.encoding();
    }
  }
  return nullptr;
}

}  // namespace Encodings

size_t String::Length() const {
  if (!encoding_) return bytes_.size();
  const std::string& n = encoding_->InternetName();
  if (n == "UTF-8") {
    size_t count = 0;
    for (unsigned char c : bytes_) {
      if ((c & 0xC0) != 0x80) ++count;
    }
    return count;
  }
  if (n == "UTF-16") {
    size_t count = 0;
    for (size_t i = 0; i + 1 < bytes_.size(); i += 2) {
      unsigned unit = static_cast<unsigned char>(bytes_[i]) |
                      (static_cast<unsigned char>(bytes_[i + 1]) << 8);
      if (unit < 0xDC00 || unit > 0xDFFF) ++count;  // low surrogates finish a pair
    }
    return count;
  }
  return bytes_.size();
}

String String::ConvertEncoding(const TextEncodingPtr& to) const {
  if (!to) return String(bytes_);
  if (!encoding_ || encoding_->InternetName() == to->InternetName()) return String(bytes_, to);
  iconv_t cd = iconv_open(to->ConverterName().c_str(), encoding_->ConverterName().c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    throw UnsupportedFormatException("No conversion from " + encoding_->InternetName() + " to " +
                                     to->InternetName());
  }
  std::string out;
  std::vector<char> buffer(4096);
  std::string in = bytes_;
  char* inPtr = in.data();
  size_t inLeft = in.size();
  bool failed = false;
  while (inLeft > 0) {
    char* outPtr = buffer.data();
    size_t outLeft = buffer.size();
    size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    out.append(buffer.data(), buffer.size() - outLeft);
    if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
      failed = true;
      break;
    }
  }
  iconv_close(cd);
  if (failed) {
    throw UnsupportedFormatException("Text cannot be converted from " + encoding_->InternetName() +
                                     " to " + to->InternetName());
  }
  return String(std::move(out), to);
}

String operator+(const String& a, const String& b) {
  return String(a.bytes_ + b.bytes_, a.encoding_ ? a.encoding_ : b.encoding_);
}
