// Small byte-string helpers shared by the store's schema work, the dialogs and the crash reports.
#pragma once

#include <string>
#include <vector>

namespace Strings {

// The pieces with separator between each two; empty for no pieces.
std::string Join(const std::vector<std::string>& pieces, const std::string& separator);
// The text without the spaces, tabs, carriage returns and line feeds at either end.
std::string Trim(const std::string& text);

}  // namespace Strings
