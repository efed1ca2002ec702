// Base64 by hand (tiny and exact about line breaks); MD5 from libcrypto.
#include "platform/codec/Codec.h"

#include <openssl/evp.h>

#include <memory>

#include "platform/runtime/RuntimeException.h"

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int DecodeChar(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}
}  // namespace

std::string EncodeBase64(const std::string& data, int lineLength) {
  // Sized once and written through a pointer: flavor data runs through here
  // for every row, and appending char by char cost more than the encoding.
  const size_t chars = (data.size() + 2) / 3 * 4;
  const size_t breaks = lineLength > 0 && chars > 0 ? (chars - 1) / static_cast<size_t>(lineLength) : 0;
  std::string out(chars + 2 * breaks, '\0');
  char* to = out.data();
  int column = 0;
  auto put = [&](char c) {
    if (lineLength > 0 && column == lineLength) {
      *to++ = '\r';
      *to++ = '\n';
      column = 0;
    }
    *to++ = c;
    ++column;
  };
  const auto* from = reinterpret_cast<const unsigned char*>(data.data());
  size_t i = 0;
  for (; i + 2 < data.size(); i += 3) {
    const unsigned v = (from[i] << 16) | (from[i + 1] << 8) | from[i + 2];
    put(kAlphabet[(v >> 18) & 63]);
    put(kAlphabet[(v >> 12) & 63]);
    put(kAlphabet[(v >> 6) & 63]);
    put(kAlphabet[v & 63]);
  }
  const size_t rest = data.size() - i;
  if (rest == 1) {
    const unsigned v = from[i] << 16;
    put(kAlphabet[(v >> 18) & 63]);
    put(kAlphabet[(v >> 12) & 63]);
    put('=');
    put('=');
  } else if (rest == 2) {
    const unsigned v = (from[i] << 16) | (from[i + 1] << 8);
    put(kAlphabet[(v >> 18) & 63]);
    put(kAlphabet[(v >> 12) & 63]);
    put(kAlphabet[(v >> 6) & 63]);
    put('=');
  }
  return out;
}

std::string DecodeBase64(const std::string& text) {
  std::string out;
  out.reserve(text.size() / 4 * 3);
  unsigned acc = 0;
  int bits = 0;
  for (unsigned char c : text) {
    if (c == '\r' || c == '\n' || c == ' ' || c == '\t') continue;
    const int v = DecodeChar(c);
    if (v < 0) break;
    acc = (acc << 6) | static_cast<unsigned>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  return out;
}

std::string MD5(const std::string& data) {
  // The digest is fetched once and each thread keeps one context: looking
  // the algorithm up anew for every flavor cost more than hashing small ones.
  static EVP_MD* const md5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
  thread_local const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!md5 || !ctx || EVP_DigestInit_ex2(ctx.get(), md5, nullptr) != 1 ||
      EVP_DigestUpdate(ctx.get(), data.data(), data.size()) != 1 ||
      EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) {
    throw RuntimeException("MD5 digest failed");
  }
  return std::string(reinterpret_cast<const char*>(digest), length);
}
