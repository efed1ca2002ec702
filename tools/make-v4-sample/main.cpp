// Writes a version-4 clippings database (format 1) with realistic content from
// a seed and sizes, for tests, the demo and benchmarks.
#include <iconv.h>
#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "platform/v4kit/V4Schema.h"

namespace fs = std::filesystem;

namespace {

// The test is strictly greater: a flavor of exactly 2,048 bytes is not counted as large by
// TextFlavors or ImageFlavors.
constexpr size_t kLargeFlavor = 2048;  // flavors above this size are "large"

const char kUsage[] =
    "Usage: make-v4-sample (--folder DIR | --output FILE) [options]\n"
    "Writes a version-4 clippings database (SQLite, format 1) with realistic content.\n"
    "\n"
    "  --folder DIR       write DIR/Kepla Clippings.clipdb/Clippings Database,\n"
    "                     creating the folders (DIR can be a scratch Preferences folder)\n"
    "  --output FILE      write FILE\n"
    "  --seed N           seed of the content (default 1); the same seed and sizes\n"
    "                     give the same file\n"
    "  --sets N           clipping sets (default 5); with two or more, the last set\n"
    "                     holds no clippings\n"
    "  --clippings N      clippings per set (default 10)\n"
    "  --flavors N        flavors per data clipping (default 3)\n"
    "  --large-share F    share of flavors larger than 2,048 bytes, 0 to 1 (default 0.1)\n"
    "  --file-share F     share of file clippings, 0 to 1 (default 0.2)\n"
    "  --force            replace an existing database file\n"
    "  --help             show this text\n"
    "\n"
    "Set positions and bin positions have gaps; sets, clippings and flavors are\n"
    "stored in an order that differs from their positions. Names hold quotes and\n"
    "non-ASCII letters. Text clippings carry \"utxt\" (UTF-16 big-endian), \"utf8\",\n"
    "\"TEXT\" (Mac Roman), \"RTF \" and \"HTML\"; image clippings carry \"PNGf\";\n"
    "file clippings carry alias data whose words are big-endian.\n";

// Defaults match the usage text; folder and output are mutually exclusive, which ParseOptions
// enforces after reading all arguments.
struct Options {
  uint64_t seed = 1;
  int sets = 5;
  int clippings = 10;
  int flavors = 3;
  double largeShare = 0.1;
  double fileShare = 0.2;
  std::string folder;
  std::string output;
  bool force = false;
};

// A small generator whose sequence is the same on every platform.
class Random {
 public:
  // Multiplying by an odd constant is one-to-one modulo 2^64, so distinct seeds give distinct
  // start states.
  explicit Random(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ULL + 1) {}
  // Advances the state by a fixed step and mixes it with shifts and multiplies; only unsigned
  // 64-bit arithmetic is used, so the sequence does not depend on the platform.
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // 0 <= n < bound.
  int Below(int bound) { return bound <= 1 ? 0 : static_cast<int>(Next() % static_cast<uint64_t>(bound)); }
  // Keeps the top 53 bits and divides by 2^53, giving a value in [0, 1) that a double holds
  // exactly.
  double Unit() { return static_cast<double>(Next() >> 11) / 9007199254740992.0; }
  // Because Unit never reaches 1, a share of 0 is never chosen and a share of 1 always is.
  bool Chance(double share) { return Unit() < share; }
  template <typename T>
  const T& Pick(const std::vector<T>& items) {
    return items[static_cast<size_t>(Below(static_cast<int>(items.size())))];
  }
  template <typename T>
  void Shuffle(std::vector<T>& items) {
    // Walks from the end, swapping item i-1 with a random index below i; vectors of zero or one
    // item are left unchanged.
    for (size_t i = items.size(); i > 1; --i)
      std::swap(items[i - 1], items[static_cast<size_t>(Below(static_cast<int>(i)))]);
  }

