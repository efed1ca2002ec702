// Raising the program's exception.
#include "exception/KeplaException.h"

#include "platform/log/Log.h"

namespace Exceptions {

void RaiseException(const std::string& message) {
  System::DebugLog(message);
  throw KeplaException(message);
}

}  // namespace Exceptions
