// The move to the freedesktop.org Trash.
#include "platform/files/Trash.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>

#include "support/V4Fixture.h"

namespace {

namespace fs = std::filesystem;

int32_t Move(const fs::path& item) {
  char target[80];
  return MoveObjectToTrash(item.c_str(), target, 12);
}

// The move runs in a child process so the scratch HOME is the first one GLib sees.
TEST(Trash, MoveToTrashRenamesIntoTheHomeTrash) {
  v4fixture::ScratchDir home("trashfn");
  fs::create_directories(home / "data");
  v4fixture::WriteAll(home / "note.txt", "keep me");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setenv("HOME", home.Path().c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    const int32_t moved = Move(home / "note.txt");
    const int32_t missing = Move(home / "gone.txt");
    std::_Exit(moved == 0 && missing != 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(fs::exists(home / "note.txt"));
  EXPECT_EQ(v4fixture::ReadAll(home / "data/Trash/files/note.txt"), "keep me");
  const std::string info = v4fixture::ReadAll(home / "data/Trash/info/note.txt.trashinfo");
  EXPECT_NE(info.find("[Trash Info]"), std::string::npos);
  EXPECT_NE(info.find("Path=" + (home / "note.txt").string()), std::string::npos);
}

// Gives the calling process mount points of its own. A user other than root may mount only
// inside a user namespace of its own, where it keeps its user and group ids.
bool OwnMountNamespace() {
  if (geteuid() == 0) return unshare(CLONE_NEWNS) == 0;
  const std::string uid = std::to_string(geteuid()), gid = std::to_string(getegid());
  if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
  const auto write = [](const char* file, const std::string& text) {
    std::ofstream out(file);
    out << text;
    out.flush();
    return out.good();
  };
  return write("/proc/self/setgroups", "deny") && write("/proc/self/uid_map", uid + " " + uid + " 1\n") &&
         write("/proc/self/gid_map", gid + " " + gid + " 1\n");
}

// Exit codes of a child's body besides 0 and its failures: nothing ran for want of a mount
// namespace or a mount; or the checks ran and passed up to a later mount that was refused.
constexpr int kNothingRan = 77;
constexpr int kLaterMountRefused = 78;

// Runs body in a child process and expects it to exit with 0. kNothingRan skips the test;
// kLaterMountRefused passes it and records `unchecked`, what the refused mount left unchecked.
void InChild(const std::function<int()>& body, const std::string& unchecked = "") {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) std::_Exit(body());
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == kNothingRan) GTEST_SKIP() << "needs a mount namespace";
  if (WEXITSTATUS(status) == kLaterMountRefused && !unchecked.empty()) {
    ::testing::Test::RecordProperty("unchecked", unchecked);
    std::cout << "[  NOTE    ] a mount was refused; not checked: " << unchecked << std::endl;
    return;
  }
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// In the child: mount points of its own, an overlay volume at home/vol (home holding the
// folders "data", "vol", "lower", "upper" and "work") and HOME and XDG_DATA_HOME in home;
// then the work on the volume. kNothingRan when the namespace or the mount is refused.
int OnOverlayVolume(const fs::path& home, const std::function<int(const fs::path& volume)>& work) {
  if (!OwnMountNamespace() || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return kNothingRan;
  const std::string layers = "lowerdir=" + (home / "lower").string() + ",upperdir=" + (home / "upper").string() +
                             ",workdir=" + (home / "work").string();
  if (mount("overlay", (home / "vol").c_str(), "overlay", 0, layers.c_str()) != 0) return kNothingRan;
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  return work(home / "vol");
}

// A relative XDG_DATA_HOME is ignored here as everywhere in the program: the
// item goes to the home trash under HOME, not below the working folder.
TEST(Trash, RelativeDataHomeStillMeansTheHomeTrash) {
  v4fixture::ScratchDir home("trashrel");
  fs::create_directories(home / "work");
  v4fixture::WriteAll(home / "work" / "old.db", "old");
  InChild([&] {
    setenv("HOME", home.Path().c_str(), 1);
    setenv("XDG_DATA_HOME", "rel", 1);
    if (chdir((home / "work").c_str()) != 0) return 2;
    return Move(home / "work" / "old.db") == 0 ? 0 : 1;
  });
  EXPECT_EQ(v4fixture::ReadAll(home / ".local/share/Trash/files/old.db"), "old");
  EXPECT_TRUE(fs::exists(home / ".local/share/Trash/info/old.db.trashinfo"));
  EXPECT_FALSE(fs::exists(home / "work" / "rel"));
}

// An item on another device goes to that volume's .Trash-UID, with its path
// recorded relative to the volume, and nothing is made in the home trash; a
// volume that cannot take it refuses, and nothing is copied to the home trash.
TEST(Trash, ItemOnAnotherDeviceUsesThatVolumesTrash) {
  v4fixture::ScratchDir home("trashvol");
  for (const char* folder : {"data", "vol", "lower", "upper", "work"}) fs::create_directories(home / folder);
  InChild([&] {
    return OnOverlayVolume(home.Path(), [&](const fs::path& volume) -> int {
      fs::create_directories(volume / "sub");
      v4fixture::WriteAll(volume / "sub" / "a.log", "on the volume");
      v4fixture::WriteAll(volume / "b.log", "read-only");
      if (Move(volume / "sub" / "a.log") != 0) return 10;
      const fs::path trash = volume / (".Trash-" + std::to_string(getuid()));
      if (v4fixture::ReadAll(trash / "files" / "a.log") != "on the volume") return 11;
      if (v4fixture::ReadAll(trash / "info" / "a.log.trashinfo").rfind("[Trash Info]\nPath=sub/a.log\n", 0) != 0) return 12;
      struct stat status {};
      if (stat(trash.c_str(), &status) != 0 || (status.st_mode & 0777) != 0700) return 13;
      if (fs::exists(home / "data" / "Trash")) return 17;
      fs::remove_all(trash);
      if (mount(nullptr, volume.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) return kLaterMountRefused;
      if (Move(volume / "b.log") == 0) return 14;
      if (v4fixture::ReadAll(volume / "b.log") != "read-only") return 15;
      if (fs::exists(home / "data" / "Trash")) return 16;
      return 0;
    });
  }, "a read-only volume refuses the move and nothing goes to the home trash");
}

// The volume and its top folder come from the item's real path: a folder reached
// through a link, or a bind mount of a folder of the same volume, is not a top.
TEST(Trash, VolumeTrashIsAtTheTopOfTheRealPath) {
  struct Row {
    const char* name;
    // Makes what the row needs below home and on the volume; returns the item to move.
    std::function<fs::path(const fs::path& home, const fs::path& volume)> setUp;
    fs::path top;        // the top folder whose .Trash-UID gets the item, below the volume
    std::string path;    // the record's Path=
    std::string target;  // for an item that is a link, what it names; else empty
  };
  const Row rows[] = {
      {"a folder that is a link to a folder deep on the volume",
       [](const fs::path& home, const fs::path& volume) {
         fs::create_directories(volume / "deep" / "er");
         fs::create_directory_symlink(volume / "deep" / "er", home / "prefs");
         v4fixture::WriteAll(home / "prefs" / "old.db", "old");
         return home / "prefs" / "old.db";
       },
       "", "deep/er/old.db", ""},
      {"an item that is a link itself, reached through a link",
       [](const fs::path& home, const fs::path& volume) {
         fs::create_directories(volume / "deep");
         fs::create_directory_symlink(volume / "deep", home / "prefs");
         v4fixture::WriteAll(home / "named.txt", "named");
         fs::create_symlink(home / "named.txt", volume / "deep" / "link.db");
         return home / "prefs" / "link.db";
       },
       "", "deep/link.db", "named"},
      {"a bind mount of a folder of the same volume",
       [](const fs::path&, const fs::path& volume) {
         fs::create_directories(volume / "deep" / "er");
         fs::create_directories(volume / "bound");
         const int bound = mount((volume / "deep").c_str(), (volume / "bound").c_str(), nullptr, MS_BIND, nullptr);
         if (bound != 0) return fs::path();
         v4fixture::WriteAll(volume / "bound" / "er" / "old.db", "old");
         return volume / "bound" / "er" / "old.db";
       },
       "bound", "er/old.db", ""},
  };
  const std::string trashName = ".Trash-" + std::to_string(getuid());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    v4fixture::ScratchDir home("trashreal");
    for (const char* folder : {"data", "vol", "lower", "upper", "work"}) fs::create_directories(home / folder);
    InChild([&] {
      return OnOverlayVolume(home.Path(), [&](const fs::path& volume) -> int {
        const fs::path item = row.setUp(home.Path(), volume);
        if (item.empty()) return kNothingRan;
        if (Move(item) != 0) return 10;
        const fs::path trash = volume / row.top / trashName;
        const fs::path moved = trash / "files" / item.filename();
        if (row.target.empty() ? v4fixture::ReadAll(moved) != "old" : !fs::is_symlink(moved)) return 11;
        if (!row.target.empty() && v4fixture::ReadAll(home / "named.txt") != row.target) return 12;
        const std::string info = v4fixture::ReadAll(trash / "info" / (item.filename().string() + ".trashinfo"));
        if (info.rfind("[Trash Info]\nPath=" + row.path + "\nDeletionDate=", 0) != 0) return 13;
        // No other Trash on the volume (a bound folder is seen once, at its source), and none at home.
        std::size_t trashes = 0;
        for (auto it = fs::recursive_directory_iterator(volume); it != fs::recursive_directory_iterator(); ++it) {
          if (it->path() == volume / "bound") it.disable_recursion_pending();
          trashes += it->path().filename() == trashName;
        }
        if (trashes != 1) return 14;
        if (fs::exists(home / "data" / "Trash")) return 15;
        return 0;
      });
    });
  }
}

// The home trash's volume is judged where the kernel will make it: an XDG_DATA_HOME that
// names the volume, then leaves it by ".." after a part still to be made, is not on it. The
// item goes to the volume's own Trash, and nothing is made on the way to a home trash.
TEST(Trash, HomeTrashDeviceIsWhereItsPathLeads) {
  v4fixture::ScratchDir home("trashspelled");
  for (const char* folder : {"data", "vol", "lower", "upper", "work"}) fs::create_directories(home / folder);
  InChild([&] {
    return OnOverlayVolume(home.Path(), [&](const fs::path& volume) -> int {
      setenv("XDG_DATA_HOME", (volume / "new" / ".." / ".." / "fresh").c_str(), 1);
      v4fixture::WriteAll(volume / "a.log", "on the volume");
      if (Move(volume / "a.log") != 0) return 10;
      const fs::path trash = volume / (".Trash-" + std::to_string(getuid()));
      if (v4fixture::ReadAll(trash / "files" / "a.log") != "on the volume") return 11;
      if (fs::exists(volume / "new")) return 12;
      if (fs::exists(home / "fresh")) return 13;
      return 0;
    });
  });
}

// Root moves nothing of another user's out of that user's reach: neither their file nor a
// folder of root's that holds one. Root's own file still goes.
TEST(Trash, RootMovesOnlyWhatItOwns) {
  if (geteuid() != 0) GTEST_SKIP() << "the rule is root's; this test needs to run as root";
  v4fixture::ScratchDir home("trashowner");
  fs::create_directories(home / "data");
  fs::create_directories(home / "mixed");
  v4fixture::WriteAll(home / "theirs.log", "theirs");
  v4fixture::WriteAll(home / "mixed" / "theirs.db", "theirs");
  v4fixture::WriteAll(home / "mine.log", "mine");
  constexpr uid_t kOther = 65534;
  ASSERT_EQ(lchown((home / "theirs.log").c_str(), kOther, kOther), 0);
  ASSERT_EQ(lchown((home / "mixed" / "theirs.db").c_str(), kOther, kOther), 0);
  InChild([&] {
    setenv("HOME", home.Path().c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    if (Move(home / "theirs.log") != -54) return 10;
    if (Move(home / "mixed") != -54) return 11;
    return Move(home / "mine.log") == 0 ? 0 : 12;
  });
  EXPECT_EQ(v4fixture::ReadAll(home / "theirs.log"), "theirs");
  EXPECT_EQ(v4fixture::ReadAll(home / "mixed" / "theirs.db"), "theirs");
  EXPECT_EQ(v4fixture::ReadAll(home / "data" / "Trash" / "files" / "mine.log"), "mine");
}

// A volume's top folder (a mount point) cannot go to a Trash on its own volume, nor be
// renamed: the move fails and nothing is made, neither beside the mount point nor on it.
TEST(Trash, VolumesTopFolderStaysAndNothingIsMade) {
  v4fixture::ScratchDir home("trashtop");
  for (const char* folder : {"data", "vol", "lower", "upper", "work"}) fs::create_directories(home / folder);
  InChild([&] {
    return OnOverlayVolume(home.Path(), [&](const fs::path& volume) -> int {
      v4fixture::WriteAll(volume / "Clippings Database", "old");
      if (Move(volume) == 0) return 10;
      if (v4fixture::ReadAll(volume / "Clippings Database") != "old") return 11;
      const std::string trashName = ".Trash-" + std::to_string(getuid());
      if (fs::exists(home / trashName)) return 12;
      if (fs::exists(volume / trashName)) return 13;
      if (fs::exists(home / "data" / "Trash")) return 14;
      return 0;
    });
  });
}

// A volume that a reboot empties gets no trash: the move fails, the item stays,
// and nothing is made on the volume or in the home trash.
TEST(Trash, MemoryVolumeGetsNoTrash) {
  for (const char* type : {"tmpfs", "ramfs"}) {
    SCOPED_TRACE(type);
    v4fixture::ScratchDir home(std::string("trashmem-") + type);
    fs::create_directories(home / "data");
    fs::create_directories(home / "vol");
    InChild([&]() -> int {
      if (!OwnMountNamespace() || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return kNothingRan;
      if (mount(type, (home / "vol").c_str(), type, 0, nullptr) != 0) return kNothingRan;
      setenv("HOME", home.Path().c_str(), 1);
      setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
      const fs::path volume = home / "vol";
      fs::create_directories(volume / "Kepla Clippings.clipdb");
      v4fixture::WriteAll(volume / "Kepla Clippings.clipdb" / "Clippings Database", "old");
      if (Move(volume / "Kepla Clippings.clipdb") == 0) return 10;
      if (v4fixture::ReadAll(volume / "Kepla Clippings.clipdb" / "Clippings Database") != "old") return 11;
      if (fs::exists(volume / (".Trash-" + std::to_string(getuid())))) return 12;
      if (fs::exists(home / "data" / "Trash")) return 13;
      return 0;
    });
  }
}

// Which file systems (statfs's f_type) a volume trash may go on.
TEST(Trash, VolumeKeepsTrashUnlessARebootEmptiesIt) {
  struct Row {
    const char* name;
    uint32_t type;
    bool keeps;
  };
  const Row rows[] = {
      {"tmpfs (also devtmpfs)", 0x01021994, false},
      {"ramfs", 0x858458f6, false},
      {"proc", 0x9fa0, false},
      {"sysfs", 0x62656572, false},
      {"cgroup2", 0x63677270, false},
      {"devpts", 0x1cd1, false},
      {"ext4", 0xef53, true},
      {"xfs", 0x58465342, true},
      {"btrfs", 0x9123683e, true},
      {"vfat", 0x4d44, true},
      {"fuse", 0x65735546, true},
      {"overlay", 0x794c7630, true},
  };
  for (const Row& row : rows) EXPECT_EQ(VolumeKeepsTrash(row.type), row.keeps) << row.name;
}

}  // namespace
