// Names the frames of a captured stack, for crash reports only.
#pragma once

#include <string>
#include <vector>

// One line per frame, in the given order: "function at file:line", or what the
// symbols allow ("function in object", the bare address). Slow: reads debug
// information, so it is kept for when a report is written.
std::vector<std::string> SymbolizeFrames(const std::vector<const void*>& frames);
