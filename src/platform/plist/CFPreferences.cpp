// Preference domains over libplist: one property-list file per domain. The
// library's C interface holds the trees: its C++ wrappers (2.2) lose the
// children of every array they wrap.
#include "platform/plist/CFPreferences.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <plist/plist.h>
#include <system_error>

#include "platform/files/FolderItem.h"
#include "platform/files/RegularFile.h"
#include "platform/plist/PropertyList.h"
#include "platform/runtime/RuntimeException.h"

namespace {

constexpr const char* kCurrentApplication = "com.tumblewick.KeplaMigrator";

using PropertyList::Format;
using PropertyList::State;
// An owned tree.
using Plist = PropertyList::Tree;

Plist NewDictionary() { return Plist(plist_new_dict()); }

struct DiskDomain {
  State state = State::Missing;
  Plist values;
  // A file is written back in the form it was read in; a new one is XML.
  Format format = Format::Xml;
};

// The domain's file; none for a name that would leave the Preferences folder.
FolderItemPtr DomainFile(const std::string& name) {
  return SpecialFolder::Preferences()->TrueChild(name + ".plist");
}

DiskDomain ReadDomain(const FolderItemPtr& file) {
  DiskDomain disk;
  disk.values = NewDictionary();
  if (!file) {
    disk.state = State::Unreadable;
    return disk;
  }
  PropertyList::File read = PropertyList::ReadFile(file->Path());
  disk.state = read.state;
  disk.format = read.format;
  if (read.state != State::Read || !read.root) return disk;  // an empty file holds no keys
  if (plist_get_node_type(static_cast<plist_t>(read.root.get())) != PLIST_DICT) {
    disk.state = State::Unreadable;
    return disk;
  }
  disk.values = std::move(read.root);
  return disk;
}

// Writes the list as a new file in place of the domain's file (durable: see
// NewFile), so readers see the old or the new file, never half, and a crash
// leaves one of them. The file keeps the mode it had; a new one is private.
// A file that is a link (a dotfiles setup) is replaced at the link's target,
// so the link stays.
bool WriteDomain(const FolderItemPtr& file, const Plist& values, Format format) {
  if (!file) return false;
  std::error_code ec;
  std::filesystem::path target = file->Path();
  if (std::filesystem::is_symlink(target, ec)) {
    target = std::filesystem::canonical(target, ec);
    if (ec) return false;
  }
  const std::filesystem::path folder = target.parent_path();
  std::filesystem::create_directories(folder, ec);
  if (ec) return false;
  const std::string bytes = PropertyList::Serialize(values.get(), format);
  if (bytes.empty()) return false;
  try {
    NewFile out(target, 0600, NewFile::Placement::Renamed, NewFile::Durability::Durable);
    struct stat existing {};
    const mode_t mode = ::stat(target.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : 0600;
    if (::fchmod(out.Fd(), mode) != 0) return false;
    if (!WriteAll(out.Fd(), bytes)) return false;
    out.Commit();
  } catch (const IOException&) {
    return false;
  }
  return true;
}

const std::string& Name(const CFStringMBSPtr& text, const char* what) {
  if (!text) throw NilObjectException(std::string("No preference ") + what + " given");
  return text->Text();
}

// A value object holding a copy of the node.
CFObjectMBSPtr Wrap(plist_t node) {
  switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
      uint8_t value = 0;
      plist_get_bool_val(node, &value);
      return std::make_shared<CFBooleanMBS>(value != 0);
    }
    case PLIST_STRING: {
      char* value = nullptr;
      plist_get_string_val(node, &value);
      std::string text = value ? value : "";
      std::free(value);
      return std::make_shared<CFStringMBS>(text);
    }
    default:
      return std::make_shared<CFObjectMBS>(plist_copy(node));
  }
}

}  // namespace

// A preference value: one property-list node of its own, freed with the value.

CFObjectMBS::CFObjectMBS(void* node) : node_(node, PropertyList::TreeFree()) {}

