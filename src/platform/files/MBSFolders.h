// The plug-in's folder look-ups: the Application Support folder of a domain.
#pragma once

#include <cstdint>

#include "platform/files/FolderItem.h"

// Carbon folder domain codes.
inline constexpr int32_t kUserDomain = -32763;

// The Application Support folder of the domain, created when missing; none
// when it cannot be had. Only the user domain exists here: $XDG_DATA_HOME,
// default ~/.local/share.
FolderItemPtr CreateApplicationSupportFolderMBS(int32_t domain);
