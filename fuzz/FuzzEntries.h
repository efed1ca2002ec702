// Entry points shared by the libFuzzer targets and the test that replays kept inputs.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzzentry {

// The bytes as an old clippings database: converted by the version-4 kit, then every
// set read whole by the version-4 reader. Returns the number of sets read.
int V4File(const uint8_t* data, size_t size);

// The bytes choose the rows (and the kinds of their values) of a well-formed old
// database, which is then converted and read as above. Returns the number of sets read.
int V4Rows(const uint8_t* data, size_t size);

// The Base64 decoder on the bytes as text, and both encodings of the bytes decoded
// back. False when a round trip does not give the bytes back.
bool Base64(const uint8_t* data, size_t size);

// The bytes, as the body of a binary property list, through the nesting check and, where
// the check lets them through, through libplist, which recurses without a limit. False when
// libplist built a tree deeper than the check allowed.
bool BinaryPlistNesting(const uint8_t* data, size_t size);

// The bytes as a name (the first byte chooses: even, the rest as they are; odd, every
// three bytes one code point anywhere in U+0000 to U+10FFFF), shown in its visible form
// and shortened for a list. False when something that controls a terminal, breaks a line
// or is drawn as nothing comes out raw (but the joiners, and a presentation selector
// after an emoji), when showing the form again changes it, or when either side of a
// shortened name is not made of the name's own whole characters as a person sees them.
bool VisibleName(const uint8_t* data, size_t size);

}  // namespace fuzzentry
