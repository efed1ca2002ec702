// Byte-order fix-up for file alias data written on big-endian machines.
#pragma once

#include "platform/text/Text.h"

namespace FileUtilities {

// The alias with the bytes of its first two 32-bit words reversed, untagged.
// Data shorter than 8 bytes has only its complete words reversed; every other
// byte stays as it is.
String SwitchFileAliasEndianness(const String& alias);

}  // namespace FileUtilities
