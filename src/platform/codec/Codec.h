// Base64 (RFC 2045 alphabet) and MD5 digests.
#pragma once

#include <string>

// lineLength 0 gives one line; otherwise a CR LF after every lineLength
// characters, with no break at the end.
std::string EncodeBase64(const std::string& data, int lineLength = 0);
// Skips CR, LF and blanks; stops at the first padding or foreign character.
std::string DecodeBase64(const std::string& text);
// The 16 raw bytes of the digest.
std::string MD5(const std::string& data);
