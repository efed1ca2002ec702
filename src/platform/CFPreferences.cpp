// Preference domains over libplist: one property-list file per domain.
#include "platform/CFPreferences.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <plist/plist++.h>
#include <system_error>

#include "platform/FolderItem.h"
#include "platform/RuntimeException.h"

namespace {

constexpr const char* kCurrentApplication = "com.tumblewick.KeplaMigrator";

enum class FileState { Missing, Unreadable, Read };

struct DiskDomain {
  FileState state = FileState::Missing;
  std::unique_ptr<PList::Dictionary> values;
};

// The domain's file; none for a name that would leave the Preferences folder.
FolderItemPtr DomainFile(const std::string& name) {
  return SpecialFolder::Preferences()->TrueChild(name + ".plist");
}

DiskDomain ReadDomain(const FolderItemPtr& file) {
  DiskDomain disk;
  disk.values = std::make_unique<PList::Dictionary>();
  if (!file) {
    disk.state = FileState::Unreadable;
    return disk;
  }
  std::error_code ec;
  const auto status = std::filesystem::status(file->Path(), ec);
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
  plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
  if (!root || plist_get_node_type(root) != PLIST_DICT) {
    if (root) plist_free(root);
    disk.state = FileState::Unreadable;
    return disk;
  }
  disk.values = std::make_unique<PList::Dictionary>(root);  // takes ownership
  return disk;
}

struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

// Writes the XML through a temporary file in the same folder and renames it
// over the domain's file, so readers see the old or the new file, never half.
bool WriteDomain(const FolderItemPtr& file, const PList::Dictionary& values) {
  if (!file) return false;
  std::error_code ec;
  const std::filesystem::path folder = file->Path().parent_path();
  std::filesystem::create_directories(folder, ec);
  if (ec) return false;
  const std::string xml = values.ToXml();
  std::string tmpl = (folder / ("." + file->Name() + ".XXXXXX")).string();
  FdCloser out{::mkstemp(tmpl.data())};
  if (out.fd < 0) return false;
  auto fail = [&] {
    ::unlink(tmpl.c_str());
    return false;
  };
  struct stat existing {};
  const mode_t mode = ::stat(file->NativePath().c_str(), &existing) == 0 ? (existing.st_mode & 07777) : 0600;
  if (::fchmod(out.fd, mode) != 0) return fail();
  size_t done = 0;
  while (done < xml.size()) {
    const ssize_t n = ::write(out.fd, xml.data() + done, xml.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail();
    done += static_cast<size_t>(n);
  }
  if (::fsync(out.fd) != 0) return fail();
  const int fd = out.fd;
  out.fd = -1;
  if (::close(fd) != 0) return fail();
  if (::rename(tmpl.c_str(), file->NativePath().c_str()) != 0) return fail();
  return true;
}

const std::string& Name(const CFStringMBSPtr& text, const char* what) {
  if (!text) throw NilObjectException(std::string("No preference ") + what + " given");
  return text->Text();
}

CFObjectMBSPtr Wrap(const PList::Node& node) {
  switch (node.GetType()) {
    case PLIST_BOOLEAN:
      return std::make_shared<CFBooleanMBS>(static_cast<const PList::Boolean&>(node).GetValue());
    case PLIST_STRING:
      return std::make_shared<CFStringMBS>(static_cast<const PList::String&>(node).GetValue());
    default:
      return std::make_shared<CFObjectMBS>(node.Clone());
  }
}

}  // namespace

// Values.

CFObjectMBS::CFObjectMBS(PList::Node* node) : node_(node) {}

std::string CFObjectMBS::TypeName() const {
  switch (node_->GetType()) {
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

CFStringMBS::CFStringMBS(const std::string& text) : CFObjectMBS(new PList::String(text)), text_(text) {}

CFBooleanMBS::CFBooleanMBS(bool value) : CFObjectMBS(new PList::Boolean(value)), value_(value) {}

CFStringMBSPtr NewCFStringMBS(const std::string& text) { return std::make_shared<CFStringMBS>(text); }

CFBooleanMBSPtr NewCFBooleanMBS(bool value) { return std::make_shared<CFBooleanMBS>(value); }

// The service.

struct CFPreferencesMBS::Domain {
  std::unique_ptr<PList::Dictionary> values;
  // Changes not yet written; none removes the key.
  std::map<std::string, std::shared_ptr<const PList::Node>> pending;

  void Apply(PList::Dictionary& target) const {
    for (const auto& [key, node] : pending) {
      if (node) {
        target.Set(key, *node);
      } else {
        target.Remove(key);
      }
    }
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
  auto found = domain.values->Find(keyName);
  if (found == domain.values->End() || !found->second) return nullptr;
  return Wrap(*found->second);
}

void CFPreferencesMBS::SetAppValue(const CFStringMBSPtr& key, const CFObjectMBSPtr& value,
                                   const CFStringMBSPtr& applicationID) {
  const std::string& keyName = Name(key, "key");
  Domain& domain = Load(Name(applicationID, "domain"));
  std::shared_ptr<const PList::Node> node;
  if (value) node.reset(value->Node().Clone());
  domain.pending[keyName] = node;
  if (node) {
    domain.values->Set(keyName, *node);
  } else {
    domain.values->Remove(keyName);
  }
}

bool CFPreferencesMBS::AppSynchronize(const CFStringMBSPtr& applicationID) {
  const std::string& name = Name(applicationID, "domain");
  Domain& domain = Load(name);
  const FolderItemPtr file = DomainFile(name);
  DiskDomain disk = ReadDomain(file);
  // What the file holds now, with this program's changes on top.
  domain.Apply(*disk.values);
  domain.values = std::move(disk.values);
  if (disk.state == FileState::Unreadable) return false;
  if (domain.pending.empty()) return true;
  if (!WriteDomain(file, *domain.values)) return false;
  domain.pending.clear();
  return true;
}
