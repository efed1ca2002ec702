// Symbolised stack frames through Boost.Stacktrace's libbacktrace back end.
#include "platform/stack/StackTrace.h"

#include <boost/stacktrace.hpp>
#include <sstream>

std::vector<std::string> SymbolizeFrames(const std::vector<const void*>& frames) {
  std::vector<std::string> lines;
  lines.reserve(frames.size());
  // Each address is wrapped as a Boost.Stacktrace frame and streamed to text. The result has one
  // line per frame, in input order.
  for (const void* address : frames) {
    std::ostringstream line;
    line << boost::stacktrace::frame(address);
    lines.push_back(line.str());
  }
  return lines;
}
