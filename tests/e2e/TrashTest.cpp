// The real migrator and the Trash: what the offer moves from a folder it cannot list, a database
// opened from inside a Trash, one on another volume (also through a link), and root on another
// user's home.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/FakeBundle.h"
#include "support/FaultSupport.h"
#include "support/Mounts.h"

namespace {

namespace fs = std::filesystem;
using namespace faults;

const std::string kDatabaseFolder = "Kepla Clippings.clipdb";
const std::string kMoved = "[Note] The old database has been successfully moved to the Trash folder.";
const std::string kMoveFailed =
    "\n[Note] Move to Trash failed. Maybe it's locked.\n\n"
    "You can find the old database in your Preferences folder under the name \"Kepla Clippings.clipdb\"\n\n"
    "  1) Quit\n";
const std::string kOfferToTrash = "[Question] Delete old database";
const std::string kQuitAfterSuccess = "  1) Quit\nYour choice (1, Return = Quit): ";
// Proceed, OK on the success dialog, Move to Trash, Quit.
const std::vector<std::string> kMoveAnswers = {"1", "", "1", ""};

// The names in a folder, sorted; "?" when it cannot be listed.
std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  if (ec) return {"?"};
  std::sort(names.begin(), names.end());
  return names;
}

using testsupport::InSandbox;
using testsupport::MountInSandbox;

const passwd* Nobody() { return ::getpwnam("nobody"); }

void OwnTree(const fs::path& top, uid_t uid, gid_t gid) {
  ASSERT_EQ(::lchown(top.c_str(), uid, gid), 0) << top;
  for (const auto& entry : fs::recursive_directory_iterator(top)) {
    ASSERT_EQ(::lchown(entry.path().c_str(), uid, gid), 0) << entry.path();
  }
}

// ---- a folder that can be entered and written but not listed ----

// File modes do not stop root: the migrator runs as an unprivileged user who owns the home and
// a drop box (mode 0300) that also holds a file of someone else.
TEST(OldDatabaseTrash, FolderThatCannotBeListedKeepsWhatItHolds) {
  const passwd* nobody = Nobody();
  if (!nobody) GTEST_SKIP() << "no unprivileged user 'nobody' on this machine";
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the migrator as another user (root lists any folder)";
  ScratchHome home("drop-box");
  for (fs::path up = home.Root().parent_path(); up != up.parent_path(); up = up.parent_path()) {
    if ((fs::status(up).permissions() & fs::perms::others_exec) == fs::perms::none) {
      GTEST_SKIP() << up << " is closed to other users";
    }
  }
  // The build folder may be closed to other users: the program runs from a copy.
  const fs::path program = home.Root() / "kepla-migrator";
  fs::copy_file(KEPLA_MIGRATOR_PATH, program);
  ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(home.Root().c_str(), 0755), 0);

  const fs::path drop = home.Home() / "Drop box";
  fs::create_directories(drop);
  MakeSample({"--output", (drop / "Clippings Database").string(), "--sets", "2"});
  std::ofstream(drop / "Clippings Database.dat") << "companion";
  for (const fs::path& top : {home.Home(), home.Temp()}) OwnTree(top, nobody->pw_uid, nobody->pw_gid);
  std::ofstream(drop / "theirs.txt") << "another user's";  // root's
  ASSERT_EQ(::chmod(drop.c_str(), 0300), 0);

  Launch launch = MigratorLaunch(kMoveAnswers);
  launch.dropPrivileges = true;
  launch.uid = nobody->pw_uid;
  launch.gid = nobody->pw_gid;
  const Result run = RunToEnd(home, launch, {(drop / "Clippings Database").string()}, program.string());
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(Has(run.out, kMoved)) << run.out;

  // Only the database's own files went; the folder and what the program never saw stay.
  EXPECT_EQ(Names(drop), std::vector<std::string>{"theirs.txt"});
  EXPECT_EQ(ReadFile(drop / "theirs.txt"), "another user's");
  EXPECT_EQ(Names(home.Trash() / "files"), (std::vector<std::string>{"Clippings Database", "Clippings Database.dat"}));
}

