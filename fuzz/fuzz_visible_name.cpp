// libFuzzer target: any name's visible form and its shortened form in a list.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzzentry::VisibleName(data, size)) std::abort();
  return 0;
}
