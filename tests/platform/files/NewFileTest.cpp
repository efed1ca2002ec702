// The owning descriptor and the new file that takes the place of a name.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <set>
#include <string>

#include "platform/files/FileDescriptor.h"
#include "platform/files/RegularFile.h"
#include "platform/runtime/RuntimeException.h"
#include "support/V4Fixture.h"

namespace {

namespace fs = std::filesystem;
using v4fixture::ReadAll;
using v4fixture::ScratchDir;
using v4fixture::WriteAll;

bool IsOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

TEST(UniqueFd, ClosesOnceWhereverItWasMoved) {
  const int raw = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(raw, 0);
  {
    UniqueFd first(raw);
    UniqueFd second(std::move(first));
    EXPECT_FALSE(first);
    EXPECT_EQ(second.Get(), raw);
    UniqueFd third;
    third = std::move(second);
    EXPECT_TRUE(IsOpen(raw));
    EXPECT_EQ(third.Close(), 0);
    EXPECT_FALSE(IsOpen(raw));
    EXPECT_EQ(third.Close(), 0);  // nothing held: nothing closed again
  }
  const int kept = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(kept, 0);
  { EXPECT_EQ(UniqueFd(kept).Release(), kept); }
  EXPECT_TRUE(IsOpen(kept));
  ::close(kept);
}

struct Case {
  const char* name;
  NewFile::Placement placement;
  NewFile::Durability durability;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class NewFileTest : public ::testing::TestWithParam<Case> {};

// Whatever stood at the name is replaced, never written through; the file has
// the mode asked (less the umask); nothing but the name is left in the folder.
TEST_P(NewFileTest, ReplacesWhatStoodAtTheName) {
  ScratchDir dir("newfile");
  WriteAll(dir / "victim", "not yours");
  fs::create_symlink(dir / "victim", dir / "name");
  const mode_t umask = ::umask(022);
  {
    NewFile file(dir / "name", 0640, GetParam().placement, GetParam().durability);
    ASSERT_EQ(::write(file.Fd(), "new", 3), 3);
    file.Commit();
  }
  ::umask(umask);
  EXPECT_EQ(ReadAll(dir / "victim"), "not yours");
  EXPECT_FALSE(fs::is_symlink(dir / "name"));
  EXPECT_EQ(ReadAll(dir / "name"), "new");
  struct stat info {};
  ASSERT_EQ(::lstat((dir / "name").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"name", "victim"}));
}

// A file never committed goes again, and a renamed one leaves the old file.
TEST_P(NewFileTest, UncommittedFileGoes) {
  ScratchDir dir("newfile-gone");
  WriteAll(dir / "name", "old");
  { NewFile file(dir / "name", 0600, GetParam().placement, GetParam().durability); }
  if (GetParam().placement == NewFile::Placement::Renamed) {
    EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"name"});
    EXPECT_EQ(ReadAll(dir / "name"), "old");
  } else {
    EXPECT_TRUE(Names(dir.Path()).empty());
  }
}

// A folder that holds something at the name cannot be replaced: an
// IOException, the folder as it was, no new file left.
TEST_P(NewFileTest, FolderAtTheNameFails) {
  ScratchDir dir("newfile-folder");
  fs::create_directories(dir / "name");
  WriteAll(dir / "name" / "inside", "kept");
  EXPECT_THROW(
      {
        NewFile file(dir / "name", 0600, GetParam().placement, GetParam().durability);
        file.Commit();
      },
      IOException);
  EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"name"});
  EXPECT_EQ(ReadAll(dir / "name" / "inside"), "kept");
}

INSTANTIATE_TEST_SUITE_P(Placements, NewFileTest,
                         ::testing::Values(Case{"Renamed", NewFile::Placement::Renamed, NewFile::Durability::None},
                                           Case{"RenamedDurable", NewFile::Placement::Renamed,
                                                NewFile::Durability::Durable},
                                           Case{"Direct", NewFile::Placement::Direct, NewFile::Durability::None}),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
