// Runtime exceptions: stack capture and class names.
#include "platform/runtime/RuntimeException.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

RuntimeException::RuntimeException() : RuntimeException(std::string()) {}

namespace {
constexpr int kMaxFrames = 64;
}  // namespace

// Kept out of line: its own frame is the one skipped, whoever constructs.
[[gnu::noinline]] RuntimeException::RuntimeException(std::string message, int32_t errorNumber)
    : Message(std::move(message)), ErrorNumber(errorNumber) {
  // A few more than kept: frames of ours (and of a sanitizer's backtrace
  // wrapper) come before the caller's.
  void* frames[kMaxFrames + 4];
  const int count = ::backtrace(frames, kMaxFrames + 4);
  void* const caller = __builtin_return_address(0);
  int first = count > 1 ? 1 : count;
  for (int i = 0; i < count; ++i) {
    if (frames[i] == caller) {
      first = i;
      break;
    }
  }
  Frames.assign(frames + first, frames + std::min(count, first + kMaxFrames));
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