// ---- a database opened from inside a Trash ----

struct InTrashCase {
  const char* name;
  std::function<fs::path(const ScratchHome&)> folder;  // where the database folder lies
  bool openFile;                                        // open its "Clippings Database", not the folder
};

void PrintTo(const InTrashCase& row, std::ostream* os) { *os << row.name; }

class OpenedFromTrash : public ::testing::TestWithParam<InTrashCase> {};

// As for a database that the program found in the Trash itself: "Quit" on the success dialog and
// no offer to move it, so the Trash keeps it under its name, with its record.
TEST_P(OpenedFromTrash, IsNotMovedAgain) {
  ScratchHome home(std::string("opened-from-trash-") + GetParam().name);
  const fs::path folder = GetParam().folder(home);
  MakeSample({"--output", (folder / "Clippings Database").string(), "--sets", "2"});
  const fs::path info = home.Trash() / "info" / (kDatabaseFolder + ".trashinfo");
  fs::create_directories(info.parent_path());
  const std::string record = "[Trash Info]\nPath=/elsewhere\nDeletionDate=2024-05-06T07:08:09\n";
  std::ofstream(info) << record;

  const fs::path opened = GetParam().openFile ? folder / "Clippings Database" : folder;
  const Result run = RunToEnd(home, MigratorLaunch(kMoveAnswers), {opened.string()});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(Has(run.out, kSuccess)) << run.out;
  EXPECT_TRUE(Has(run.out, kQuitAfterSuccess)) << run.out;
  EXPECT_FALSE(Has(run.out, kOfferToTrash)) << run.out;
  EXPECT_TRUE(fs::exists(folder / "Clippings Database"));
  EXPECT_EQ(Names(home.Trash() / "info"), std::vector<std::string>{kDatabaseFolder + ".trashinfo"});
  EXPECT_EQ(ReadFile(info), record);
}

INSTANTIATE_TEST_SUITE_P(
    Trashes, OpenedFromTrash,
    ::testing::Values(
        InTrashCase{"HomeTrash", [](const ScratchHome& home) { return home.Trash() / "files" / kDatabaseFolder; },
                    false},
        InTrashCase{"InsideATrashedFolder",
                    [](const ScratchHome& home) {
                      return home.Trash() / "files" / "Old Preferences" / kDatabaseFolder;
                    },
                    true},
        InTrashCase{"VolumeTrash",
                    [](const ScratchHome& home) {
                      return home.Root() / (".Trash-" + std::to_string(::getuid())) / "files" / kDatabaseFolder;
                    },
                    false}),
    [](const auto& row) { return std::string(row.param.name); });

// ---- another volume, opened or reached through a link ----

struct VolumeCase {
  const char* name;
  bool keepsTrash;       // an overlay, which keeps a Trash; else a tmpfs, which a reboot empties
  std::string prefs;     // the Preferences folder's link target below the volume; empty: no link,
                         // the database folder is opened on the volume's top
  std::string expected;  // the volume's contents afterwards, one path a line
  std::string record;    // the .trashinfo on the volume without its date; empty for none
};

void PrintTo(const VolumeCase& row, std::ostream* os) { *os << row.name; }

const std::string kUid = std::to_string(::getuid());

class OldDatabaseOnAnotherVolume : public ::testing::TestWithParam<VolumeCase> {};

