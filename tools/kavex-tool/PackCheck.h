// What res-pack checks before it writes a pack into a program: every script
// must compile, and every picture should be one the program can use.
#pragma once

#include <string>
#include <vector>

#include "platform/ResourceFormat.h"

namespace kavex::tool {

struct PackCheckReport {
    std::vector<std::string> mErrors;   // the pack is refused
    std::vector<std::string> mWarnings; // the pack is written, the operator is told
};

// `pack` holds the resources about to be packed, `builtin` those the program
// carries already (their scripts count when the pack brings none of its own).
PackCheckReport CheckPack(const std::vector<resource_format::BlobEntry>& pack,
                          const std::vector<resource_format::BlobEntry>& builtin);

// The compile error of a Lua chunk (a compressed block is unpacked first, a
// UTF-8 byte order mark skipped), or the empty text when it compiles.
std::string CompileError(const std::string& name, const uint8_t* data, size_t size);

} // namespace kavex::tool
