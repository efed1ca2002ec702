// Property-list files read and written with libplist, refusing what the library
// cannot take safely: anything but a regular file, and lists nested too deeply.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace PropertyList {

// libplist recurses once per level when it parses, copies, writes or frees a
// tree; a list nested deeper than this is refused before it sees it.
constexpr size_t kMaxDepth = 512;

enum class Format { Xml, Binary };

struct TreeFree {
  void operator()(void* node) const;
};
// An owned libplist tree (a plist_t).
using Tree = std::unique_ptr<void, TreeFree>;

enum class State { Missing, Unreadable, Read };

struct File {
  State state = State::Missing;
  // None for an empty file, which holds nothing but is readable.
  Tree root;
  Format format = Format::Xml;
};

// Reads the file at path. Links are followed, but only a regular file is read,
// and opening never blocks (a FIFO or device is Unreadable). Unreadable too
// when it is larger than maxBytes, nested deeper than kMaxDepth or does not
// parse. Missing when nothing is at the path.
File ReadFile(const std::filesystem::path& path, std::uintmax_t maxBytes = UINT32_MAX);

// The tree of XML or binary bytes; none when they do not parse or nest deeper
// than kMaxDepth.
Tree Parse(std::string_view bytes);

// The format the bytes are in, told by their first bytes.
Format FormatOf(std::string_view bytes);

// Whether no array or dictionary in the bytes lies deeper than maxDepth levels
// (the root container being level 1). Works on both formats without
// recursion; a binary list whose references loop or leave the file, or that
// would expand to millions of nodes through shared objects, is false.
bool NestingWithin(std::string_view bytes, size_t maxDepth = kMaxDepth);

// Whether the tree's root is a dictionary (false for none).
bool IsDictionary(const void* root);

// The text under key in a dictionary tree, every byte of it; empty when the
// key is missing or holds something else than a string.
std::string DictionaryString(const void* dict, const char* key);

// The tree as bytes of the format; empty on failure.
std::string Serialize(const void* root, Format format);

}  // namespace PropertyList
