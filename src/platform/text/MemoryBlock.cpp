// Byte buffers and byte-order swaps.
#include "platform/text/MemoryBlock.h"

#include <algorithm>
#include <utility>

#include "platform/runtime/RuntimeException.h"

uint8_t MemoryBlock::Byte(size_t offset) const {
  // The offset is unsigned, so only the upper bound needs checking. An empty block rejects every
  // offset.
  if (offset >= bytes_.size()) throw OutOfBoundsException("Byte offset outside the buffer");
  return static_cast<uint8_t>(bytes_[offset]);
}

void MemoryBlock::SetByte(size_t offset, uint8_t value) {
  if (offset >= bytes_.size()) throw OutOfBoundsException("Byte offset outside the buffer");
  bytes_[offset] = static_cast<char>(value);
}

void SwapBytes16MBS(MemoryBlock& block, int64_t offset, int64_t numberOfBytes) {
  const auto size = static_cast<int64_t>(block.Size());
  if (offset < 0 || numberOfBytes <= 0 || offset >= size) return;
  // The end is clipped to the buffer: with size 10, offset 6 and numberOfBytes 8, end is 10.
  const int64_t end = offset + std::min(numberOfBytes, size - offset);
  uint8_t* data = block.Data();
  // The condition i + 1 < end leaves a trailing odd byte alone. Offset 0 with 5 bytes swaps 0–1
  // and 2–3, and byte 4 stays.
  for (int64_t i = offset; i + 1 < end; i += 2) std::swap(data[i], data[i + 1]);
}

void EndianSwap32MBS(MemoryBlock& block, int64_t offset, int64_t count) {
  const auto size = static_cast<int64_t>(block.Size());
  // An offset past the buffer needs no check here, because the loop condition fails at once.
  if (offset < 0 || count <= 0) return;
  uint8_t* data = block.Data();
  // The loop stops at the first word that would pass the end. With size 10, offset 2 and count 5,
  // only the words at 2 and 6 are reversed.
  for (int64_t word = 0; word < count && offset + 4 * word + 4 <= size; ++word) {
    std::reverse(data + offset + 4 * word, data + offset + 4 * word + 4);
  }
}
