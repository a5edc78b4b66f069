#include "common/TextReader.h"

#include <string>

#include "common/StringEncoding.h"

namespace kavex {

namespace {

constexpr const char16_t* _TRIM_SET = u" \t\r\n";

bool IsLineEnd(char16_t unit) { return unit == u'\r' || unit == u'\n'; }

} // namespace

TextReader::TextReader(ByteBuffer&& buffer) : mBuffer(std::move(buffer)) {}

TextReader::TextReader(const void* bytes, _dword size) { mBuffer.Attach(bytes, size, false); }

TextEncoding TextReader::Encoding() {
    Detect();
    return mEncoding;
}

_dword TextReader::MarkLength() {
    Detect();
    return mMarkLength;
}

void TextReader::Detect() {
    if (mEncoding != TextEncoding::Unknown) {
        return;
    }
    const _byte* data = mBuffer.Data();
    _dword size = mBuffer.Size();
    if (size <= 1) {
        mEncoding = TextEncoding::Ansi;
    } else if (data[0] == 0xFF && data[1] == 0xFE) {
        mEncoding = TextEncoding::Utf16;
        mMarkLength = 2;
    } else if (size > 2 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) {
        mEncoding = TextEncoding::Utf8;
        mMarkLength = 3;
    } else if (data[0] != 0 && data[1] == 0) {
        mEncoding = TextEncoding::Utf16;
    } else {
        mEncoding = TextEncoding::Ansi;
    }
    // The mark never shows up in a result.
    if (mBuffer.CursorOffset() < mMarkLength) {
        mBuffer.SetCursor(mMarkLength);
    }
}

_dword TextReader::End() const {
    _dword size = mBuffer.Size();
    if (mEncoding == TextEncoding::Utf16 && size > mMarkLength) {
        return size - ((size - mMarkLength) & 1);
    }
    return size;
}

char16_t TextReader::UnitAt(_dword offset) const {
    const _byte* data = mBuffer.Data();
    if (mEncoding == TextEncoding::Utf16) {
        return static_cast<char16_t>(data[offset] | (data[offset + 1] << 8));
    }
    return data[offset];
}

bool TextReader::IsSeparator(char16_t unit) const { return unit != 0 && mSeparators.IndexOf(unit) >= 0; }

bool TextReader::Skip() {
    _dword offset = mBuffer.CursorOffset();
    _dword end = End();
    _dword step = UnitSize();
    while (offset < end) {
        char16_t unit = UnitAt(offset);
        if (!IsSeparator(unit) && !IsLineEnd(unit)) {
            break;
        }
        offset += step;
        if (unit == u'\n' && mStopAfterLineEnd) {
            break;
        }
    }
    mBuffer.SetCursor(offset);
    return offset < end;
}

String TextReader::Take(bool stopAtSeparators) {
    _dword start = mBuffer.CursorOffset();
    _dword offset = start;
    _dword end = End();
    _dword step = UnitSize();
    while (offset < end) {
        char16_t unit = UnitAt(offset);
        if (IsLineEnd(unit) || (stopAtSeparators && IsSeparator(unit))) {
            break;
        }
        offset += step;
    }
    mBuffer.SetCursor(offset);
    return Decode(start, offset);
}

String TextReader::Decode(_dword from, _dword to) const {
    if (to <= from) {
        return String();
    }
    const _byte* data = mBuffer.Data() + from;
    _dword bytes = to - from;
    switch (mEncoding) {
    case TextEncoding::Utf16: {
        std::u16string units(bytes / 2, u'\0');
        for (_dword i = 0; i < units.size(); ++i) {
            units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
        }
        return String(units);
    }
    case TextEncoding::Utf8:
        return String(Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data), bytes)));
    default:
        return String(AnsiToUtf16(std::string_view(reinterpret_cast<const char*>(data), bytes)));
    }
}

bool TextReader::ReadLine(String& line) {
    Detect();
    if (!Skip()) {
        return false;
    }
    line = Take(false);
    return true;
}

bool TextReader::ReadToken(String& token) {
    Detect();
    if (!Skip()) {
        return false;
    }
    token = Take(true);
    return true;
}

bool TextReader::ReadRest(String& rest) {
    Detect();
    _dword start = mBuffer.CursorOffset();
    _dword end = End();
    if (start >= end) {
        return false;
    }
    rest = Decode(start, end);
    mBuffer.SetCursor(mBuffer.Size());
    return true;
}

void TextReader::Rewind() {
    Detect();
    mBuffer.SetCursor(mMarkLength);
}

bool TextReader::FindValue(const String& section, const String& key, String& value) {
    Detect();
    _dword savedCursor = mBuffer.CursorOffset();
    String savedSeparators = mSeparators;
    // A leading ';' marks a comment. Were it skipped as a separator, the
    // comment's text would be read as a key, so ';' does not separate here.
    String separators = mSeparators;
    for (int32_t at; (at = separators.IndexOf(u';')) >= 0;) {
        separators.Remove(static_cast<_dword>(at), 1);
    }
    mSeparators = separators;
    mBuffer.SetCursor(mMarkLength);

    bool found = false;
    bool inSection = false;
    String line;
    while (ReadLine(line)) {
        if (line.IsEmpty() || line[0] == u';') {
            continue;
        }
        line.Trim(_TRIM_SET);
        if (line.IsEmpty()) {
            continue;
        }
        if (line.Length() >= 2 && line[0] == u'[' && line[line.Length() - 1] == u']') {
            if (inSection) {
                break;
            }
            inSection = line.Sub(1, static_cast<int32_t>(line.Length()) - 2).Equals(section.Text(), true);
            continue;
        }
        if (!inSection) {
            continue;
        }
        String name;
        String rest;
        char16_t first = line[0];
        if (first == u'"' || first == u'\'') {
            size_t close = line.View().find(first, 1);
            if (close == std::u16string_view::npos) {
                break;
            }
            name = line.Sub(1, static_cast<int32_t>(close) - 1);
            rest = line.Sub(static_cast<_dword>(close) + 1);
            rest.Trim(_TRIM_SET);
            if (!rest.FirstUnitIs(u'=')) {
                break;
            }
        } else {
            int32_t equals = line.IndexOf(u'=');
            if (equals < 0) {
                break;
            }
            name = line.Sub(0, equals);
            name.TrimRight(_TRIM_SET);
            rest = line.Sub(static_cast<_dword>(equals));
        }
        if (name.Equals(key.Text(), true)) {
            rest.TrimUnitLeft(u'=');
            rest.Trim(_TRIM_SET);
            value = rest;
            found = true;
            break;
        }
    }

    mSeparators = savedSeparators;
    mBuffer.SetCursor(savedCursor);
    return found;
}

} // namespace kavex
