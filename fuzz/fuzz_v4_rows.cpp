// libFuzzer target: the bytes choose the rows of an old clippings database, converted and read.
#include <cstddef>
#include <cstdint>

#include "FuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzentry::V4Rows(data, size);
  return 0;
}
