// Encodings and re-coding through iconv.
#include "platform/text/Text.h"

#include <iconv.h>
#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/runtime/RuntimeException.h"
#include "platform/text/Unicode.h"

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

namespace {

// The length of the valid UTF-8 sequence at text[i] and its code point; 0 when
// the byte there does not begin one (a stray continuation byte, an overlong
// form, a surrogate, a code point above U+10FFFF, a sequence cut short).
size_t DecodeUtf8(const std::string& text, size_t i, char32_t& codePoint) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    codePoint = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    codePoint = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    codePoint = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    const unsigned char next = byte(i + k);
    if (k == 1 ? (next < low || next > high) : (next & 0xC0) != 0x80) return 0;
    codePoint = (codePoint << 6) | (next & 0x3F);
  }
  return length;
}

// Characters that act on a terminal or on a line's layout, and those drawn as nothing
// (Default_Ignorable_Code_Point: direction marks and overrides, zero-width spaces, tags,
// fillers, variation selectors), which a name could hide behind to pass for another.
// Zero-width non-joiner and joiner (U+200C, U+200D) stay: scripts and emoji sequences
// need them inside words. So do the text and emoji presentation selectors right after
// an emoji, where they choose how a visible character is drawn. The interlinear
// annotation marks are not ignorable but hide the text between them.
bool ShownAsCodePoint(char32_t c, char32_t previous) {
  if (c == 0x200C || c == 0x200D) return false;
  if ((c == 0xFE0E || c == 0xFE0F) && Unicode::IsEmoji(previous)) return false;
  return Unicode::IsDefaultIgnorable(c) || Unicode::IsControlOrSeparator(c) || (c >= 0xFFF9 && c <= 0xFFFB);
}

void AppendCaret(std::string& out, unsigned char c) {
  out += '^';
  out += static_cast<char>(c ^ 0x40);
}

}  // namespace

std::string VisibleText(const std::string& text, LineBreaks breaks) {
  const bool layout = breaks == LineBreaks::kLayout;
  std::string out;
  out.reserve(text.size());
  char hex[16];
  char32_t previous = 0;  // the code point before, when it was kept as it is
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      previous = c;
      if (layout && c == '\r') {
        // Old-style breaks would send the cursor back over the line on a terminal.
        out += '\n';
        i += i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
        continue;
      }
      if ((c < 0x20 && !(layout && (c == '\n' || c == '\t'))) || c == 0x7f) {
        AppendCaret(out, c);
      } else {
        out += static_cast<char>(c);
      }
      ++i;
      continue;
    }
    char32_t codePoint = 0;
    const size_t length = DecodeUtf8(text, i, codePoint);
    const char32_t before = previous;
    previous = 0;
    if (length == 0) {
      std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(c));
      out += hex;
      ++i;
    } else if (ShownAsCodePoint(codePoint, before)) {
      std::snprintf(hex, sizeof hex, "\\u{%X}", static_cast<unsigned>(codePoint));
      out += hex;
      i += length;
    } else {
      out.append(text, i, length);
      previous = codePoint;
      i += length;
    }
  }
  return out;
}
