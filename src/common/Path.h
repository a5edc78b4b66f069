// Path helpers over engine paths and resource names.
//
// Engine paths use `\` as the separator; `/` is accepted and converted where a
// helper says so. Resource and cache names are built with PathJoin /
// PathSanitize, whose exact output is what archive keys are made of, so these
// rules must not change.
#pragma once

#include "common/String.h"

namespace kavex {

// `/` becomes `\`, a leading `.\` is skipped and a trailing run of `\` is cut.
String PathNormalizeSeparators(const String& path);

// True for `\\...` (a share) and for a drive letter A-Z / a-z followed by `:`.
bool PathIsAbsolute(const char16_t* path);

// Text before the last `.` (the whole text when there is none).
String PathNameWithoutExtension(const String& path);

// Text after the last `.`; empty when there is none.
String PathExtension(const String& path);

// Text before the last `\`; when there is none, before the last `/`; when
// there is none, before the last `:`; empty when none occurs. With `last`
// cleared, the first occurrence is used (same order of preference).
String PathDirectory(const String& path, bool last = true);

// The name with its directory part and its extension removed, each unless
// the matching keep flag is set.
String PathBaseName(const String& path, bool keepDirectory = false, bool keepExtension = false);

// directory + `\` + name when the name is not absolute and the directory is
// neither empty nor "."; otherwise the name. The result is lower-cased (ASCII)
// and sanitized.
String PathJoin(const String& directory, const String& name);

// The name rules of resources and caches:
// - a text starting with "http://" keeps what follows, with `\`, `/` and `:`
//   turned into `#`;
// - otherwise `/` becomes `\`; a text starting with `.` is left so;
// - `x\..\` and `.\` parts are resolved; any `?` in the text is removed.
String PathSanitize(const String& path);

} // namespace kavex
