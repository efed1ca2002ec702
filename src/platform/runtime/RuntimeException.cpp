// Runtime exceptions: stack capture and class names.
#include "platform/runtime/RuntimeException.h"

#include <cxxabi.h>

#include <boost/stacktrace.hpp>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>

RuntimeException::RuntimeException() : RuntimeException(std::string()) {}

RuntimeException::RuntimeException(std::string message, int32_t errorNumber)
    : Message(std::move(message)), ErrorNumber(errorNumber) {
  // Skip this constructor's own frame.
  boost::stacktrace::stacktrace trace(1, 64);
  Stack.reserve(trace.size());
  for (const auto& frame : trace) {
    std::ostringstream line;
    line << frame;
    Stack.push_back(line.str());
  }
}

std::string FullClassName(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> demangled(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
  std::string name = (status == 0 && demangled) ? demangled.get() : type.name();
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] == ':' && i + 1 < name.size() && name[i + 1] == ':') {
      out += '.';
      ++i;
    } else {
      out += name[i];
    }
  }
  return out;
}

void ThrowErrno(const std::string& what, int errorNumber) {
  throw IOException(what + ": " + std::strerror(errorNumber), errorNumber);
}
