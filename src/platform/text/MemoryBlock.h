// A byte buffer and the byte-order swaps that work on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/text/Text.h"

class MemoryBlock {
 public:
  // A buffer of size bytes, each 0.
  explicit MemoryBlock(size_t size = 0) : bytes_(size, '\0') {}
  // A copy of the string's bytes (its tag is not kept).
  explicit MemoryBlock(const String& text) : bytes_(text.Bytes()) {}

  size_t Size() const { return bytes_.size(); }
  uint8_t* Data() { return reinterpret_cast<uint8_t*>(bytes_.data()); }
  const uint8_t* Data() const { return reinterpret_cast<const uint8_t*>(bytes_.data()); }
  // Raise OutOfBoundsException outside 0..Size()-1.
  uint8_t Byte(size_t offset) const;
  void SetByte(size_t offset, uint8_t value);
  // All bytes, untagged.
  String StringValue() const { return String(bytes_); }

 private:
  std::string bytes_;
};

// Exchanges the two bytes of every 16-bit unit of the numberOfBytes bytes from
// offset. A final odd byte, and anything outside the buffer, stays as it is.
void SwapBytes16MBS(MemoryBlock& block, int64_t offset, int64_t numberOfBytes);
// Reverses the bytes of count 32-bit words from offset. Only complete words
// inside the buffer are touched.
void EndianSwap32MBS(MemoryBlock& block, int64_t offset, int64_t count);
