// libFuzzer target: the binary property-list nesting check, and libplist on what it lets through.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzzentry::BinaryPlistNesting(data, size)) std::abort();
  return 0;
}