 private:
  uint64_t state_;
};

// ---- text encodings ----

std::u32string DecodeUTF8(const std::string& text) {
  // The lead byte alone decides how many continuation bytes follow: none below 0x80, one below
  // 0xE0, two below 0xF0, else three. Continuation bytes are not checked, and a sequence cut short
  // at the end uses what remains. Example: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
  std::u32string out;
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    char32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
    for (int k = 1; k <= extra && i + static_cast<size_t>(k) < text.size(); ++k) {
      cp = (cp << 6) | (static_cast<unsigned char>(text[i + static_cast<size_t>(k)]) & 0x3F);
    }
    out.push_back(cp);
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

// Code points from 0x10000 become a surrogate pair; for example U+1F4CE gives v = 0xF4CE, then
// D800 + 0x3D = D83D and DC00 + 0xCE = DCCE.
std::string UTF16BigEndian(const std::string& utf8) {
  std::string out;
  auto unit = [&](uint32_t u) {
    out.push_back(static_cast<char>((u >> 8) & 0xFF));
    out.push_back(static_cast<char>(u & 0xFF));
  };
  for (char32_t cp : DecodeUTF8(utf8)) {
    if (cp >= 0x10000) {
      const uint32_t v = static_cast<uint32_t>(cp) - 0x10000;
      unit(0xD800 + (v >> 10));
      unit(0xDC00 + (v & 0x3FF));
    } else {
      unit(static_cast<uint32_t>(cp));
    }
  }
  return out;
}

// Mac Roman bytes; characters it lacks become "?".
std::string MacRoman(const std::string& utf8) {
  // The descriptor is opened once and kept for the process. If iconv lacks the encoding, every
  // non-ASCII byte becomes "?", so a two-byte letter yields two question marks.
  static iconv_t cd = iconv_open("MACINTOSH", "UTF-8");
  std::string out;
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    for (char c : utf8) out.push_back(static_cast<unsigned char>(c) < 0x80 ? c : '?');
    return out;
  }
  // The descriptor is shared across calls, so its shift state is reset before each conversion.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  // iconv advances a non-const char pointer, so it works on a copy of the input.
  std::string input = utf8;
  char* in = input.data();
  size_t inLeft = input.size();
  std::string buffer(input.size() + 1, '\0');  // never longer than its UTF-8
  char* outPtr = buffer.data();
  size_t outLeft = buffer.size();
  while (inLeft > 0) {
    // A successful call ends the loop. Among failures only invalid or incomplete sequences are
    // repaired; any other error stops and returns what was converted so far.
    if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1)) break;
    if (errno != EILSEQ && errno != EINVAL) break;
    // Skip the character Mac Roman lacks.
    *outPtr++ = '?';
    --outLeft;
    // Skips the offending lead byte and every continuation byte after it, so exactly one "?"
    // stands for the character.
    do {
      ++in;
      --inLeft;
    } while (inLeft > 0 && (static_cast<unsigned char>(*in) & 0xC0) == 0x80);
  }
  // Keeps only the bytes iconv or the repair loop actually wrote.
  return buffer.substr(0, static_cast<size_t>(outPtr - buffer.data()));
}

// ---- PNG images (stored deflate blocks: valid, uncompressed) ----

uint32_t Crc32(const std::string& data) {
  // The 256-entry table is built on the first call and reused afterwards.
  static uint32_t table[256];
  static bool ready = false;
  if (!ready) {
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320U ^ (c >> 1) : c >> 1;
      table[n] = c;
    }
    ready = true;
  }
  // The register starts at all ones and is inverted at the end, as the CRC-32 in PNG chunks
  // requires.
  uint32_t c = 0xFFFFFFFFU;
  for (unsigned char b : data) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFU;
}

