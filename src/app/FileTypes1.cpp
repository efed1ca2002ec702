// Document types, built in the order: create, name, extensions, type code, creator code.
#include "app/FileTypes1.h"

#include <memory>
#include <string>

namespace FileTypes1 {

FileTypePtr pAny;
FileTypePtr pSpecialFolder;

namespace {

FileTypePtr MakeType(const std::string& name, const std::string& type, const std::string& creator) {
  FileTypePtr fileType = std::make_shared<FileType>();
  fileType->Name = name;
  fileType->Extensions = "";
  fileType->MacType = type;
  fileType->MacCreator = creator;
  return fileType;
}

}  // namespace

void Initialize() {
  pAny = MakeType("special/any", "????", "????");
  pSpecialFolder = MakeType("special/folder", "fold", "MACS");
}

}  // namespace FileTypes1
