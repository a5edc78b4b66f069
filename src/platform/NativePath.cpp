/*
 * Converts between engine Strings and UTF-8 byte paths, turning `\` into `/` on the way out only.
 */
#include "platform/NativePath.h"

#include "common/StringEncoding.h"

namespace kavex {

std::string ToNativePath(const String& path) {
    std::string native = Utf16ToAnsi(path.View());
    for (char& c : native) {
        if (c == '\\') c = '/';
    }
    return native;
}

String FromNativePath(const std::string& path) {
    std::u16string text = AnsiToUtf16(path);
    return String(std::u16string_view(text));
}

// The size check keeps a lone "/", so the root never becomes empty.
void TrimTrailingSeparators(std::string& path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
}

} // namespace kavex
