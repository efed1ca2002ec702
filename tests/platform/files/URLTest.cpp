// File URLs from POSIX paths and the items for URL paths.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/files/URL.h"

namespace {

TEST(URL, FileURLsFromPathsPercentEncoded) {
  struct Case {
    const char* path;
    bool directory;
    const char* url;
  };
  const Case cases[] = {
      {"/Applications/Kepla.app", true, "file:///Applications/Kepla.app/"},
      {"/Applications/Kepla.app/", true, "file:///Applications/Kepla.app/"},
      {"/tmp/a b/Kepla 5.app", false, "file:///tmp/a%20b/Kepla%205.app"},
      {"/tmp/100%/x#y?z", false, "file:///tmp/100%25/x%23y%3Fz"},
      {"/tmp/Caf\xC3\xA9", false, "file:///tmp/Caf%C3%A9"},
  };
  for (const auto& c : cases) {
    CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, c.path, kCFURLPOSIXPathStyle, c.directory);
    ASSERT_NE(url, nullptr) << c.path;
    EXPECT_EQ(CFURLGetString(url), c.url) << c.path;
  }
  // An empty path and a style other than the POSIX constant both yield null, and a null URL reads
  // as an empty string.
  EXPECT_EQ(CFURLCreateWithFileSystemPath(nullptr, "", kCFURLPOSIXPathStyle, true), nullptr);
  EXPECT_EQ(CFURLCreateWithFileSystemPath(nullptr, "/x", 1, true), nullptr);
  EXPECT_EQ(CFURLGetString(nullptr), "");

  // A relative path is made absolute against the working folder before encoding, so the expected
  // text is built the same way.
  const std::string relative =
      CFURLGetString(CFURLCreateWithFileSystemPath(nullptr, "rel", kCFURLPOSIXPathStyle, false));
  EXPECT_EQ(relative, "file://" + PercentEncodePath((std::filesystem::current_path() / "rel").string()));
}

TEST(URL, ItemsForURLPathsRoundTrip) {
  // Directory URLs carry a trailing slash that NativePath must drop again, while the lone root
  // slash must survive.
  for (const std::string path : {"/Applications/Kepla.app", "/tmp/a b/100%/Caf\xC3\xA9.app", "/"}) {
    const std::string url = CFURLGetString(CFURLCreateWithFileSystemPath(nullptr, path, kCFURLPOSIXPathStyle, true));
    FolderItemPtr item = GetFolderItem(url, PathMode::URL);
    ASSERT_NE(item, nullptr) << url;
    EXPECT_EQ(item->NativePath(), path) << url;
  }
  // The host localhost counts as the local machine.
  FolderItemPtr local = GetFolderItem("file://localhost/tmp/x%20y", PathMode::URL);
  ASSERT_NE(local, nullptr);
  EXPECT_EQ(local->NativePath(), "/tmp/x y");
}

TEST(URL, TextsThatNameNoLocalFile) {
  // Refused: no text, no scheme, another scheme, another host, an escape cut short, a non-hex
  // escape and an escape that decodes to a NUL byte.
  for (const char* text : {"", "/tmp/x", "http://host/x", "file://otherhost/x", "file:///bad%2", "file:///bad%zz",
                           "file:///nul%00byte"}) {
    EXPECT_EQ(GetFolderItem(text, PathMode::URL), nullptr) << text;
  }
}

}  // namespace
