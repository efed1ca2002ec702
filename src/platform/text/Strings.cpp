// Small byte-string helpers.
#include "platform/text/Strings.h"

namespace Strings {

std::string Join(const std::vector<std::string>& pieces, const std::string& separator) {
  std::string out;
  for (size_t i = 0; i < pieces.size(); ++i) {
    // The separator goes before every piece but the first, so a single piece comes back unchanged.
    if (i > 0) out += separator;
    out += pieces[i];
  }
  return out;
}

std::string Trim(const std::string& text) {
  const char* blanks = " \t\r\n";
  const size_t first = text.find_first_not_of(blanks);
  // Empty or all-blank text returns empty here. This also keeps last from being npos below.
  if (first == std::string::npos) return std::string();
  const size_t last = text.find_last_not_of(blanks);
  // Here last is never before first: "  ab " gives first 2 and last 3, so substr(2, 2).
  return text.substr(first, last - first + 1);
}

}  // namespace Strings
