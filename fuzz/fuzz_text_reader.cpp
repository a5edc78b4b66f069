// The text reader on arbitrary bytes: line, token and rest reading in every
// encoding it detects, and the section-and-key lookup. Every read must end
// (each successful read moves the cursor forward), and a lookup must leave
// the cursor where it was. The section and key looked up come from the text
// itself, so that the fuzzer can make them match.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "common/Log.h"
#include "common/TextReader.h"

namespace {

// Reads with `read` until it reports the end; every success must advance.
template <typename ReadFunction>
void ReadAll(kavex::TextReader& reader, ReadFunction read) {
    kavex::String piece;
    size_t last = reader.Cursor();
    for (;;) {
        if (!read(reader, piece)) break;
        const size_t now = reader.Cursor();
        if (now <= last) std::abort();
        last = now;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (kavex::SetLogEnabled(false), true);
    (void)quiet;
    if (size > (1u << 20)) return 0;

    kavex::TextReader reader(data, kavex::_dword(size));
    reader.Encoding();
    ReadAll(reader, [](kavex::TextReader& r, kavex::String& s) { return r.ReadLine(s); });
    reader.Rewind();
    reader.SetStopAfterLineEnd(size % 2 == 0);
    ReadAll(reader, [](kavex::TextReader& r, kavex::String& s) { return r.ReadToken(s); });
    reader.Rewind();

    // The first two tokens of the text, with the default separators, serve as
    // section and key; a few fixed names cover the launcher's own lookups.
    kavex::String section;
    kavex::String key;
    reader.SetStopAfterLineEnd(false);
    reader.ReadToken(section);
    reader.ReadToken(key);
    if (section.Length() >= 2 && section[0] == u'[') section = section.Sub(1, int32_t(section.Length()) - 2);
    const size_t cursor = reader.Cursor();
    kavex::String value;
    reader.FindValue(section, key, value);
    if (reader.Cursor() != cursor) std::abort();
    reader.FindValue(u"setting", u"url", value);
    reader.FindValue(kavex::String(), kavex::String(), value);
    if (reader.Cursor() != cursor) std::abort();

    reader.Rewind();
    reader.SetSeparators(kavex::String());
    kavex::String rest;
    reader.ReadRest(rest);
    return 0;
}
