// The program's own exception kind and the one way it is raised.
#pragma once

#include <string>

#include "platform/runtime/RuntimeException.h"

namespace Exceptions {

// Carries only a message; raised through RaiseException.
class KeplaException : public RuntimeException {
 public:
  explicit KeplaException(std::string message) : RuntimeException(std::move(message)) {}

 private:
  KeplaException() = default;
};

// Writes the message to the debug log, then raises KeplaException with it.
[[noreturn]] void RaiseException(const std::string& message);

}  // namespace Exceptions