// The volume and its top folder are judged from the database folder's real path: it goes to
// the top's .Trash-UID, never to one made where a link led; a volume that a reboot empties
// gets no Trash, and the folder stays.
TEST_P(OldDatabaseOnAnotherVolume, GoesToThatVolumesTopTrashOrStays) {
  const VolumeCase& row = GetParam();
  ScratchHome home(std::string("volume-") + row.name);
  const fs::path volume = home.Root() / "volume";
  for (const char* folder : {"volume", "lower", "upper", "work"}) fs::create_directories(home.Root() / folder);
  // Mounted in the home's own mount namespace, where the migrator runs too.
  const std::string refused =
      row.keepsTrash ? MountInSandbox(home, volume, "overlay",
                                      "lowerdir=" + (home.Root() / "lower").string() +
                                          ",upperdir=" + (home.Root() / "upper").string() +
                                          ",workdir=" + (home.Root() / "work").string())
                     : MountInSandbox(home, volume, "tmpfs", "size=8m");
  if (!refused.empty()) GTEST_SKIP() << "cannot mount a volume in the sandbox: " << refused;
  fs::path folder = volume;
  std::vector<std::string> args = {(volume / kDatabaseFolder).string()};
  if (!row.prefs.empty()) {
    folder = volume / row.prefs;
    args.clear();
    ASSERT_EQ(InSandbox(home, {"-c", "mkdir -p \"$0\"", folder.string()}).exitCode, 0);
    fs::remove_all(home.Config());
    fs::create_directory_symlink(folder, home.Config());
  }
  const Result made = InSandbox(home, {"-c", "\"$0\" --folder \"$1\" --sets 2", MAKE_V4_SAMPLE_PATH, folder.string()});
  ASSERT_EQ(made.exitCode, 0) << made.err;

  const Result run = RunToEnd(home, MigratorLaunch(kMoveAnswers), args);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(Has(run.out, kSuccess)) << run.out;
  EXPECT_TRUE(Has(run.out, row.record.empty() ? kMoveFailed : kMoved)) << run.out;

  const Result listed = InSandbox(home, {"-c", "cd \"$0\" && find . -mindepth 1 | LC_ALL=C sort", volume.string()});
  EXPECT_EQ(listed.out, row.expected) << listed.err;
  const fs::path info = volume / (".Trash-" + kUid) / "info" / (kDatabaseFolder + ".trashinfo");
  const Result record = InSandbox(home, {"-c", "grep -v '^DeletionDate=' \"$0\" 2>/dev/null", info.string()});
  EXPECT_EQ(record.out, row.record);
  EXPECT_FALSE(fs::exists(home.Trash()));
}

INSTANTIATE_TEST_SUITE_P(
    Volumes, OldDatabaseOnAnotherVolume,
    ::testing::Values(
        VolumeCase{"RebootEmptiesIt", false, "",
                   "./Kepla Clippings.clipdb\n./Kepla Clippings.clipdb/Clippings Database\n", ""},
        VolumeCase{"PreferencesLinkToARebootEmptiedVolume", false, "deep/prefs",
                   "./deep\n./deep/prefs\n./deep/prefs/Kepla Clippings.clipdb\n"
                   "./deep/prefs/Kepla Clippings.clipdb/Clippings Database\n./deep/prefs/com.tumblewick.Kepla.plist\n",
                   ""},
        VolumeCase{"PreferencesLinkDeepOnAVolume", true, "deep/er/prefs",
                   "./.Trash-" + kUid + "\n./.Trash-" + kUid + "/files\n./.Trash-" + kUid +
                       "/files/Kepla Clippings.clipdb\n./.Trash-" + kUid +
                       "/files/Kepla Clippings.clipdb/Clippings Database\n./.Trash-" + kUid + "/info\n./.Trash-" +
                       kUid + "/info/Kepla Clippings.clipdb.trashinfo\n./deep\n./deep/er\n./deep/er/prefs\n"
                       "./deep/er/prefs/com.tumblewick.Kepla.plist\n",
                   "[Trash Info]\nPath=deep/er/prefs/Kepla%20Clippings.clipdb\n"}),
    [](const auto& row) { return std::string(row.param.name); });

