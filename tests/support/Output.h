// Reading what the migrator printed.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

inline const std::string kSuccess =
    "Import from Kepla 4 was successful. The new sets appear in Kepla 5 under the following names:";

inline bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The names the success dialog lists, one per line: everything between the message and the
// dialog's button line, so a name that is empty or holds a blank line is kept.
inline std::vector<std::string> ListedNames(const std::string& out) {
  std::vector<std::string> names;
  size_t at = out.find(kSuccess);
  if (at == std::string::npos) return names;
  at = out.find("\n\n", at);
  if (at == std::string::npos) return names;
  at += 2;
  size_t end = out.find("\n\n  1) ", at);
  if (end == std::string::npos) end = out.size();
  std::istringstream lines(out.substr(at, end - at));
  for (std::string line; std::getline(lines, line);) names.push_back(line);
  return names;
}

}  // namespace testsupport