std::string CFObjectMBS::TypeName() const {
  switch (plist_get_node_type(static_cast<plist_t>(node_.get()))) {
    case PLIST_BOOLEAN: return "boolean";
    case PLIST_UINT: return "integer";
    case PLIST_REAL: return "real";
    case PLIST_STRING: return "string";
    case PLIST_ARRAY: return "array";
    case PLIST_DICT: return "dictionary";
    case PLIST_DATE: return "date";
    case PLIST_DATA: return "data";
    case PLIST_UID: return "uid";
    default: return "none";
  }
}

CFStringMBS::CFStringMBS(const std::string& text) : CFObjectMBS(plist_new_string(text.c_str())), text_(text) {}

CFBooleanMBS::CFBooleanMBS(bool value) : CFObjectMBS(plist_new_bool(value ? 1 : 0)), value_(value) {}

CFStringMBSPtr NewCFStringMBS(const std::string& text) { return std::make_shared<CFStringMBS>(text); }

CFBooleanMBSPtr NewCFBooleanMBS(bool value) { return std::make_shared<CFBooleanMBS>(value); }

// The service.

namespace {

// Sets (a copy of) the node under the key, or removes the key for none. A
// key that is there keeps its place.
void Put(const Plist& dictionary, const std::string& key, plist_t node) {
  auto dict = static_cast<plist_t>(dictionary.get());
  if (node) {
    plist_dict_set_item(dict, key.c_str(), plist_copy(node));
  } else if (plist_dict_get_item(dict, key.c_str())) {
    plist_dict_remove_item(dict, key.c_str());
  }
}

}  // namespace

struct CFPreferencesMBS::Domain {
  Plist values;
  // Changes not yet written; none removes the key.
  std::map<std::string, CFObjectMBSPtr> pending;

  void Apply(const Plist& target) const {
    for (const auto& [key, value] : pending) Put(target, key, value ? static_cast<plist_t>(value->Node()) : nullptr);
  }
};

CFPreferencesMBS::CFPreferencesMBS() = default;

CFPreferencesMBS::~CFPreferencesMBS() = default;

CFStringMBSPtr CFPreferencesMBS::kCFPreferencesCurrentApplication() const {
  return NewCFStringMBS(kCurrentApplication);
}

CFPreferencesMBS::Domain& CFPreferencesMBS::Load(const std::string& name) {
  auto found = domains_.find(name);
  if (found != domains_.end()) return *found->second;
  auto domain = std::make_unique<Domain>();
  domain->values = ReadDomain(DomainFile(name)).values;
  return *domains_.emplace(name, std::move(domain)).first->second;
}

CFObjectMBSPtr CFPreferencesMBS::CopyAppValue(const CFStringMBSPtr& key, const CFStringMBSPtr& applicationID) {
  const std::string& keyName = Name(key, "key");
  Domain& domain = Load(Name(applicationID, "domain"));
  plist_t found = plist_dict_get_item(static_cast<plist_t>(domain.values.get()), keyName.c_str());
  return found ? Wrap(found) : nullptr;
}

void CFPreferencesMBS::SetAppValue(const CFStringMBSPtr& key, const CFObjectMBSPtr& value,
                                   const CFStringMBSPtr& applicationID) {
  const std::string& keyName = Name(key, "key");
  Domain& domain = Load(Name(applicationID, "domain"));
  domain.pending[keyName] = value;
  Put(domain.values, keyName, value ? static_cast<plist_t>(value->Node()) : nullptr);
}

bool CFPreferencesMBS::AppSynchronize(const CFStringMBSPtr& applicationID) {
  const std::string& name = Name(applicationID, "domain");
  Domain& domain = Load(name);
  const FolderItemPtr file = DomainFile(name);
  DiskDomain disk = ReadDomain(file);
  // What the file holds now, with this program's changes on top.
  domain.Apply(disk.values);
  domain.values = std::move(disk.values);
  if (disk.state == State::Unreadable) return false;
  if (domain.pending.empty()) return true;
  if (!WriteDomain(file, domain.values, disk.format)) return false;
  domain.pending.clear();
  return true;
}
