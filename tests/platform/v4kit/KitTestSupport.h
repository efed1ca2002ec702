// What the kit's tests share: items for paths, a conversion with the kit's defaults, a small
// sound format-1 file, and a converted copy opened.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/v4kit/Valentina.h"
#include "support/V4Fixture.h"

namespace kittest {

using v4fixture::ReadAll;
using v4fixture::ScratchDir;
using v4fixture::V4File;
using v4fixture::WriteAll;

inline FolderItemPtr Item(const std::filesystem::path& path) { return FolderItem::FromPath(path); }

inline void Convert(const std::filesystem::path& from, const std::filesystem::path& to, bool loadRecords = true) {
  Valentina::Convert_1_2(Item(from), Item(to), loadRecords, "", "", 0);
}

// A sound format-1 file with one set, one clipping and two flavors.
inline void WriteSample(const std::filesystem::path& path) {
  V4File file(path);
  file.AddSet(1, 1, "Work", 3);
  file.AddClipping(1, 1, 2, "Hello", 1);
  file.AddFlavor(1, 1, 1, v4fixture::Code("utf8"), "Hi");
  file.AddFlavor(2, 1, 2, v4fixture::Code("PNGf"), std::string("\x89PNG\0\x01", 6) + std::string(5000, 'x'));
}

inline VDatabasePtr OpenConverted(const std::filesystem::path& path) {
  auto db = std::make_shared<VDatabase>(1);
  db->Open(Item(path));
  return db;
}

}  // namespace kittest