void PutBE32(std::string& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

void PutBE16(std::string& out, uint32_t v) {
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
  out.push_back(static_cast<char>(v & 0xFF));
}

// The length field counts only the body, while the CRC covers the type and body together.
std::string Chunk(const std::string& type, const std::string& body) {
  std::string out;
  PutBE32(out, static_cast<uint32_t>(body.size()));
  out += type + body;
  PutBE32(out, Crc32(type + body));
  return out;
}

// Each row is a zero filter byte followed by width RGB triples forming a gradient from a random
// base colour, so the raw size is height × (1 + 3 × width); for example 4 × 4 gives 52 bytes.
std::string Png(int width, int height, Random& random) {
  std::string raw;
  const int r0 = random.Below(256), g0 = random.Below(256), b0 = random.Below(256);
  for (int y = 0; y < height; ++y) {
    raw.push_back('\0');  // no filter
    for (int x = 0; x < width; ++x) {
      raw.push_back(static_cast<char>((r0 + 4 * x) & 0xFF));
      raw.push_back(static_cast<char>((g0 + 4 * y) & 0xFF));
      raw.push_back(static_cast<char>((b0 + 2 * (x + y)) & 0xFF));
    }
  }
  std::string zlib = "\x78\x01";
  // Stored blocks hold at most 65,535 bytes each; the at == 0 condition makes empty input still
  // emit one final, empty block.
  for (size_t at = 0; at < raw.size() || at == 0; at += 65535) {
    const size_t len = std::min<size_t>(65535, raw.size() - at);
    const bool last = at + len >= raw.size();
    // The first byte marks the final block with 1; then LEN is written low byte first, followed by
    // its one's complement.
    zlib.push_back(last ? '\x01' : '\x00');
    zlib.push_back(static_cast<char>(len & 0xFF));
    zlib.push_back(static_cast<char>(len >> 8));
    zlib.push_back(static_cast<char>(~len & 0xFF));
    zlib.push_back(static_cast<char>((~len >> 8) & 0xFF));
    zlib.append(raw, at, len);
    if (last) break;
  }
  // The Adler-32 sum of the uncompressed bytes is appended big-endian as the zlib trailer.
  uint32_t a = 1, b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  PutBE32(zlib, (b << 16) | a);
  std::string header;
  PutBE32(header, static_cast<uint32_t>(width));
  PutBE32(header, static_cast<uint32_t>(height));
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
  // The result is the signature, IHDR, a single IDAT and an empty IEND.
  return std::string("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", header) + Chunk("IDAT", zlib) + Chunk("IEND", "");
}

// ---- content ----

const std::vector<std::string> kSetNames = {
    "Work", "Tom's Snippets", "\"Quoted\" Things", "Café Notes", "Größen & Maße",
    "Рабочие заметки", "日本語のメモ", "Ünïcödé 'mixed' \"quotes\"", "Code", "Emoji 📎 Set",
};

// Cyrillic and Japanese sentences hold letters that Mac Roman lacks, so their TEXT and RTF flavors
// carry "?" in their place.
const std::vector<std::string> kSentences = {
    "Meeting moved to Thursday at 10 o'clock.",
    "Grüße aus Köln – bis bald!",
    "The naïve café served crème brûlée.",
    "“Smart quotes” and 'plain quotes' and \"double quotes\".",
    "Ça coûte 12,50 € pour deux.",
    "Привет, как дела?",
    "東京は晴れです。",
    "int main() { return 0; }",
    "SELECT * FROM table WHERE name = 'O''Brien';",
    "Line one\rLine two\rLine three",
    "Tab\tseparated\tvalues",
};

// A picked name serves both as the clipping's name and as the file name inside its alias.
const std::vector<std::string> kFileNames = {
    "Report – Q3.pdf", "Résumé.doc", "Budget 2008.xls", "photo \"beach\".jpg", "notes.txt", "Präsentation.key",
};

// Appends sentences until the byte length reaches the minimum. Every sentence is at least 8 bytes,
// so the call with 8 yields one sentence.
std::string Paragraph(Random& random, size_t minimum) {
  std::string text = random.Pick(kSentences);
  while (text.size() < minimum) text += " " + random.Pick(kSentences);
  return text;
}

// A zero seconds value draws a random time and writes it back; otherwise the given time is
// formatted. Callers pass creation plus an offset for modification, so modification never precedes
// creation. Times are formatted in UTC.
std::string DateTime(Random& random, int64_t& seconds) {
  // 2004-01-01 .. 2009-12-31, as the old program's dates lie.
  if (seconds == 0) seconds = 1072915200 + random.Below(6 * 365 * 86400);
  time_t t = static_cast<time_t>(seconds);
  struct tm parts {};
  gmtime_r(&t, &parts);
  char buffer[80];
  std::snprintf(buffer, sizeof(buffer), "%04d-%02d-%02d %02d:%02d:%02d", parts.tm_year + 1900, parts.tm_mon + 1,
                parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
  return buffer;
}

// Packs the first four characters into a big-endian 32-bit code; the text must have at least four
// characters.
uint32_t Code(const char* text) {
  return (static_cast<uint32_t>(static_cast<unsigned char>(text[0])) << 24) |
         (static_cast<uint32_t>(static_cast<unsigned char>(text[1])) << 16) |
         (static_cast<uint32_t>(static_cast<unsigned char>(text[2])) << 8) | static_cast<unsigned char>(text[3]);
}

// Writes a length byte, up to field - 1 bytes of text and zero padding, so it always writes
// exactly field bytes; for example "Macintosh HD" in 28 gives 1 + 12 + 15 zero bytes.
void PutPascal(std::string& out, const std::string& text, size_t field) {
  const size_t len = std::min(text.size(), field - 1);
  out.push_back(static_cast<char>(len));
  out.append(text, 0, len);
  out.append(field - 1 - len, '\0');
}

// Alias data as the old program stored it: big-endian throughout, its first
// word the creator code and its second the record size and version.
std::string Alias(Random& random, const std::string& fileName) {
  std::string body;
  PutBE16(body, 0);                            // kind: file
  PutPascal(body, "Macintosh HD", 28);         // volume name
  PutBE32(body, 3000000000U + static_cast<uint32_t>(random.Below(100000000)));  // volume date
  body += "H+";                                // volume signature
  PutBE16(body, 0);                            // drive type
  PutBE32(body, 1000 + static_cast<uint32_t>(random.Below(90000)));  // parent folder
  PutPascal(body, fileName, 64);
  PutBE32(body, 20000 + static_cast<uint32_t>(random.Below(900000)));  // file number
  PutBE32(body, 3100000000U + static_cast<uint32_t>(random.Below(100000000)));  // file date
  body += "PDF prvw";                          // type, creator
  body.append(14, '\0');
  // The tagged item is a tag, a byte length and the path bytes.
  const std::string posix = "/Users/kepla/Documents/" + fileName;
  PutBE16(body, 18);  // tagged item: POSIX path
  PutBE16(body, static_cast<uint32_t>(posix.size()));
  body += posix;
  // Tagged items are padded to an even length.
  if (posix.size() % 2) body.push_back('\0');
  PutBE16(body, 0xFFFF);  // end of tagged items
  PutBE16(body, 0);
  std::string alias;
  PutBE32(alias, Code("prvw"));                                                      // creator
  // The upper 16 bits hold the whole record size, the body plus the 8 bytes of these two words.
  PutBE32(alias, (static_cast<uint32_t>(body.size() + 8) << 16) | 2U);              // size, version 2
  return alias + body;
}

// type is a four-character code packed by Code; data holds the raw flavor bytes.
struct Flavor {
  uint32_t type;
  std::string data;
};

// The same text in every flavor of a clipping; a large flavor repeats it
// until its encoding passes 2,048 bytes.
std::string Encode(int kind, const std::string& text) {
  switch (kind) {
    case 0: return UTF16BigEndian(text);
    case 1: return text;
    case 2: return MacRoman(text);
    case 3: return "{\\rtf1\\ansi\\deff0 {\\fonttbl {\\f0 Helvetica;}}\\f0 " + MacRoman(text) + "}";
    default: return "<html><body><p>" + text + "</p></body></html>";
  }
}

// Returns the plain encoding unless a large flavor is wanted and the encoding is still 2,048 bytes
// or fewer. Otherwise the text is doubled with a space until its encoding passes the limit.
// Example: 40 UTF-8 bytes become 81, 163, 327, 655, 1311, then 2623 bytes. Empty text starts from
// a single space.
std::string EncodeSized(int kind, const std::string& text, bool large) {
  std::string data = Encode(kind, text);
  if (!large || data.size() > kLargeFlavor) return data;
  std::string repeated = text.empty() ? std::string(" ") : text;
  while (data.size() <= kLargeFlavor) {
    repeated += " " + repeated;
    data = Encode(kind, repeated);
  }
  return data;
}

std::vector<Flavor> TextFlavors(Random& random, const std::string& text, int count, double largeShare, int& large) {
  static const char* kCodes[] = {"utxt", "utf8", "TEXT", "RTF ", "HTML"};
  std::vector<Flavor> flavors;
  for (int i = 0; i < count; ++i) {
    // Codes past the fifth are private ones, as applications put on the clipboard.
    const uint32_t type = i < 5 ? Code(kCodes[i]) : Code("Kp00") + static_cast<uint32_t>(i - 5);
    // Private codes carry UTF-8. Each flavor draws its own chance, so one clipping can mix large
    // and small flavors. The counter goes by the actual size, so a flavor already over 2,048 bytes
    // counts even if it was not drawn as large.
    Flavor flavor{type, EncodeSized(i < 5 ? i : 1, text, random.Chance(largeShare))};
    if (flavor.data.size() > kLargeFlavor) ++large;
    flavors.push_back(flavor);
  }
  return flavors;
}

std::vector<Flavor> ImageFlavors(Random& random, const std::string& caption, int count, double largeShare,
                                 int& large) {
  std::vector<Flavor> flavors;
  for (int i = 0; i < count; ++i) {
    const bool big = random.Chance(largeShare);
    Flavor flavor;
    if (i == 0) {
      // Big images have sides of 32 to 63, and 32 × 32 already gives 3,104 raw bytes, above the
      // limit. Small ones have sides of 4 to 11, at most 374 raw bytes.
      const int side = big ? 32 + random.Below(32) : 4 + random.Below(8);
      flavor = {Code("PNGf"), Png(side, side, random)};
    } else if (i == 1) {
      // After the PNG come a UTF-16 caption, a Mac Roman caption and then private codes carrying
      // UTF-8.
      flavor = {Code("utxt"), EncodeSized(0, caption, big)};
    } else if (i == 2) {
      flavor = {Code("TEXT"), EncodeSized(2, caption, big)};
    } else {
      flavor = {Code("Kp00") + static_cast<uint32_t>(i - 3), EncodeSized(1, caption, big)};
    }
    if (flavor.data.size() > kLargeFlavor) ++large;
    flavors.push_back(flavor);
  }
  return flavors;
}

// ---- the database ----

struct Closer {
  // Deleters let unique_ptr close the database and finalize statements.
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct Finalizer {
  void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using PreparedHandle = std::unique_ptr<sqlite3_stmt, Finalizer>;

// Exits with status 1 without unwinding, so nothing is committed and the partly written file stays
// on disk.
[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "make-v4-sample: %s\n", message.c_str());
  std::exit(1);
}

// The SQL may hold several statements. The error text is copied before it is freed.
void Exec(sqlite3* db, const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = error ? error : "unknown error";
    sqlite3_free(error);
    Fail(message);
  }
}

PreparedHandle Prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) Fail(sqlite3_errmsg(db));
  return PreparedHandle(stmt);
}

