// The runtime exception kinds every layer raises and catches.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <typeinfo>
#include <vector>

// Base of every exception the program raises. The stack is captured where
// the exception is constructed, since the catch site would tell nothing; only
// its return addresses are kept, as most exceptions (the quit request's among
// them) are never reported. SymbolizeFrames (platform/stack) names them.
class RuntimeException : public std::exception {
 public:
  RuntimeException();
  explicit RuntimeException(std::string message, int32_t errorNumber = 0);
  ~RuntimeException() override = default;

  const char* what() const noexcept override { return Message.c_str(); }

  std::string Message;
  int32_t ErrorNumber = 0;
  std::vector<std::string> Stack;     // lines set by hand; a report prefers them when set
  std::vector<const void*> Frames;    // captured return addresses, innermost first, at most 64
};

#define KEPLA_DECLARE_RUNTIME_KIND(Name)                   \
  class Name : public RuntimeException {                   \
   public:                                                 \
    using RuntimeException::RuntimeException;              \
  };

KEPLA_DECLARE_RUNTIME_KIND(NilObjectException)
KEPLA_DECLARE_RUNTIME_KIND(OutOfBoundsException)
KEPLA_DECLARE_RUNTIME_KIND(OutOfMemoryException)
KEPLA_DECLARE_RUNTIME_KIND(IOException)
KEPLA_DECLARE_RUNTIME_KIND(FunctionNotFoundException)
KEPLA_DECLARE_RUNTIME_KIND(TypeMismatchException)
KEPLA_DECLARE_RUNTIME_KIND(KeyNotFoundException)
KEPLA_DECLARE_RUNTIME_KIND(IllegalCastException)
KEPLA_DECLARE_RUNTIME_KIND(StackOverflowException)
KEPLA_DECLARE_RUNTIME_KIND(UnsupportedFormatException)
KEPLA_DECLARE_RUNTIME_KIND(InvalidParentException)
// Raised by a quit request; unwinds to the event loop.
KEPLA_DECLARE_RUNTIME_KIND(EndException)

#undef KEPLA_DECLARE_RUNTIME_KIND

// The demangled class name with "::" written as ".", e.g. "Exceptions.KeplaException".
std::string FullClassName(const std::type_info& type);
inline std::string FullClassName(const std::exception& e) { return FullClassName(typeid(e)); }

// The one place that turns an errno value into an exception: IOException
// carrying the number and "<what>: <strerror>".
[[noreturn]] void ThrowErrno(const std::string& what, int errorNumber);
