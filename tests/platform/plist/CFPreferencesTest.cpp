// Preference domains as property-list files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/stat.h>

#include "platform/plist/CFPreferences.h"
#include "platform/runtime/RuntimeException.h"
#include "support/DeepPlist.h"
#include "support/ScopedEnv.h"
#include "support/V4Fixture.h"

namespace {

namespace fs = std::filesystem;
using v4fixture::ReadAll;
using v4fixture::WriteAll;

const char kOtherKeys[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n<dict>\n"
    "\t<key>Window Frame</key>\n\t<string>10 20 300 400</string>\n"
    "\t<key>Launch Count</key>\n\t<integer>42</integer>\n"
    "\t<key>Hot Keys</key>\n\t<array>\n\t\t<string>cmd-shift-v</string>\n\t\t<true/>\n\t</array>\n"
    "\t<key>Nested</key>\n\t<dict>\n\t\t<key>inner</key>\n\t\t<real>1.5</real>\n\t</dict>\n"
    "\t<key>Blob</key>\n\t<data>AAECAw==</data>\n"
    "\t<key>Did import v4 db</key>\n\t<false/>\n"
    "</dict>\n</plist>\n";

std::string Shell(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// What plistutil makes of a file, as XML (through the binary form, so XML
// input is re-rendered rather than echoed).
std::string AsXmlByPlistutil(const fs::path& file) {
  return Shell("plistutil -i '" + file.string() + "' -f bin -o - 2>/dev/null | plistutil -f xml -o - 2>/dev/null");
}

class CFPreferencesTest : public ::testing::Test {
 protected:
  void SetUp() override { env_.Set("XDG_CONFIG_HOME", (dir_ / "config").string()); }

  fs::path DomainFile(const std::string& domain) const { return dir_ / "config" / (domain + ".plist"); }
  bool ReadBool(CFPreferencesMBS& prefs, const std::string& key, const std::string& domain) {
    auto value = std::dynamic_pointer_cast<CFBooleanMBS>(prefs.CopyAppValue(NewCFStringMBS(key), NewCFStringMBS(domain)));
    if (!value) throw std::runtime_error("no Boolean for " + key);
    return value->Value();
  }

  v4fixture::ScratchDir dir_{"cfprefs"};
  testsupport::ScopedEnv env_;
};

TEST_F(CFPreferencesTest, WritesXmlThatOthersCanRead) {
  CFPreferencesMBS prefs;
  EXPECT_EQ(prefs.kCFPreferencesCurrentApplication()->Text(), "com.tumblewick.KeplaMigrator");
  auto domain = NewCFStringMBS("com.tumblewick.Kepla");
  // The Preferences folder does not exist yet.
  prefs.SetAppValue(NewCFStringMBS("Did import v4 db"), NewCFBooleanMBS(true), domain);
  ASSERT_TRUE(prefs.AppSynchronize(domain));

  const std::string written = ReadAll(DomainFile("com.tumblewick.Kepla"));
  EXPECT_EQ(written.rfind("<?xml", 0), 0u) << written;
  EXPECT_NE(written.find("<key>Did import v4 db</key>"), std::string::npos);
  const std::string seen = AsXmlByPlistutil(DomainFile("com.tumblewick.Kepla"));
  EXPECT_NE(seen.find("<key>Did import v4 db</key>\n\t<true/>"), std::string::npos) << seen;
  // The write went through a temporary file that is gone.
  int entries = 0;
  for (const auto& entry : fs::directory_iterator(dir_ / "config")) entries += entry.is_regular_file();
  EXPECT_EQ(entries, 1);

  // A new service reads the file afresh.
  CFPreferencesMBS other;
  EXPECT_TRUE(ReadBool(other, "Did import v4 db", "com.tumblewick.Kepla"));
  EXPECT_EQ(other.CopyAppValue(NewCFStringMBS("Missing"), domain), nullptr);
}

// The same other keys stored in XML or in binary form survive a write.
class KeepsOtherKeys : public CFPreferencesTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(KeepsOtherKeys, InEitherForm) {
  fs::create_directories(dir_ / "config");
  const fs::path xml = dir_ / "other.xml";
  WriteAll(xml, kOtherKeys);
  const fs::path file = DomainFile("com.tumblewick.Kepla");
  if (std::string(GetParam()) == "binary") {
    Shell("plistutil -i '" + xml.string() + "' -o '" + file.string() + "' -f bin");
    ASSERT_EQ(ReadAll(file).rfind("bplist00", 0), 0u);
  } else {
    WriteAll(file, kOtherKeys);
  }

  CFPreferencesMBS prefs;
  auto domain = NewCFStringMBS("com.tumblewick.Kepla");
  EXPECT_FALSE(ReadBool(prefs, "Did import v4 db", "com.tumblewick.Kepla"));
  auto count = prefs.CopyAppValue(NewCFStringMBS("Launch Count"), domain);
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(count->TypeName(), "integer");
  auto frame = std::dynamic_pointer_cast<CFStringMBS>(prefs.CopyAppValue(NewCFStringMBS("Window Frame"), domain));
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->Text(), "10 20 300 400");

  prefs.SetAppValue(NewCFStringMBS("Did import v4 db"), NewCFBooleanMBS(true), domain);
  ASSERT_TRUE(prefs.AppSynchronize(domain));
  // Everything but the one value is as it was.
  std::string expected = AsXmlByPlistutil(xml);
  const std::string oldValue = "<key>Did import v4 db</key>\n\t<false/>";
  ASSERT_NE(expected.find(oldValue), std::string::npos) << expected;
  expected.replace(expected.find(oldValue), oldValue.size(), "<key>Did import v4 db</key>\n\t<true/>");
  EXPECT_EQ(AsXmlByPlistutil(file), expected);
}

INSTANTIATE_TEST_SUITE_P(CFPreferences, KeepsOtherKeys, ::testing::Values("xml", "binary"));

TEST_F(CFPreferencesTest, SynchronizeReloadsAndRemovesWithNone) {
  CFPreferencesMBS prefs;
  auto domain = NewCFStringMBS("d");
  auto key = NewCFStringMBS("k");
  // Nothing pending and no file: nothing to write, nothing created.
  EXPECT_TRUE(prefs.AppSynchronize(domain));
  EXPECT_FALSE(fs::exists(DomainFile("d")));
  EXPECT_EQ(prefs.CopyAppValue(key, domain), nullptr);

  // Another writer's value shows after a synchronization, not before.
  fs::create_directories(dir_ / "config");
  WriteAll(DomainFile("d"), "<plist version=\"1.0\"><dict><key>k</key><true/><key>x</key><string>y</string></dict></plist>");
  EXPECT_EQ(prefs.CopyAppValue(key, domain), nullptr);
  ASSERT_TRUE(prefs.AppSynchronize(domain));
  EXPECT_TRUE(ReadBool(prefs, "k", "d"));

  prefs.SetAppValue(key, nullptr, domain);
  EXPECT_EQ(prefs.CopyAppValue(key, domain), nullptr);
  ASSERT_TRUE(prefs.AppSynchronize(domain));
  const std::string left = AsXmlByPlistutil(DomainFile("d"));
  EXPECT_EQ(left.find("<key>k</key>"), std::string::npos) << left;
  EXPECT_NE(left.find("<key>x</key>"), std::string::npos) << left;
}

TEST_F(CFPreferencesTest, AnUnreadableFileReadsEmptyAndIsNeverOverwritten) {
  fs::create_directories(dir_ / "config");
  const std::string garbage = "this is not a property list \x01\x02";
  WriteAll(DomainFile("d"), garbage);
  CFPreferencesMBS prefs;
  auto domain = NewCFStringMBS("d");
  EXPECT_EQ(prefs.CopyAppValue(NewCFStringMBS("k"), domain), nullptr);
  prefs.SetAppValue(NewCFStringMBS("k"), NewCFBooleanMBS(true), domain);
  EXPECT_FALSE(prefs.AppSynchronize(domain));
  EXPECT_EQ(ReadAll(DomainFile("d")), garbage);
  // The change stays pending and visible.
  EXPECT_TRUE(ReadBool(prefs, "k", "d"));

  // A root that is not a dictionary is just as unreadable.
  WriteAll(DomainFile("e"), "<plist version=\"1.0\"><array><true/></array></plist>");
  EXPECT_FALSE(prefs.AppSynchronize(NewCFStringMBS("e")));
  // An empty file holds no keys and may be written.
  WriteAll(DomainFile("f"), "");
  prefs.SetAppValue(NewCFStringMBS("k"), NewCFBooleanMBS(false), NewCFStringMBS("f"));
  EXPECT_TRUE(prefs.AppSynchronize(NewCFStringMBS("f")));
  EXPECT_NE(ReadAll(DomainFile("f")).find("<false/>"), std::string::npos);
}

TEST_F(CFPreferencesTest, FailuresReportFalseOrRaise) {
  // The Preferences folder cannot be made: a file stands in its way.
  WriteAll(dir_ / "config", "a file");
  CFPreferencesMBS prefs;
  auto domain = NewCFStringMBS("d");
  prefs.SetAppValue(NewCFStringMBS("k"), NewCFBooleanMBS(true), domain);
  EXPECT_FALSE(prefs.AppSynchronize(domain));
  fs::remove(dir_ / "config");
  EXPECT_TRUE(prefs.AppSynchronize(domain));
  EXPECT_TRUE(ReadBool(prefs, "k", "d"));

  // A domain name that would leave the folder names no file.
  auto escaping = NewCFStringMBS("../escape");
  prefs.SetAppValue(NewCFStringMBS("k"), NewCFBooleanMBS(true), escaping);
  EXPECT_FALSE(prefs.AppSynchronize(escaping));
  EXPECT_FALSE(fs::exists(dir_ / "escape.plist"));

  EXPECT_THROW(prefs.CopyAppValue(nullptr, domain), NilObjectException);
  EXPECT_THROW(prefs.CopyAppValue(NewCFStringMBS("k"), nullptr), NilObjectException);
  EXPECT_THROW(prefs.SetAppValue(nullptr, NewCFBooleanMBS(true), domain), NilObjectException);
  EXPECT_THROW(prefs.AppSynchronize(nullptr), NilObjectException);
}

}  // namespace

namespace {

// Whether python3's strict reader takes the file and finds the key's value, as "True" or "False".
std::string PythonReads(const fs::path& file, const std::string& key) {
  return Shell("python3 -c 'import plistlib,sys; print(plistlib.load(open(sys.argv[1], \"rb\"))[sys.argv[2]])' '" +
               file.string() + "' '" + key + "' 2>&1");
}

TEST_F(CFPreferencesTest, WritesBackInTheFormReadSoStrictReadersStillReadIt) {
  fs::create_directories(dir_ / "config");
  // A binary file with a string holding U+0001, which XML 1.0 cannot carry.
  const fs::path binary = DomainFile("binary");
  Shell("python3 -c 'import plistlib,sys; plistlib.dump({\"Title\": \"a\\x01b\", \"Did import v4 db\": False}, "
        "open(sys.argv[1], \"wb\"), fmt=plistlib.FMT_BINARY)' '" + binary.string() + "'");
  ASSERT_EQ(ReadAll(binary).rfind("bplist00", 0), 0u);

  CFPreferencesMBS prefs;
  for (const char* domain : {"binary", "new"}) {
    prefs.SetAppValue(NewCFStringMBS("Did import v4 db"), NewCFBooleanMBS(true), NewCFStringMBS(domain));
    ASSERT_TRUE(prefs.AppSynchronize(NewCFStringMBS(domain))) << domain;
  }
  EXPECT_EQ(ReadAll(binary).rfind("bplist00", 0), 0u);
  EXPECT_EQ(PythonReads(binary, "Did import v4 db"), "True\n");
  EXPECT_EQ(PythonReads(binary, "Title"), "a\x01" "b\n");
  EXPECT_EQ(ReadAll(DomainFile("new")).rfind("<?xml", 0), 0u);
  EXPECT_EQ(PythonReads(DomainFile("new"), "Did import v4 db"), "True\n");
}

// What libplist would crash on or a read would hang on reads as unreadable:
// no values, never written.
TEST_F(CFPreferencesTest, DeepListsAndNonRegularFilesAreUnreadable) {
  fs::create_directories(dir_ / "config");
  WriteAll(DomainFile("deep-xml"), deepplist::Xml(40000));
  WriteAll(DomainFile("deep-binary"), deepplist::Binary(40000));
  ASSERT_EQ(::mkfifo(DomainFile("fifo").c_str(), 0600), 0);
  CFPreferencesMBS prefs;
  for (const char* domain : {"deep-xml", "deep-binary", "fifo"}) {
    const std::string before = fs::is_fifo(DomainFile(domain)) ? "" : ReadAll(DomainFile(domain));
    auto id = NewCFStringMBS(domain);
    EXPECT_EQ(prefs.CopyAppValue(NewCFStringMBS("Did import v4 db"), id), nullptr) << domain;
    prefs.SetAppValue(NewCFStringMBS("Did import v4 db"), NewCFBooleanMBS(true), id);
    EXPECT_FALSE(prefs.AppSynchronize(id)) << domain;
    if (before.empty()) {
      EXPECT_TRUE(fs::is_fifo(DomainFile(domain)));
    } else {
      EXPECT_EQ(ReadAll(DomainFile(domain)), before) << domain;
    }
  }
  // Just inside the bound is an ordinary file.
  WriteAll(DomainFile("bound"), deepplist::Xml(512));
  EXPECT_NE(prefs.CopyAppValue(NewCFStringMBS("Did import v4 db"), NewCFStringMBS("bound")), nullptr);
}

// A domain file that is a link (dotfiles kept elsewhere) is read through the
// link and written at its target; the link stays.
TEST_F(CFPreferencesTest, ALinkedDomainFileStaysALink) {
  fs::create_directories(dir_ / "config");
  fs::create_directories(dir_ / "dotfiles");
  WriteAll(dir_ / "dotfiles" / "d.plist", kOtherKeys);
  fs::create_symlink(dir_ / "dotfiles" / "d.plist", DomainFile("d"));
  CFPreferencesMBS prefs;
  EXPECT_FALSE(ReadBool(prefs, "Did import v4 db", "d"));
  prefs.SetAppValue(NewCFStringMBS("Did import v4 db"), NewCFBooleanMBS(true), NewCFStringMBS("d"));
  ASSERT_TRUE(prefs.AppSynchronize(NewCFStringMBS("d")));
  EXPECT_TRUE(fs::is_symlink(DomainFile("d")));
  EXPECT_NE(AsXmlByPlistutil(dir_ / "dotfiles" / "d.plist").find("<key>Did import v4 db</key>\n\t<true/>"),
            std::string::npos);
  EXPECT_NE(AsXmlByPlistutil(dir_ / "dotfiles" / "d.plist").find("<key>Window Frame</key>"), std::string::npos);
}

}  // namespace