// Each insert must finish with SQLITE_DONE. Reset and cleared bindings let the statement take the
// next row, and any parameter not bound again is NULL.
void Run(sqlite3* db, sqlite3_stmt* stmt) {
  if (sqlite3_step(stmt) != SQLITE_DONE) Fail(sqlite3_errmsg(db));
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
}

// SQLITE_TRANSIENT makes SQLite copy the bytes, so temporaries may be passed. Names go through
// this helper, so they are stored as blobs, while dates are bound as text.
void BindBytes(sqlite3_stmt* stmt, int index, const std::string& bytes) {
  sqlite3_bind_blob(stmt, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
}

void BindText(sqlite3_stmt* stmt, int index, const std::string& text) {
  sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// Accepts only a whole decimal string in 0 to 1,000,000 with no trailing characters.
int ParseInt(const char* text, const char* option) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (errno || !end || *end || value < 0 || value > 1000000)
    Fail(std::string("bad number for ") + option + ": " + text);
  return static_cast<int>(value);
}

double ParseShare(const char* text, const char* option) {
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  // The negated range test also rejects NaN.
  if (!end || *end || !(value >= 0 && value <= 1)) Fail(std::string("bad share for ") + option + ": " + text);
  return value;
}

// Only --help, -h and --force take no value; every other argument consumes the next one before its
// name is checked. A repeated option keeps its last value.
Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    }
    if (arg == "--force") {
      options.force = true;
      continue;
    }
    if (i + 1 >= argc) Fail("missing value for " + arg + " (see --help)");
    const char* value = argv[++i];
    if (arg == "--seed") {
      options.seed = std::strtoull(value, nullptr, 10);
    } else if (arg == "--sets") {
      options.sets = ParseInt(value, "--sets");
    } else if (arg == "--clippings") {
      options.clippings = ParseInt(value, "--clippings");
    } else if (arg == "--flavors") {
      options.flavors = ParseInt(value, "--flavors");
    } else if (arg == "--large-share") {
      options.largeShare = ParseShare(value, "--large-share");
    } else if (arg == "--file-share") {
      options.fileShare = ParseShare(value, "--file-share");
    } else if (arg == "--folder") {
      options.folder = value;
    } else if (arg == "--output") {
      options.output = value;
    } else {
      Fail("unknown option " + arg + " (see --help)");
    }
  }
  // Equal emptiness means both were given or neither was; exactly one is required.
  if (options.folder.empty() == options.output.empty()) Fail("give either --folder or --output (see --help)");
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  fs::path file = options.output;
  if (!options.folder.empty()) file = fs::path(options.folder) / "Kepla Clippings.clipdb" / "Clippings Database";
  std::error_code ec;
  // An existing file is removed only with --force. ec holds the error of whichever filesystem call
  // ran last before it is checked.
  if (fs::exists(file, ec)) {
    if (!options.force) Fail(file.string() + " exists; --force replaces it");
    fs::remove(file, ec);
  }
  if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
  if (ec) Fail("cannot create " + file.parent_path().string() + ": " + ec.message());

  sqlite3* raw = nullptr;
  if (sqlite3_open(file.c_str(), &raw) != SQLITE_OK) Fail("cannot create " + file.string());
  std::unique_ptr<sqlite3, Closer> db(raw);
  // user_version 1 marks format 1. BEGIN opens one transaction around every insert, committed only
  // at the end.
  Exec(db.get(), ("PRAGMA user_version=1;BEGIN;" + v4schema::CreateTables()).c_str());
  // The three inserts are prepared once and reused for every row.
  PreparedHandle insertSet = Prepare(db.get(),
      "INSERT INTO clippingSetTable(RecID, \"position\", creationDateTime, modificationDateTime, name, binCount)"
      " VALUES(?,?,?,?,?,?)");
  PreparedHandle insertClipping = Prepare(db.get(),
      "INSERT INTO clippingTable(RecID, clippingSetPointer, \"position\", creationDateTime, modificationDateTime,"
      " name, previewStyle, type, fileAlias) VALUES(?,?,?,?,?,?,?,?,?)");
  PreparedHandle insertFlavor = Prepare(db.get(),
      "INSERT INTO clippingFlavorTable(RecID, clippingPointer, \"position\", type, \"data\") VALUES(?,?,?,?,?)");

  Random random(options.seed);
  // Set positions with a gap after every third set, stored in shuffled order.
  std::vector<int> setPositions;
  // With 5 sets, i + 1 + i / 3 gives 1, 2, 3, 5, 6, leaving 4 unused.
  for (int i = 0; i < options.sets; ++i) setPositions.push_back(i + 1 + i / 3);
  random.Shuffle(setPositions);

  // Record IDs count across all sets starting at 1, so they are unique in each table.
  int clippingID = 0, flavorID = 0, fileClippings = 0, flavorCount = 0, large = 0, emptySets = 0;
  for (int s = 0; s < options.sets; ++s) {
    const int setID = s + 1;
    // The last set is empty only when there are two or more sets.
    const bool empty = options.sets >= 2 && s == options.sets - 1;
    const int clippings = empty ? 0 : options.clippings;
    if (clippings == 0) ++emptySets;
    // Bin positions with gaps: clippings spread over a few more bins than they fill.
    std::vector<int> bins;
    // Example with 10 clippings: bins 1 to 13 are shuffled and 10 are kept. With 0 clippings, bin
    // 1 is shuffled and then dropped.
    for (int b = 1; b <= clippings + clippings / 4 + 1; ++b) bins.push_back(b);
    random.Shuffle(bins);
    bins.resize(static_cast<size_t>(clippings));
    const int highest = bins.empty() ? 0 : *std::max_element(bins.begin(), bins.end());
    // For sets with clippings, binCount lies from one below the highest used bin to two above it,
    // never below 0; empty sets always get 4.
    const int binCount = empty ? 4 : std::max(0, highest + random.Below(4) - 1);

    int64_t created = 0, modified = 0;
    const std::string creation = DateTime(random, created);
    // Modification falls within 300 days after creation.
    modified = created + random.Below(300 * 86400);
    const std::string modification = DateTime(random, modified);
    // Names cycle through the list; from the eleventh set a number is added, so set index 10 is
    // "Work 2".
    std::string name = kSetNames[static_cast<size_t>(s) % kSetNames.size()];
    if (static_cast<size_t>(s) >= kSetNames.size()) name += " " + std::to_string(s / kSetNames.size() + 1);

    sqlite3_bind_int64(insertSet.get(), 1, setID);
    sqlite3_bind_int64(insertSet.get(), 2, setPositions[static_cast<size_t>(s)]);
    BindText(insertSet.get(), 3, creation);
    BindText(insertSet.get(), 4, modification);
    BindBytes(insertSet.get(), 5, name);
    sqlite3_bind_int64(insertSet.get(), 6, binCount);
    Run(db.get(), insertSet.get());

    // Bins were shuffled, so clippings are stored out of position order.
    for (int position : bins) {
      const int id = ++clippingID;
      // File clippings get an alias and no flavors; a quarter of the others become images.
      const bool isFile = random.Chance(options.fileShare);
      int64_t clipCreated = 0, clipModified = 0;
      const std::string clipCreation = DateTime(random, clipCreated);
      clipModified = clipCreated + random.Below(30 * 86400);
      const std::string clipModification = DateTime(random, clipModified);
      std::string clipName;
      std::vector<Flavor> flavors;
      std::string alias;
      if (isFile) {
        ++fileClippings;
        clipName = random.Pick(kFileNames);
        alias = Alias(random, clipName);
      } else if (random.Chance(0.25)) {
        clipName = "Image " + std::to_string(id) + " – “screenshot”";
        flavors = ImageFlavors(random, clipName, options.flavors, options.largeShare, large);
      } else {
        const std::string text = Paragraph(random, 8);
        flavors = TextFlavors(random, text, options.flavors, options.largeShare, large);
        // The name keeps the first 40 bytes of the text.
        clipName = text.substr(0, 40);
        // Cut on a character boundary.
        while (!clipName.empty() && (static_cast<unsigned char>(clipName.back()) & 0xC0) == 0x80) clipName.pop_back();
        if (!clipName.empty() && static_cast<unsigned char>(clipName.back()) >= 0xC0) clipName.pop_back();
      }
      sqlite3_bind_int64(insertClipping.get(), 1, id);
      sqlite3_bind_int64(insertClipping.get(), 2, setID);
      sqlite3_bind_int64(insertClipping.get(), 3, position);
      BindText(insertClipping.get(), 4, clipCreation);
      BindText(insertClipping.get(), 5, clipModification);
      BindBytes(insertClipping.get(), 6, clipName);
      // previewStyle is 0 to 2; type is 2 for file clippings and 1 otherwise.
      sqlite3_bind_int64(insertClipping.get(), 7, random.Below(3));
      sqlite3_bind_int64(insertClipping.get(), 8, isFile ? 2 : 1);
      if (isFile) {
        BindBytes(insertClipping.get(), 9, alias);
      } else {
        sqlite3_bind_null(insertClipping.get(), 9);
      }
      Run(db.get(), insertClipping.get());

      // Flavors are stored out of position order; readers must sort.
      std::vector<int> order;
      for (int f = 0; f < static_cast<int>(flavors.size()); ++f) order.push_back(f);
      random.Shuffle(order);
      for (int f : order) {
        sqlite3_bind_int64(insertFlavor.get(), 1, ++flavorID);
        sqlite3_bind_int64(insertFlavor.get(), 2, id);
        // The position is the flavor's 1-based index in its vector, while RecIDs increase in
        // storage order.
        sqlite3_bind_int64(insertFlavor.get(), 3, f + 1);
        sqlite3_bind_int64(insertFlavor.get(), 4, flavors[static_cast<size_t>(f)].type);
        BindBytes(insertFlavor.get(), 5, flavors[static_cast<size_t>(f)].data);
        Run(db.get(), insertFlavor.get());
        ++flavorCount;
      }
    }
  }
  // The three statements are finalized here, before COMMIT runs.
  insertSet.reset();
  insertClipping.reset();
  insertFlavor.reset();
  Exec(db.get(), "COMMIT;");
  // clippingID ends equal to the number of clippings written, since it counts from 1.
  std::printf("Wrote %d sets (%d empty), %d clippings (%d file clippings), %d flavors (%d large) to %s\n",
              options.sets, emptySets, clippingID, fileClippings, flavorCount, large, file.c_str());
  return 0;
}