// A volume's top folder opened with the program, holding only the old database: it cannot be
// moved, and nothing is made for it, neither beside the mount point nor on the volume.
TEST(OldDatabaseTrash, VolumesTopFolderStaysAndNothingIsMade) {
  ScratchHome home("volume-top");
  const fs::path stick = home.Root() / "stick";
  for (const char* folder : {"stick", "lower", "upper", "work"}) fs::create_directories(home.Root() / folder);
  MakeSample({"--output", (home.Root() / "lower" / "Clippings Database").string(), "--sets", "2"});
  const std::string refused =
      MountInSandbox(home, stick, "overlay",
                     "lowerdir=" + (home.Root() / "lower").string() + ",upperdir=" + (home.Root() / "upper").string() +
                         ",workdir=" + (home.Root() / "work").string());
  if (!refused.empty()) GTEST_SKIP() << "cannot mount a volume in the sandbox: " << refused;

  const Result run = RunToEnd(home, MigratorLaunch(kMoveAnswers), {stick.string()});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(Has(run.out, kSuccess)) << run.out;
  EXPECT_TRUE(Has(run.out, "\n[Note] Move to Trash failed. Maybe it's locked.\n")) << run.out;
  const Result listed = InSandbox(home, {"-c", "cd \"$0\" && find . -mindepth 1 | LC_ALL=C sort", stick.string()});
  EXPECT_EQ(listed.out, "./Clippings Database\n") << listed.err;
  EXPECT_FALSE(fs::exists(home.Root() / (".Trash-" + kUid)));
  EXPECT_FALSE(fs::exists(home.Trash()));
}

// ---- root with another user's home ----

struct ForeignHomeCase {
  const char* name;
  std::function<void(const ScratchHome&, uid_t, gid_t)> handOver;  // gives a folder to the other user
  std::string owned;  // the folder named, below the home; empty for the home itself
};

void PrintTo(const ForeignHomeCase& row, std::ostream* os) { *os << row.name; }

class RootOnAnotherUsersHome : public ::testing::TestWithParam<ForeignHomeCase> {};

// Every path with its owner and mode: what must not change.
std::string Tree(const fs::path& top) {
  std::ostringstream out;
  for (const auto& entry : fs::recursive_directory_iterator(top)) {
    struct stat status {};
    ::lstat(entry.path().c_str(), &status);
    out << entry.path().string() << ' ' << status.st_uid << ' ' << std::oct << (status.st_mode & 07777) << std::dec
        << '\n';
  }
  return out.str();
}

