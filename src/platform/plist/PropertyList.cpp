// Reading property lists safely: a regular file only, and a nesting check over
// the raw bytes before libplist, which recurses without a limit, gets them.
#include "platform/plist/PropertyList.h"

#include <fcntl.h>
#include <plist/plist.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/files/FileDescriptor.h"

namespace PropertyList {

namespace {

constexpr std::string_view kBinaryMagic = "bplist00";
// More nodes than any preference file or Info.plist holds by far.
constexpr uint64_t kMaxNodes = uint64_t{1} << 22;

// The array and dictionary depth of an XML list. Comments, CDATA sections,
// processing instructions and declarations are skipped as the parser skips
// them, so a closing tag hidden there cannot mask an opening one.
bool XmlNestingWithin(std::string_view xml, size_t maxDepth) {
  size_t depth = 0;
  size_t at = 0;
  auto skipPast = [&](std::string_view end, size_t from) {
    const size_t found = xml.find(end, from);
    return found == std::string_view::npos ? xml.size() : found + end.size();
  };
  while ((at = xml.find('<', at)) != std::string_view::npos) {
    const std::string_view rest = xml.substr(at);
    if (rest.starts_with("<!--")) {
      at = skipPast("-->", at + 4);
      continue;
    }
    if (rest.starts_with("<![CDATA[")) {
      at = skipPast("]]>", at + 9);
      continue;
    }
    if (rest.starts_with("<?")) {
      at = skipPast("?>", at + 2);
      continue;
    }
    if (rest.starts_with("<!")) {
      // A declaration, with any internal subset in brackets.
      const size_t bracket = xml.find('[', at);
      const size_t close = xml.find('>', at);
      if (bracket != std::string_view::npos && bracket < close) {
        at = skipPast(">", skipPast("]", bracket));
      } else {
        at = close == std::string_view::npos ? xml.size() : close + 1;
      }
      continue;
    }
    size_t nameStart = at + 1;
    const bool closing = nameStart < xml.size() && xml[nameStart] == '/';
    if (closing) ++nameStart;
    size_t nameEnd = nameStart;
    while (nameEnd < xml.size() && std::strchr(" \t\r\n/>", xml[nameEnd]) == nullptr) ++nameEnd;
    const std::string_view name = xml.substr(nameStart, nameEnd - nameStart);
    const size_t close = xml.find('>', nameEnd);
    const size_t next = close == std::string_view::npos ? xml.size() : close + 1;
    if (name == "array" || name == "dict") {
      if (closing) {
        if (depth > 0) --depth;
      } else if (close == std::string_view::npos || xml[close - 1] != '/') {
        if (++depth > maxDepth) return false;
      }
    }
    at = next;
  }
  return true;
}

uint64_t BigEndian(const unsigned char* bytes, size_t size) {
  uint64_t value = 0;
  for (size_t i = 0; i < size; ++i) value = (value << 8) | bytes[i];
  return value;
}

// The trailer of a binary list, checked against the file: how wide offsets
// and references are, how many objects there are, which is the top one and
// where the offset table starts (the object area ends there).
struct BinaryLayout {
  const unsigned char* data = nullptr;
  size_t offsetSize = 0;
  size_t refSize = 0;
  uint64_t objectCount = 0;
  uint64_t topObject = 0;
  uint64_t tableOffset = 0;
};

std::optional<BinaryLayout> ReadTrailer(std::string_view bytes) {
  constexpr size_t kTrailerSize = 32;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t size = bytes.size();
  if (size < kBinaryMagic.size() + kTrailerSize) return std::nullopt;
  const unsigned char* trailer = data + size - kTrailerSize;
  BinaryLayout layout;
  layout.data = data;
  layout.offsetSize = trailer[6];
  layout.refSize = trailer[7];
  layout.objectCount = BigEndian(trailer + 8, 8);
  layout.topObject = BigEndian(trailer + 16, 8);
  layout.tableOffset = BigEndian(trailer + 24, 8);
  const size_t bodyEnd = size - kTrailerSize;
  if (layout.offsetSize < 1 || layout.offsetSize > 8 || layout.refSize < 1 || layout.refSize > 8) return std::nullopt;
  if (layout.objectCount == 0 || layout.topObject >= layout.objectCount || layout.tableOffset > bodyEnd) {
    return std::nullopt;
  }
  if (layout.objectCount > (bodyEnd - layout.tableOffset) / layout.offsetSize) return std::nullopt;
  return layout;
}

// Where a container's references start and how many there are.
struct Refs {
  size_t start = 0;
  uint64_t count = 0;
};

// Whether the object is a container (array, set, dictionary) and, if so, its
// references; false when the object or its references leave the object area.
bool RefsOf(const BinaryLayout& layout, uint64_t object, Refs& refs, bool& container) {
  const unsigned char* data = layout.data;
  const uint64_t end = layout.tableOffset;
  const uint64_t offset = BigEndian(data + end + object * layout.offsetSize, layout.offsetSize);
  if (offset < kBinaryMagic.size() || offset >= end) return false;
  const unsigned char marker = data[offset];
  const unsigned type = marker >> 4;
  container = type == 0xA || type == 0xC || type == 0xD;
  if (!container) return true;
  uint64_t count = marker & 0x0F;
  size_t at = offset + 1;
  if (count == 0x0F) {
    if (at >= end || (data[at] >> 4) != 0x1 || (data[at] & 0x0F) > 3) return false;
    const size_t intSize = size_t{1} << (data[at] & 0x0F);
    if (intSize > end - at - 1) return false;
    count = BigEndian(data + at + 1, intSize);
    at += 1 + intSize;
  }
  if (type == 0xD) {
    if (count > UINT64_MAX / 2) return false;
    count *= 2;
  }
  if (count > (end - at) / layout.refSize) return false;
  refs.start = at;
  refs.count = count;
  return true;
}

// The depth of a binary list: a walk over the object references from the top
// object with an explicit stack, each object's height and size computed once,
// so shared objects cost nothing twice and a loop is seen.
bool WalkWithin(const BinaryLayout& layout, size_t maxDepth) {
  const uint64_t objectCount = layout.objectCount;
  enum : unsigned char { kUnseen, kOpen, kDone };
  std::vector<unsigned char> state(objectCount, kUnseen);
  std::vector<uint32_t> height(objectCount, 0);
  // Nodes in the tree the parser would build: a shared object is parsed once
  // for every reference, so a small file could otherwise grow without end.
  std::vector<uint64_t> nodes(objectCount, 0);
  struct Frame {
    uint64_t object;
    Refs refs;
    uint64_t next;
  };
  std::vector<Frame> stack;
  // Counts a finished child into the container on top of the stack.
  auto addToParent = [&](uint64_t child) {
    if (stack.empty()) return true;
    const uint64_t parent = stack.back().object;
    height[parent] = std::max(height[parent], height[child]);
    nodes[parent] += nodes[child];
    return stack.size() + height[child] <= maxDepth && nodes[parent] <= kMaxNodes;
  };
  auto enter = [&](uint64_t object) {
    Refs refs;
    bool container = false;
    if (!RefsOf(layout, object, refs, container)) return false;
    if (!container) {
      state[object] = kDone;
      nodes[object] = 1;
      return addToParent(object);
    }
    if (stack.size() >= maxDepth) return false;
    state[object] = kOpen;
    nodes[object] = 1;
    stack.push_back({object, refs, 0});
    return true;
  };
  if (!enter(layout.topObject)) return false;
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next == frame.refs.count) {
      const uint64_t object = frame.object;
      height[object] += 1;
      state[object] = kDone;
      stack.pop_back();
      if (!addToParent(object)) return false;
      continue;
    }
    const uint64_t child =
        BigEndian(layout.data + frame.refs.start + frame.next * layout.refSize, layout.refSize);
    ++frame.next;
    if (child >= objectCount || state[child] == kOpen) return false;
    if (state[child] == kDone) {
      if (!addToParent(child)) return false;
      continue;
    }
    if (!enter(child)) return false;
  }
  return height[layout.topObject] <= maxDepth;
}

