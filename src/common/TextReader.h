// TextReader: a ByteBuffer read as text, line by line or token by token, with
// the section-and-key lookup the launcher uses for its small configuration
// files.
//
// The encoding is detected on the first read (DetectTextEncoding in
// common/StringEncoding.h): UTF-16 with its mark, UTF-8 with its mark or, without
// one, when the bytes are valid UTF-8,
// UTF-16 little endian without a mark when byte 1 is 0 and byte 0 is not,
// else the legacy code page GB18030. The whole text is then decoded once, by
// the one decoder of its encoding, and reading works on its UTF-16 units, so
// a byte inside a multi-byte character is never taken for a separator. A
// UTF-16 text with an odd size ignores its last byte.
#pragma once

#include "common/Memory.h"
#include "common/String.h"
#include "common/StringEncoding.h"

namespace kavex {

class TextReader {
public:
    // The default separators: comma, semicolon, vertical bar, tab and blank.
    static constexpr const char16_t* _DEFAULT_SEPARATORS = u",;|\t ";

    TextReader() = default;
    explicit TextReader(ByteBuffer&& buffer);
    // Borrows the bytes; the caller keeps them alive while reading.
    TextReader(const void* bytes, _dword size);

    ByteBuffer& Buffer() { return mBuffer; }
    const ByteBuffer& Buffer() const { return mBuffer; }

    // Detects the encoding when that has not happened yet.
    TextEncoding Encoding();
    _dword MarkLength();

    void SetSeparators(const String& separators) { mSeparators = separators; }
    const String& Separators() const { return mSeparators; }
    // When set, skipping between tokens stops after the first line feed, so a
    // caller sees where lines end (the next token is then empty).
    void SetStopAfterLineEnd(bool stop) { mStopAfterLineEnd = stop; }
    bool StopAfterLineEnd() const { return mStopAfterLineEnd; }

    // Skips separators and line ends, then takes everything up to the next CR
    // or LF. False at the end of the data.
    bool ReadLine(String& line);
    // Skips separators and line ends, then takes everything up to the next
    // separator, CR or LF. False at the end of the data.
    bool ReadToken(String& token);
    // Everything from the cursor to the end. False when nothing remains.
    bool ReadRest(String& rest);
    // Moves the cursor back to the first unit after the byte order mark.
    void Rewind();
    // Where the cursor stands, in units of the decoded text after the mark.
    size_t Cursor() const { return mPosition; }

    // Looks `key` up in `[section]` over the whole text (both compared without
    // regard to ASCII case). Blank lines and lines starting with ';' are
    // skipped; a key may be quoted ("a=b" = c); the value is the rest of the
    // line after the '=' units, trimmed, quotes kept. The cursor is left where
    // it was. False when the section or key is missing, when the section ends
    // first, or when a line in the section has no '='.
    bool FindValue(const String& section, const String& key, String& value);

private:
    void Detect();
    bool IsSeparator(char16_t unit) const;
    // Skips separators and line ends; true when text remains afterwards.
    bool Skip();
    // Takes units up to (not including) a stop unit.
    String Take(bool stopAtSeparators);

    ByteBuffer mBuffer;
    TextEncoding mEncoding = TextEncoding::Unknown;
    _dword mMarkLength = 0;
    std::u16string mText; // the decoded text after the mark
    size_t mPosition = 0; // the cursor, in units of mText
    bool mStopAfterLineEnd = false;
    String mSeparators = String(_DEFAULT_SEPARATORS);
};

} // namespace kavex
