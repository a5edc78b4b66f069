/*
 * Wraps the process environment: names and values are converted from UTF-16 to the narrow
 * encoding, every setenv, unsetenv and getenv runs under one lock, and numbers are stored as
 * eight-digit hex text. GetNumber reads through GetText and parses the text the way a 32-bit
 * wcstoul does in base 16.
 */
#include "platform/Environment.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "common/StringEncoding.h"

namespace kavex::Environment {

namespace {

std::mutex gEnvironmentLock;

// A name the environment can carry: not empty, no "=" and no zero unit.
bool ValidName(const std::string& name) {
    // setenv rejects an empty name or one that contains '=', and a zero unit would cut the name
    // short at c_str.
    return !name.empty() && name.find('=') == std::string::npos && name.find('\0') == std::string::npos;
}

int HexDigit(char16_t unit) {
    if (unit >= u'0' && unit <= u'9') return unit - u'0';
    if (unit >= u'a' && unit <= u'f') return unit - u'a' + 10;
    if (unit >= u'A' && unit <= u'F') return unit - u'A' + 10;
    return -1;
}

// wcstoul(text, 0, 16) with a 32-bit unsigned long, as the engine's platform has.
_dword ParseHex(std::u16string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r'))) ++i;
    bool negative = false;
    // The sign is applied only at the end, by negating the 32-bit magnitude.
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    // "0x" is skipped only when a digit follows; "0x" alone reads as the 0.
    if (i + 2 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X') &&
        HexDigit(text[i + 2]) >= 0) {
        i += 2;
    }
    _qword magnitude = 0;
    bool overflow = false;
    for (; i < text.size() && HexDigit(text[i]) >= 0; ++i) {
        magnitude = magnitude * 16 + static_cast<_qword>(HexDigit(text[i]));
        if (magnitude > 0xFFFFFFFFull) {
            overflow = true;
            magnitude = 0xFFFFFFFFull;
        }
    }
    // Overflow takes precedence over the sign: "-1FFFFFFFF" also gives 0xFFFFFFFF.
    if (overflow) return 0xFFFFFFFFu;
    _dword value = static_cast<_dword>(magnitude);
    // " -0x1A" skips the blank, notes the minus, skips 0x, reads 26 and returns 0xFFFFFFE6.
    return negative ? static_cast<_dword>(0u - value) : value;
}

} // namespace

bool SetNumber(const String& name, _dword value) {
    char text[16];
    // 255 becomes "000000ff"; eight digits and the terminator fit in the buffer.
    snprintf(text, sizeof text, "%.8x", value);
    return SetText(name, String::FromUtf8(text));
}

bool SetText(const String& name, const String& value) {
    std::string nativeName = Utf16ToAnsi(name.View());
    if (!ValidName(nativeName)) return false;
    std::string nativeValue = Utf16ToAnsi(value.View());
    std::lock_guard<std::mutex> lock(gEnvironmentLock);
    return setenv(nativeName.c_str(), nativeValue.c_str(), 1) == 0;
}

bool Remove(const String& name) {
    std::string nativeName = Utf16ToAnsi(name.View());
    if (!ValidName(nativeName)) return false;
    std::lock_guard<std::mutex> lock(gEnvironmentLock);
    return unsetenv(nativeName.c_str()) == 0;
}

bool GetText(const String& name, String& value) {
    std::string nativeName = Utf16ToAnsi(name.View());
    if (!ValidName(nativeName)) return false;
    std::string nativeValue;
    {
        std::lock_guard<std::mutex> lock(gEnvironmentLock);
        const char* found = getenv(nativeName.c_str());
        if (!found) return false;
        // The value is copied while the lock is held, because the pointer getenv returns may not
        // survive a later setenv or unsetenv.
        nativeValue = found;
    }
    std::u16string text = AnsiToUtf16(nativeValue);
    // The cut is made in UTF-16 units after conversion, so the limit counts converted units rather
    // than bytes.
    if (text.size() > _MAX_VALUE_UNITS) text.resize(_MAX_VALUE_UNITS);
    value = String(std::u16string_view(text));
    return true;
}

bool GetNumber(const String& name, _dword& value) {
    String text;
    if (!GetText(name, text)) return false;
    value = ParseHex(text.View());
    return true;
}

} // namespace kavex::Environment