bool BinaryNestingWithin(std::string_view bytes, size_t maxDepth) {
  const std::optional<BinaryLayout> layout = ReadTrailer(bytes);
  return layout && WalkWithin(*layout, maxDepth);
}

}  // namespace

void TreeFree::operator()(void* node) const {
  if (node) plist_free(static_cast<plist_t>(node));
}

Format FormatOf(std::string_view bytes) {
  return bytes.starts_with(kBinaryMagic) ? Format::Binary : Format::Xml;
}

bool NestingWithin(std::string_view bytes, size_t maxDepth) {
  return FormatOf(bytes) == Format::Binary ? BinaryNestingWithin(bytes, maxDepth)
                                           : XmlNestingWithin(bytes, maxDepth);
}

Tree Parse(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > UINT32_MAX || !NestingWithin(bytes)) return Tree();
  plist_t root = nullptr;
  plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
  return Tree(root);
}

bool IsDictionary(const void* root) {
  return root && plist_get_node_type(static_cast<plist_t>(const_cast<void*>(root))) == PLIST_DICT;
}

std::string DictionaryString(const void* dict, const char* key) {
  plist_t node = plist_dict_get_item(static_cast<plist_t>(const_cast<void*>(dict)), key);
  if (!node || plist_get_node_type(node) != PLIST_STRING) return std::string();
  uint64_t length = 0;
  const char* text = plist_get_string_ptr(node, &length);
  return text ? std::string(text, static_cast<size_t>(length)) : std::string();
}

File ReadFile(const std::filesystem::path& path, std::uintmax_t maxBytes) {
  File file;
  // Non-blocking, so a FIFO put at the name cannot stall the open.
  UniqueFd in(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!in) {
    // Nothing at all at the name is missing; a dangling link is not.
    const bool absent = errno == ENOENT || errno == ENOTDIR;
    struct stat link {};
    file.state = (absent && ::lstat(path.c_str(), &link) != 0) ? State::Missing : State::Unreadable;
    return file;
  }
  file.state = State::Unreadable;
  struct stat status {};
  if (::fstat(in.Get(), &status) != 0 || !S_ISREG(status.st_mode)) return file;
  if (static_cast<std::uintmax_t>(status.st_size) > maxBytes) return file;
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(in.Get(), buffer, sizeof(buffer));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return file;
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
    if (bytes.size() > maxBytes) return file;
  }
  if (bytes.empty()) {
    file.state = State::Read;
    return file;
  }
  file.format = FormatOf(bytes);
  file.root = Parse(bytes);
  if (file.root) file.state = State::Read;
  return file;
}

std::string Serialize(const void* root, Format format) {
  if (!root) return std::string();
  char* bytes = nullptr;
  uint32_t length = 0;
  auto node = static_cast<plist_t>(const_cast<void*>(root));
  if (format == Format::Binary) {
    plist_to_bin(node, &bytes, &length);
  } else {
    plist_to_xml(node, &bytes, &length);
  }
  if (!bytes) return std::string();
  std::string out(bytes, length);
  if (format == Format::Binary) {
    plist_to_bin_free(bytes);
  } else {
    plist_to_xml_free(bytes);
  }
  return out;
}

}  // namespace PropertyList
