// UTF-16 byte-order fix-up.
#include "import/TextUtilities.h"

#include "platform/text/MemoryBlock.h"

namespace TextUtilities {

String SwitchUTF16TextEndianness(const String& text) {
  MemoryBlock block(text);
  SwapBytes16MBS(block, 0, static_cast<int64_t>(block.Size()));
  return block.StringValue().DefineEncoding(Encodings::UTF16());
}

}  // namespace TextUtilities
