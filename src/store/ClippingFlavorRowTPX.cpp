// Flavor rows: queued column updates, Base64 columns and side files.
#include "store/ClippingFlavorRowTPX.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/Application.h"
#include "platform/Codec.h"
#include "platform/Log.h"
#include "platform/RuntimeException.h"
#include "store/ClippingDBManagerTPX.h"
#include "store/RowSupport.h"

namespace ClippingDBManagerTPX {

namespace {

constexpr const char* kTable = "clippingFlavorTable";

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int Get() const { return fd_; }
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Creates or replaces the file with exactly these bytes; IOException on failure.
void WriteWholeFile(const FolderItemPtr& file, const std::string& bytes) {
  FileDescriptor fd(::open(file->NativePath().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (fd.Get() < 0) ThrowErrno("open", errno);
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd.Get(), bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowErrno("write", errno);
    }
    written += static_cast<size_t>(n);
  }
  if (::close(fd.Release()) != 0) ThrowErrno("close", errno);
}

std::string ReadWholeFile(const FolderItemPtr& file) {
  FileDescriptor fd(::open(file->NativePath().c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.Get() < 0) ThrowErrno("open", errno);
  struct stat info {};
  if (::fstat(fd.Get(), &info) != 0) ThrowErrno("stat", errno);
  // The length is a 32-bit count.
  std::string bytes(static_cast<size_t>(static_cast<uint32_t>(info.st_size)), '\0');
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd.Get(), bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowErrno("read", errno);
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  bytes.resize(done);
  return bytes;
}

TextEncodingPtr ResolveEncoding(const std::string& name) {
  if (name.empty()) return nullptr;
  if (TextEncodingPtr encoding = Encodings::GetFromInternetName(name)) return encoding;
  const std::string decoded = DecodeBase64(name);
  if (TextEncodingPtr encoding = Encodings::GetFromInternetName(decoded)) return encoding;
  if (decoded == "US-ASCII" || name == "US-ASCII") return Encodings::ASCII();
  return nullptr;
}

Variant EncodingValue(const TextEncodingPtr& encoding) {
  return encoding ? Variant(String(encoding->InternetName())) : Variant();
}

}  // namespace

ClippingFlavorRowTPX::ClippingFlavorRowTPX(const RecordSetPtr& record) {
  detail::ReadRecord("ClippingFlavorRowTPX", record, [&] { Read(record); });
  Queue.clear();
  QueueFieldUpdates = Dictionary();
}

void ClippingFlavorRowTPX::Read(const RecordSetPtr& record) {
  mID = detail::RequiredID(record, kTable);
  mClippingTablePointer = detail::RequiredField(record, "clippingTablePointer")->IntegerValue();
  mType = detail::RequiredField(record, "type")->IntegerValue();
  mUTI = detail::RequiredField(record, "uti")->StringValue();
  mEncoding = ResolveEncoding(detail::RequiredField(record, "the_data_encoding")->StringValue().Bytes());
  mData = String(DecodeBase64(detail::RequiredField(record, "the_data_b64")->StringValue().Bytes()), mEncoding);
  mMD5digest = String(DecodeBase64(detail::RequiredField(record, "the_data_MD5")->StringValue().Bytes()));
  mDataFileType = detail::RequiredField(record, "the_data_filetype")->IntegerValue();
  const std::string fileName = detail::RequiredField(record, "the_data_filename")->StringValue().Bytes();
  if (!fileName.empty()) {
    // A name that would leave the bundle folder gives no child: the row is
    // then reported as incomplete.
    mDataFile = KeplaClippingsBundle(true)->Child(fileName);
    if (!mDataFile) throw NilObjectException();
  }
  mFlags = detail::RequiredField(record, "flags")->IntegerValue();
}

void ClippingFlavorRowTPX::ChangeField(const std::string& column, const Variant& newValue, const Variant& heldValue,
                                       bool base64) {
  detail::QueueChange(QueueFieldUpdates, column, newValue, heldValue, base64);
}

bool ClippingFlavorRowTPX::Modified() const { return !Queue.empty() || QueueFieldUpdates.Count() > 0; }

int32_t ClippingFlavorRowTPX::ID() const { return mID; }

void ClippingFlavorRowTPX::Save() {
  if (!Modified()) return;
  detail::SaveQueued(kTable, Queue, QueueFieldUpdates, mID, true);
}

void ClippingFlavorRowTPX::Delete() {
  BeginTransaction();
  SQLExecute("DELETE FROM clippingFlavorTable WHERE ID = " + std::to_string(mID));
  gWantsVacuum = true;
  CommitTransaction(false);
  if (mDataFile) {
    mDataFile->Delete();
    if (mDataFile->Exists()) System::DebugLog("Can't delete file at " + mDataFile->NativePath());
    mDataFile.reset();
  }
}

ClippingFlavorRowTPXPtr ClippingFlavorRowTPX::Create(int32_t clippingID) {
  const int32_t id = detail::NextID(kTable);
  BeginTransaction();
  SQLExecute("INSERT INTO clippingFlavorTable (ID) VALUES (" + std::to_string(id) + ")");
  CommitTransaction(false);
  ClippingFlavorRowTPXPtr row = FindForUID(id);
  if (!row) throw NilObjectException();
  row->ClippingTablePointer(clippingID);
  row->Save();
  return row;
}

ClippingFlavorRowTPXPtr ClippingFlavorRowTPX::FindForUID(int32_t id) {
  RecordSetPtr rs = SQLSelect("SELECT * FROM clippingFlavorTable WHERE ID = " + std::to_string(id));
  if (!rs || rs->RecordCount() == 0) return nullptr;
  return std::make_shared<ClippingFlavorRowTPX>(rs);
}

std::vector<ClippingFlavorRowTPXPtr> ClippingFlavorRowTPX::FindEntriesForParentUID(int32_t clippingID) {
  std::vector<ClippingFlavorRowTPXPtr> rows;
  RecordSetPtr rs =
      SQLSelect("SELECT * FROM clippingFlavorTable WHERE clippingTablePointer = " + std::to_string(clippingID));
  if (!rs) return rows;
  while (!rs->IsEOF()) {
    rows.push_back(std::make_shared<ClippingFlavorRowTPX>(rs));
    rs->MoveNext();
    Application::YieldToNextThread();
  }
  return rows;
}

String ClippingFlavorRowTPX::Data() const {
  if (!mDataFile) return mData;
  try {
    return String(ReadWholeFile(mDataFile), mEncoding);
  } catch (const IOException& e) {
    System::DebugLog("Can't read file at " + mDataFile->NativePath() + " (" + e.Message + ")");
    return String();
  }
}

void ClippingFlavorRowTPX::Data(const String& value) {
  const TextEncodingPtr enc = value.Encoding();
  if (value.LenB() <= kInlineLimit) {
    if (mDataFile) {
      // The old side file stays on disk; the row just stops naming it.
      QueueFieldUpdates.SetValue("the_data_filename", String(""));
      mDataFile.reset();
    }
    ChangeField("the_data_b64", value, mData, true);
    mData = value;
  } else {
    if (!mDataFile) {
      const std::string name = std::to_string(mID);
      ChangeField("the_data_filename", String(name), String(""), false);
      mDataFile = KeplaClippingsBundle(true)->Child(name);
      if (!mDataFile) throw NilObjectException();
    }
    try {
      const bool isNew = !mDataFile->Exists();
      WriteWholeFile(mDataFile, value.Bytes());
      if (isNew) NoteUncommittedSideFile(mDataFile);
    } catch (const IOException& e) {
      // Going on would store a row naming a missing or partial file.
      const std::string message = "Can't write file at " + mDataFile->NativePath() + " (" + e.Message + ")";
      System::DebugLog(message);
      throw IOException(message, e.ErrorNumber);
    }
    ChangeField("the_data_b64", String(""), mData, true);
    mData = String();
  }
  ChangeField("the_data_filetype", Variant(int32_t{0}), Variant(mDataFileType), false);
  mDataFileType = 0;

  if (!enc) {
    ChangeField("the_data_encoding", Variant(), EncodingValue(mEncoding), false);
  } else {
    ChangeField("the_data_encoding", String(enc->InternetName()), EncodingValue(mEncoding), false);
  }
  mEncoding = enc;

  const String digest(MD5(value.Bytes()));
  ChangeField("the_data_MD5", digest, mMD5digest, true);
  mMD5digest = digest;
}

void ClippingFlavorRowTPX::ScrapType(int32_t value) {
  ChangeField("type", Variant(value), Variant(mType), false);
  mType = value;
}

void ClippingFlavorRowTPX::ClippingTablePointer(int32_t value) {
  ChangeField("clippingTablePointer", Variant(value), Variant(mClippingTablePointer), false);
  mClippingTablePointer = value;
}

void ClippingFlavorRowTPX::UTI(const String& value) {
  ChangeField("uti", value, mUTI, false);
  mUTI = value;
}

void ClippingFlavorRowTPX::IsSystemTranslated(bool value) {
  const int32_t flags = value ? (mFlags | 1) : (mFlags & ~1);
  ChangeField("flags", Variant(flags), Variant(mFlags), false);
  mFlags = flags;
}

}  // namespace ClippingDBManagerTPX
