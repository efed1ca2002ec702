// The maker's support contact, named in texts the user reads.
#pragma once

inline constexpr const char* kSupportEmailAddress = "support@tumblewick.example";
