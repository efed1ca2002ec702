// The two kinds of item that can be opened on the program: any file and folders.
#pragma once

#include "platform/framework/Menu.h"

namespace FileTypes1 {

// "special/any": type and creator "????".
extern FileTypePtr pAny;
// "special/folder": type "fold", creator "MACS".
extern FileTypePtr pSpecialFolder;

// Creates both; called once at start-up, before the application object exists.
void Initialize();

}  // namespace FileTypes1
