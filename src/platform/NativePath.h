// Conversion between the engine's paths (UTF-16 String, `\` or `/`) and the
// byte paths the kernel takes (the system code page, which is UTF-8, `/`
// only; surrogate pairs are combined so that names outside the BMP are valid
// UTF-8 on disk). Every platform call that takes a path goes through
// ToNativePath so that `\` written by the portable code (the engine joins
// paths with `\`) reaches the file system as `/`.
#pragma once

#include <string>

#include "common/String.h"

namespace kavex {

// UTF-8 bytes with every `\` turned into `/`.
std::string ToNativePath(const String& path);
// The reverse direction: UTF-8 bytes to a String (separators stay `/`).
String FromNativePath(const std::string& path);
// Cuts trailing `/` (a lone "/" stays), in place.
void TrimTrailingSeparators(std::string& path);

} // namespace kavex
