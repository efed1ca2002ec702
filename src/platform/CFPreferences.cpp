// Preference domains over libplist: one property-list file per domain. The
// library's C interface holds the trees: its C++ wrappers (2.2) lose the
// children of every array they wrap.
#include "platform/CFPreferences.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <plist/plist.h>
#include <system_error>

#include "platform/FolderItem.h"
#include "platform/RuntimeException.h"

namespace {

// The domain name handed out by kCFPreferencesCurrentApplication; it also names that domain's
// .plist file under the Preferences folder.
constexpr const char* kCurrentApplication = "com.tumblewick.KeplaMigrator";

// Missing means there is no file: it reads as empty and may be created. Read means the bytes were
// taken, even if there were none. Unreadable makes AppSynchronize return false without writing.
enum class FileState { Missing, Unreadable, Read };

struct PlistFree {
  // plist_free releases the whole tree under the node, so one Plist owns every child; the null
  // check covers an empty Plist.
  void operator()(void* node) const {
    if (node) plist_free(static_cast<plist_t>(node));
  }
};
// An owned tree.
using Plist = std::unique_ptr<void, PlistFree>;

Plist NewDictionary() { return Plist(plist_new_dict()); }

struct DiskDomain {
  FileState state = FileState::Missing;
  Plist values;
};

// The domain's file; none for a name that would leave the Preferences folder.
FolderItemPtr DomainFile(const std::string& name) {
  return SpecialFolder::Preferences()->TrueChild(name + ".plist");
}

// Every path leaves a dictionary in values, empty unless the file parsed to a dictionary root, so
// callers can apply changes without a null check.
DiskDomain ReadDomain(const FolderItemPtr& file) {
  DiskDomain disk;
  disk.values = NewDictionary();
  if (!file) {
    disk.state = FileState::Unreadable;
    return disk;
  }
  std::error_code ec;
  const auto status = std::filesystem::status(file->Path(), ec);
  // This is checked before ec: a missing file is not an error and keeps state Missing.
  if (status.type() == std::filesystem::file_type::not_found) return disk;
  std::ifstream in(file->Path(), std::ios::binary);
  if (ec || status.type() != std::filesystem::file_type::regular || !in.is_open()) {
    disk.state = FileState::Unreadable;
    return disk;
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    disk.state = FileState::Unreadable;
    return disk;
  }
  disk.state = FileState::Read;
  if (bytes.empty()) return disk;  // an empty file holds no keys
  plist_t root = nullptr;
  // plist_from_memory takes XML or binary property lists. On failure root stays null, which the
  // next check turns into Unreadable, as it does a root that is an array or any other
  // non-dictionary.
  plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
  Plist parsed(root);
  if (!parsed || plist_get_node_type(root) != PLIST_DICT) {
    disk.state = FileState::Unreadable;
    return disk;
  }
  disk.values = std::move(parsed);
  return disk;
}

struct FdCloser {
  int fd;
  // Closes the temporary file on every early return from WriteDomain; setting fd to -1 hands the
  // close to the explicit call instead.
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

// Writes the XML through a temporary file in the same folder and renames it
// over the domain's file, so readers see the old or the new file, never half.
bool WriteDomain(const FolderItemPtr& file, const Plist& values) {
  if (!file) return false;
  std::error_code ec;
  const std::filesystem::path folder = file->Path().parent_path();
  std::filesystem::create_directories(folder, ec);
  if (ec) return false;
  char* text = nullptr;
  uint32_t length = 0;
  plist_to_xml(static_cast<plist_t>(values.get()), &text, &length);
  if (!text) return false;
  const std::string xml(text, length);
  plist_to_xml_free(text);
  // The leading dot hides the temporary file, and mkstemp replaces the six X characters with a
  // unique suffix, so two writers never share one.
  std::string tmpl = (folder / ("." + file->Name() + ".XXXXXX")).string();
  FdCloser out{::mkstemp(tmpl.data())};
  if (out.fd < 0) return false;
  auto fail = [&] {
    ::unlink(tmpl.c_str());
    return false;
  };
  struct stat existing {};
  // A replaced file keeps its permission bits; a new file gets 0600, owner read and write only.
  const mode_t mode = ::stat(file->NativePath().c_str(), &existing) == 0 ? (existing.st_mode & 07777) : 0600;
  if (::fchmod(out.fd, mode) != 0) return fail();
  size_t done = 0;
  while (done < xml.size()) {
    const ssize_t n = ::write(out.fd, xml.data() + done, xml.size() - done);
    // A write interrupted by a signal is retried, a short write continues from done, and zero or a
    // real error aborts and removes the temporary file.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail();
    done += static_cast<size_t>(n);
  }
  // fsync comes before rename so the renamed file already has its bytes on disk.
  if (::fsync(out.fd) != 0) return fail();
  const int fd = out.fd;
  out.fd = -1;
  if (::close(fd) != 0) return fail();
  if (::rename(tmpl.c_str(), file->NativePath().c_str()) != 0) return fail();
  return true;
}

// Returns a reference into the caller's object, valid while that pointer lives; a null pointer
// becomes NilObjectException naming what was missing.
const std::string& Name(const CFStringMBSPtr& text, const char* what) {
  if (!text) throw NilObjectException(std::string("No preference ") + what + " given");
  return text->Text();
}

// A value object holding a copy of the node.
CFObjectMBSPtr Wrap(plist_t node) {
  // Booleans and strings become their typed classes so callers can read them directly; any other
  // type is copied into a plain CFObjectMBS whose TypeName tells what it holds.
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

// Values.

CFObjectMBS::CFObjectMBS(void* node) : node_(node, PlistFree()) {}

// Maps the node's libplist type to a readable word; any type not listed gives "none".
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

// Each domain is read from disk once, at first use, and cached by name; later reads see the cached
// tree, not the file, until AppSynchronize rereads it. A unique_ptr keeps each Domain at one
// address, so returned references survive later insertions.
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
  // The change is both queued and applied to the cached tree, so CopyAppValue sees it at once
  // while AppSynchronize can still replay it over a fresh read of the file; none queues a removal.
  domain.pending[keyName] = value;
  Put(domain.values, keyName, value ? static_cast<plist_t>(value->Node()) : nullptr);
}

bool CFPreferencesMBS::AppSynchronize(const CFStringMBSPtr& applicationID) {
  const std::string& name = Name(applicationID, "domain");
  Domain& domain = Load(name);
  const FolderItemPtr file = DomainFile(name);
  // The file is reread so keys written by others since the first load are kept; only keys this
  // program changed override them.
  DiskDomain disk = ReadDomain(file);
  // What the file holds now, with this program's changes on top.
  domain.Apply(disk.values);
  domain.values = std::move(disk.values);
  // Nothing is written over an unreadable file; pending stays filled, so a later call can try
  // again.
  if (disk.state == FileState::Unreadable) return false;
  if (domain.pending.empty()) return true;
  if (!WriteDomain(file, domain.values)) return false;
  // Cleared only after a successful write, so a failed write is retried at the next synchronize.
  domain.pending.clear();
  return true;
}
