// The version-4 kit's one exception kind.
#pragma once

#include "platform/runtime/RuntimeException.h"

// Every failure of the kit; the message says what is wrong.
class VException : public RuntimeException {
 public:
  using RuntimeException::RuntimeException;
};
