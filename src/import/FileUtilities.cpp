// File alias byte-order fix-up.
#include "import/FileUtilities.h"

#include "platform/text/MemoryBlock.h"

namespace FileUtilities {

String SwitchFileAliasEndianness(const String& alias) {
  MemoryBlock block(alias);
  // Offsets 0 and 4 each take a count of 1, so bytes 0 to 3 and bytes 4 to 7 are each reversed.
  EndianSwap32MBS(block, 0, 1);
  EndianSwap32MBS(block, 4, 1);
  return block.StringValue();
}

}  // namespace FileUtilities