// As `sudo -E` runs it: refused before any dialog, process search or signal, with nothing
// written; --help and --version still answer.
TEST_P(RootOnAnotherUsersHome, RefusesBeforeTouchingAnything) {
  const passwd* nobody = Nobody();
  if (!nobody) GTEST_SKIP() << "no unprivileged user 'nobody' on this machine";
  if (::geteuid() != 0) GTEST_SKIP() << "the refusal is root's; this test needs to run as root";
  ScratchHome home(std::string("root-on-") + GetParam().name);
  MakeSample({"--folder", home.Config().string(), "--sets", "2"});
  GetParam().handOver(home, nobody->pw_uid, nobody->pw_gid);
  const fs::path bundle = fakebundle::Install(home.Root() / "Applications", FAKE_KEPLA_PATH);
  testsupport::Process fake(home, (bundle / "Contents" / "MacOS" / "Kepla").string(), {}, testsupport::Launch());
  ASSERT_EQ(fakebundle::WaitForRecords(home.Record(), 1).size(), 1u);
  const std::string before = Tree(home.Home()) + Tree(home.Temp());

  const Result run = RunToEnd(home, MigratorLaunch(kMoveAnswers));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  const fs::path named = GetParam().owned.empty() ? home.Home() : home.Home() / GetParam().owned;
  EXPECT_EQ(run.err, "kepla-migrator: not run as root: \"" + named.string() +
                         "\" belongs to nobody, and what root writes there would stay root's. Run kepla-migrator as "
                         "nobody instead (without sudo).\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // room for a wrong signal to show
  EXPECT_EQ(fakebundle::Records(home.Record()).size(), 1u);
  EXPECT_EQ(Tree(home.Home()) + Tree(home.Temp()), before);

  const Result help = RunToEnd(home, MigratorLaunch({}), {"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.out.rfind("Usage: kepla-migrator", 0), 0u) << help.out;
  const Result version = RunToEnd(home, MigratorLaunch({}), {"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out.rfind("Kepla Migrator ", 0), 0u) << version.out;
}

// A relative HOME is used against the working folder: from another user's folder it is that
// user's folder root would write into. The refusal names it in the visible form.
TEST(RootOnAnotherUsersFolder, RelativeHomeIsJudgedFromTheWorkingFolder) {
  const passwd* nobody = Nobody();
  if (!nobody) GTEST_SKIP() << "no unprivileged user 'nobody' on this machine";
  if (::geteuid() != 0) GTEST_SKIP() << "the refusal is root's; this test needs to run as root";
  ScratchHome home("root-relative-home");
  const fs::path work = home.Root() / "work \x1b]0;owned\x07\xc2\x9b";
  fs::create_directories(work);
  OwnTree(work, nobody->pw_uid, nobody->pw_gid);
  const std::string before = Tree(work) + Tree(home.Temp());

  const Result run =
      testsupport::Process(home, "/bin/sh",
                           {"-c", "cd \"$0\" && unset XDG_CONFIG_HOME XDG_DATA_HOME && HOME=relhome exec \"$1\" \"$2\"",
                            work.string(), KEPLA_MIGRATOR_PATH, "--dialogs=terminal"},
                           [] {
                             testsupport::Launch launch;
                             launch.answers = kMoveAnswers;
                             return launch;
                           }())
          .Finish(60);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "kepla-migrator: not run as root: \"" + home.Root().string() +
                         "/work ^[]0;owned^G\\u{9B}\" belongs to nobody, and what root writes there would stay "
                         "root's. Run kepla-migrator as nobody instead (without sudo).\n");
  EXPECT_EQ(Tree(work) + Tree(home.Temp()), before);
}

// Each folder is judged where the kernel leads its path, not where its spelling seems to
// stop: ".." after a part still to be made, a link, in HOME, the XDG variables or TMPDIR.
// The other folders are root's own; the refusal names the other user's real folder.
TEST(RootOnAnotherUsersFolder, JudgedWhereTheKernelLeads) {
  const passwd* nobody = Nobody();
  if (!nobody) GTEST_SKIP() << "no unprivileged user 'nobody' on this machine";
  if (::geteuid() != 0) GTEST_SKIP() << "the refusal is root's; this test needs to run as root";
  struct Row {
    const char* name;
    std::string variable;  // NAME=value, the value relative to the scratch root
    std::string named;     // the folder the refusal names, relative to the scratch root
  };
  const Row rows[] = {
      {"HOME with \"..\" after a missing part", "HOME=own/new/../../home", "home"},
      {"HOME a link into the other's home", "HOME=own/link", "home"},
      {"XDG_CONFIG_HOME with \"..\" after a missing part", "XDG_CONFIG_HOME=own/new/deeper/../../../home/.config",
       "home/.config"},
      {"XDG_DATA_HOME through a link", "XDG_DATA_HOME=own/link/.local/share", "home/.local/share"},
      {"TMPDIR in the other's folder", "TMPDIR=tmp", "tmp"},
      {"TMPDIR with \"..\" after a missing part", "TMPDIR=own/new/../../tmp/work", "tmp"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ScratchHome home("root-resolved");
    const fs::path root = fs::canonical(home.Root());
    MakeSample({"--folder", home.Config().string(), "--sets", "2"});
    OwnTree(home.Home(), nobody->pw_uid, nobody->pw_gid);
    OwnTree(home.Temp(), nobody->pw_uid, nobody->pw_gid);
    fs::create_directories(root / "own" / "home" / ".config");
    fs::create_directories(root / "own" / "tmp");
    fs::create_directory_symlink(root / "home", root / "own" / "link");
    const std::string before = Tree(home.Home()) + Tree(home.Temp()) + Tree(root / "own");

    // A HOME of the row's leaves the XDG folders to follow it; the row's variable comes last and wins.
    std::vector<std::string> args;
    if (row.variable.rfind("HOME=", 0) == 0) args = {"-u", "XDG_CONFIG_HOME", "-u", "XDG_DATA_HOME"};
    args.insert(args.end(), {"HOME=" + (root / "own" / "home").string(), "TMPDIR=" + (root / "own" / "tmp").string()});
    if (row.variable.rfind("HOME=", 0) != 0) {
      args.insert(args.end(), {"XDG_CONFIG_HOME=" + (root / "own" / "home" / ".config").string(),
                               "XDG_DATA_HOME=" + (root / "own" / "home" / ".local" / "share").string()});
    }
    const size_t eq = row.variable.find('=');
    args.push_back(row.variable.substr(0, eq + 1) + (root / row.variable.substr(eq + 1)).string());
    args.insert(args.end(), {KEPLA_MIGRATOR_PATH, "--dialogs=terminal"});
    Launch launch;
    launch.answers = kMoveAnswers;
    const Result run = testsupport::Process(home, "/usr/bin/env", args, launch).Finish(60);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "kepla-migrator: not run as root: \"" + (root / row.named).string() +
                           "\" belongs to nobody, and what root writes there would stay root's. Run kepla-migrator as "
                           "nobody instead (without sudo).\n");
    EXPECT_EQ(Tree(home.Home()) + Tree(home.Temp()) + Tree(root / "own"), before);
  }
}

// Run by root from another user's build folder: the user's warning log beside the program
// stays theirs, where it was; root's own log there still goes to root's Trash.
TEST(RootOnAnotherUsersFolder, WarningLogOfTheBuildsOwnerStays) {
  const passwd* nobody = Nobody();
  if (!nobody) GTEST_SKIP() << "no unprivileged user 'nobody' on this machine";
  if (::geteuid() != 0) GTEST_SKIP() << "the rule is root's; this test needs to run as root";
  ScratchHome home("root-foreign-build");
  MakeSample({"--folder", home.Config().string(), "--sets", "2"});
  const fs::path build = home.Root() / "build";
  fs::create_directories(build);
  fs::copy_file(KEPLA_MIGRATOR_PATH, build / "kepla-migrator");
  std::ofstream(build / "Warnings_1.log") << "theirs";
  OwnTree(build, nobody->pw_uid, nobody->pw_gid);
  std::ofstream(build / "Warnings_2.log") << "root's";

  const Result run = RunToEnd(home, MigratorLaunch(kMoveAnswers), {}, (build / "kepla-migrator").string());
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(Has(run.out, kMoved)) << run.out;
  EXPECT_EQ(ReadFile(build / "Warnings_1.log"), "theirs");
  EXPECT_FALSE(fs::exists(build / "Warnings_2.log"));
  EXPECT_EQ(Names(home.Trash() / "files"), (std::vector<std::string>{kDatabaseFolder, "Warnings_2.log"}));
}

INSTANTIATE_TEST_SUITE_P(
    Folders, RootOnAnotherUsersHome,
    ::testing::Values(
        ForeignHomeCase{"Home",
                        [](const ScratchHome& home, uid_t uid, gid_t gid) { OwnTree(home.Home(), uid, gid); }, ""},
        ForeignHomeCase{"PreferencesFolder",
                        [](const ScratchHome& home, uid_t uid, gid_t gid) { OwnTree(home.Config(), uid, gid); },
                        ".config"},
        // XDG_DATA_HOME is still to be made, inside a folder of the other user.
        ForeignHomeCase{"MissingDataFolder",
                        [](const ScratchHome& home, uid_t uid, gid_t gid) {
                          fs::remove_all(home.Data());
                          OwnTree(home.Data().parent_path(), uid, gid);
                        },
                        ".local"}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
