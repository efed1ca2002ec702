// libFuzzer target: the Base64 decoder on any text, and round trips of any bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzzentry::Base64(data, size)) std::abort();
  return 0;
}
