/*
 * Reads a byte buffer as UTF-16 text with one cursor over it. Every public read first calls
 * Detect, which decodes the whole buffer once and drops the byte order mark. Skip then moves past
 * separators and line ends, and Take collects units up to a stop unit. FindValue scans from the
 * start with its own separator set and restores the cursor and the separators before it returns,
 * so it can be mixed with line or token reads.
 */
#include "common/TextReader.h"

#include <string>


namespace kavex {

namespace {

// Units that Trim removes around lines, names and values; the separator set plays no part there.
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
    // Unknown means the text has not been decoded yet, so the decode runs once per reader and
    // later calls return at once.
    if (mEncoding != TextEncoding::Unknown) {
        return;
    }
    const auto* data = reinterpret_cast<const char*>(mBuffer.Data());
    // An empty buffer may report a null Data pointer; the empty literal gives string_view a valid
    // pointer with size 0.
    std::string_view bytes(data != nullptr ? data : "", mBuffer.Size());
    mEncoding = DetectTextEncoding(bytes, &mMarkLength);
    // The mark never shows up in a result.
    mText = DecodeText(bytes.substr(mMarkLength), mEncoding);
    mPosition = 0;
}

// A zero unit never counts as a separator, whatever IndexOf would report for it.
bool TextReader::IsSeparator(char16_t unit) const { return unit != 0 && mSeparators.IndexOf(unit) >= 0; }

bool TextReader::Skip() {
    while (mPosition < mText.size()) {
        char16_t unit = mText[mPosition];
        if (!IsSeparator(unit) && !IsLineEnd(unit)) {
            break;
        }
        ++mPosition;
        // With stop-after-line-end, for "a\r\n\r\nb" the skip after "a" ends past the first LF,
        // and the next Take meets the second CR at once and yields an empty token.
        if (unit == u'\n' && mStopAfterLineEnd) {
            break;
        }
    }
    return mPosition < mText.size();
}

String TextReader::Take(bool stopAtSeparators) {
    size_t start = mPosition;
    while (mPosition < mText.size()) {
        char16_t unit = mText[mPosition];
        // Line ends always stop; separators stop only tokens, so a line keeps its inner commas and
        // blanks.
        if (IsLineEnd(unit) || (stopAtSeparators && IsSeparator(unit))) {
            break;
        }
        ++mPosition;
    }
    return String(std::u16string_view(mText).substr(start, mPosition - start));
}

bool TextReader::ReadLine(String& line) {
    Detect();
    // Leading separators and whole blank lines are skipped first, so a returned line never starts
    // with a separator.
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
    // ReadRest does not skip anything first: leading separators and line ends stay in the result.
    if (mPosition >= mText.size()) {
        return false;
    }
    rest = String(std::u16string_view(mText).substr(mPosition));
    mPosition = mText.size();
    return true;
}

void TextReader::Rewind() {
    Detect();
    mPosition = 0;
}

bool TextReader::FindValue(const String& section, const String& key, String& value) {
    Detect();
    size_t savedPosition = mPosition;
    String savedSeparators = mSeparators;
    // A leading ';' marks a comment. Were it skipped as a separator, the
    // comment's text would be read as a key, so ';' does not separate here.
    String separators = mSeparators;
    // Removes every ';' in the set, not just the first.
    for (int32_t at; (at = separators.IndexOf(u';')) >= 0;) {
        separators.Remove(static_cast<_dword>(at), 1);
    }
    mSeparators = separators;
    // The search always starts at the top of the text, wherever the cursor stood.
    mPosition = 0;

    bool found = false;
    bool inSection = false;
    String line;
    while (ReadLine(line)) {
        // The comment test runs before trimming, on the line as Skip left it.
        if (line.IsEmpty() || line[0] == u';') {
            continue;
        }
        line.Trim(_TRIM_SET);
        if (line.IsEmpty()) {
            continue;
        }
        if (line.Length() >= 2 && line[0] == u'[' && line[line.Length() - 1] == u']') {
            // A second header closes the matching section, so only the first block with that name
            // is searched.
            if (inSection) {
                break;
            }
            // For "[Main]" (length 6) Sub(1, 4) gives "Main"; "[]" gives an empty section name.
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
            // For "a=b" = c the closing quote is at 4, the name is "a=b" and the rest " = c" trims
            // to "= c".
            size_t close = line.View().find(first, 1);
            if (close == std::u16string_view::npos) {
                // A malformed line inside the section ends the search with no value.
                break;
            }
            name = line.Sub(1, static_cast<int32_t>(close) - 1);
            rest = line.Sub(static_cast<_dword>(close) + 1);
            rest.Trim(_TRIM_SET);
            if (!rest.FirstUnitIs(u'=')) {
                break;
            }
        } else {
            // For "width = 800" the '=' is at 6, the name trims to "width" and the rest is "=
            // 800".
            int32_t equals = line.IndexOf(u'=');
            if (equals < 0) {
                break;
            }
            name = line.Sub(0, equals);
            name.TrimRight(_TRIM_SET);
            rest = line.Sub(static_cast<_dword>(equals));
        }
        if (name.Equals(key.Text(), true)) {
            // Every leading '=' unit goes, so "==x" yields "x".
            rest.TrimUnitLeft(u'=');
            rest.Trim(_TRIM_SET);
            value = rest;
            found = true;
            break;
        }
    }

    // Every exit from the loop reaches this point, so the caller's cursor and separators always
    // come back.
    mSeparators = savedSeparators;
    mPosition = savedPosition;
    return found;
}

} // namespace kavex
