// The guarded property-list reader: the nesting check over raw bytes, and
// which files it reads at all.
#include <gtest/gtest.h>
#include <plist/plist.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/plist/PropertyList.h"
#include "support/DeepPlist.h"
#include "support/V4Fixture.h"

namespace {

namespace fs = std::filesystem;
using PropertyList::kMaxDepth;

struct NestingCase {
  const char* name;
  std::string bytes;
  bool within;
  // Whether libplist may be handed the bytes in the test (a shared binary
  // list would expand past memory).
  bool parse = true;
};

void PrintTo(const NestingCase& c, std::ostream* os) { *os << c.name; }

std::string Repeat(const std::string& part, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += part;
  return out;
}

std::string InDict(const std::string& body) {
  return "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>k</key>" + body + "</dict></plist>";
}

class Nesting : public ::testing::TestWithParam<NestingCase> {};

TEST_P(Nesting, DecidesBeforeTheParserSeesTheBytes) {
  const NestingCase& c = GetParam();
  EXPECT_EQ(PropertyList::NestingWithin(c.bytes), c.within);
  if (!c.parse) return;
  // Parse refuses what is too deep, and reads what is not.
  EXPECT_EQ(PropertyList::Parse(c.bytes) != nullptr, c.within);
}

// A binary list whose one array refers to itself.
std::string SelfReferring() {
  std::string bytes = deepplist::Binary(3);
  // Object 4 is the first array: point its reference at itself.
  const size_t at = bytes.find(std::string("\xA1\0\0\0\x05", 5));
  bytes[at + 4] = 4;
  return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    PropertyList, Nesting,
    ::testing::Values(
        NestingCase{"XmlAtTheBound", deepplist::Xml(kMaxDepth), true},
        NestingCase{"XmlOneDeeper", deepplist::Xml(kMaxDepth + 1), false},
        NestingCase{"XmlFortyThousandDeep", deepplist::Xml(40000), false},
        NestingCase{"XmlManyEmptyContainers", InDict("<array>" + Repeat("<array/><dict/><array></array>", 5000) + "</array>"),
                    true},
        // Closing tags the parser skips must not hide opening ones.
        NestingCase{"XmlClosersInComments", InDict(Repeat("<array><!-- </array> -->", 600) + Repeat("</array>", 600)),
                    false},
        NestingCase{"XmlClosersInCData",
                    InDict(Repeat("<array><string><![CDATA[</array>]]></string>", 600) + Repeat("</array>", 600)),
                    false},
        NestingCase{"BinaryAtTheBound", deepplist::Binary(kMaxDepth), true},
        NestingCase{"BinaryOneDeeper", deepplist::Binary(kMaxDepth + 1), false},
        NestingCase{"BinaryFortyThousandDeep", deepplist::Binary(40000), false},
        NestingCase{"BinaryReferenceLoop", SelfReferring(), false},
        // 60 levels that each refer twice to the next: small and shallow, but 2^60 nodes once parsed.
        NestingCase{"BinarySharedObjectsExpandWithoutEnd", deepplist::Binary(60, 2), false, false},
        NestingCase{"BinarySharedObjectsFewNodes", deepplist::Binary(12, 2), true}),
    [](const ::testing::TestParamInfo<NestingCase>& row) { return std::string(row.param.name); });

TEST(PropertyListFile, ReadsRegularFilesAndLinksToThemOnly) {
  v4fixture::ScratchDir dir("plistfile");
  const std::string xml = deepplist::Xml(3);
  v4fixture::WriteAll(dir / "plain.plist", xml);
  v4fixture::WriteAll(dir / "empty.plist", "");
  v4fixture::WriteAll(dir / "deep.plist", deepplist::Xml(40000));
  fs::create_symlink(dir / "plain.plist", dir / "link.plist");
  fs::create_symlink(dir / "missing.plist", dir / "dangling.plist");
  ASSERT_EQ(::mkfifo((dir / "fifo.plist").c_str(), 0600), 0);
  fs::create_directories(dir / "folder.plist");

  struct Case {
    const char* name;
    PropertyList::State state;
    bool root;
  };
  const Case cases[] = {
      {"plain.plist", PropertyList::State::Read, true},
      {"link.plist", PropertyList::State::Read, true},
      {"empty.plist", PropertyList::State::Read, false},
      {"missing.plist", PropertyList::State::Missing, false},
      {"dangling.plist", PropertyList::State::Unreadable, false},
      {"fifo.plist", PropertyList::State::Unreadable, false},
      {"folder.plist", PropertyList::State::Unreadable, false},
      {"deep.plist", PropertyList::State::Unreadable, false},
  };
  for (const auto& c : cases) {
    const PropertyList::File file = PropertyList::ReadFile(dir / c.name);
    EXPECT_EQ(file.state, c.state) << c.name;
    EXPECT_EQ(file.root != nullptr, c.root) << c.name;
  }
  // Larger than allowed.
  EXPECT_EQ(PropertyList::ReadFile(dir / "plain.plist", xml.size() - 1).state, PropertyList::State::Unreadable);
}

}  // namespace
