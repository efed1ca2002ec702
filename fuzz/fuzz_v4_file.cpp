// libFuzzer target: the bytes as an old clippings database, converted and read.
#include <cstddef>
#include <cstdint>

#include "FuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzentry::V4File(data, size);
  return 0;
}
