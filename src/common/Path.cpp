// Path helpers (see Path.h). These rules make the keys of resource archives
// and the names of cache files, so they are kept unit for unit.
#include "common/Path.h"

#include <string>

namespace kavex {

namespace {

// The engine separator; PathSanitize also uses it to find the `..` and `.` parts it resolves.
constexpr char16_t _SEPARATOR = u'\\';
// Units marked for deletion by PathSanitize; the mark is the unit `?`.
constexpr char16_t _DELETE_MARK = u'?';

// Gives the last occurrence of the unit when `last` is set and the first otherwise; -1 when the
// unit is absent.
int32_t LastIndex(const String& text, char16_t unit, bool last)
{
    return last ? text.LastIndexOf(unit) : text.IndexOf(unit);
}

// Position of the directory separator: `\`, else `/`, else `:`; -1 when none.
int32_t DirectorySeparator(const String& path, bool last)
{
    // Any `\` wins over a `/` at a later position, so for "a\b/c" the result is 1 even though `/`
    // is at 3.
    int32_t at = LastIndex(path, u'\\', last);
    if (at < 0)
        at = LastIndex(path, u'/', last);
    if (at < 0)
        at = LastIndex(path, u':', last);
    return at;
}

} // namespace

String PathNormalizeSeparators(const String& path)
{
    String result(path);
    result.ReplaceUnit(u'/', _SEPARATOR);
    // This check runs after `/` became `\`, so "./a/" becomes ".\a\", then "a\", then "a".
    if (result.StartsWith(u".\\"))
        result.Remove(0, 2);
    result.TrimUnitRight(_SEPARATOR);
    return result;
}

bool PathIsAbsolute(const char16_t* path)
{
    if (path == nullptr)
        return false;
    if (path[0] == u'\\' && path[1] == u'\\')
        return true;
    const char16_t letter = FoldUpper(path[0]);
    // Only the first two units are looked at, so "c:x" counts as absolute just as "C:\x" does.
    return letter >= u'A' && letter <= u'Z' && path[1] == u':';
}

String PathNameWithoutExtension(const String& path)
{
    // The last `.` anywhere counts, including one in a directory name: "dir.v2\file" gives "dir"
    // here and "v2\file" from PathExtension.
    const int32_t dot = path.LastIndexOf(u'.');
    return dot < 0 ? path : path.Sub(0, dot);
}

String PathExtension(const String& path)
{
    const int32_t dot = path.LastIndexOf(u'.');
    return dot < 0 ? String() : path.Sub(_dword(dot) + 1);
}

String PathDirectory(const String& path, bool last)
{
    const int32_t at = DirectorySeparator(path, last);
    return at < 0 ? String() : path.Sub(0, at);
}

String PathBaseName(const String& path, bool keepDirectory, bool keepExtension)
{
    String name(path);
    if (!keepDirectory) {
        const int32_t at = DirectorySeparator(name, true);
        // The name starts one past the separator, so "a\b.txt" keeps "b.txt" before the extension
        // step.
        if (at >= 0)
            name = name.Sub(_dword(at) + 1);
    }
    if (!keepExtension)
        name = PathNameWithoutExtension(name);
    return name;
}

String PathJoin(const String& directory, const String& name)
{
    String joined;
    // An absolute name ignores the directory, and a directory of "." adds nothing, so "." with "x"
    // gives "x".
    if (!PathIsAbsolute(name.Text()) && !directory.IsEmpty() && !directory.Equals(u".")) {
        joined = directory;
        joined.AppendUnit(_SEPARATOR);
        joined += name;
    } else {
        joined = name;
    }
    // Lower-casing before sanitizing makes names that differ only in ASCII case give one key.
    joined.ToLower();
    return PathSanitize(joined);
}

String PathSanitize(const String& path)
{
    static constexpr char16_t _HTTP[] = u"http://";
    constexpr _dword httpLength = 7;
    if (path.StartsWith(_HTTP)) {
        String rest = path.Sub(httpLength);
        rest.ReplaceUnit(u'\\', u'#');
        rest.ReplaceUnit(u'/', u'#');
        rest.ReplaceUnit(u':', u'#');
        return rest;
    }

    std::u16string text(path.View());
    for (char16_t& unit : text) {
        if (unit == u'/')
            unit = _SEPARATOR;
    }
    // A text starting with `.` only has its separators converted; "..\a\..\b" comes back as
    // "..\a\..\b".
    if (!text.empty() && text[0] == u'.')
        return String(std::u16string_view(text));

    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != _SEPARATOR)
            continue;
        // For "a\b\..\c" the `..` ends at index 6; units 4 to 6 are marked, then the separator at
        // 3 and the name "b" at 2, leaving "a\c".
        if (i > 1 && text[i - 1] == u'.' && text[i - 2] == u'.') {
            text[i] = text[i - 1] = text[i - 2] = _DELETE_MARK;
            // The directory the `..` leaves: its separator and its name. Parts an
            // earlier `..` already removed are passed over, so `a\b\..\..\c` gives `c`.
            size_t k = i - 2;
            while (k > 0 && text[k - 1] == _DELETE_MARK)
                --k;
            if (k > 0 && text[k - 1] == _SEPARATOR) {
                text[--k] = _DELETE_MARK;
            }
            while (k > 0 && text[k - 1] != _SEPARATOR && text[k - 1] != _DELETE_MARK)
                text[--k] = _DELETE_MARK;
        } else if (i >= 1 && text[i - 1] == u'.') {
            // A single `.` before a separator is marked with it, so "a\.\b" gives "a\b".
            text[i] = text[i - 1] = _DELETE_MARK;
        }
    }

    std::u16string result;
    result.reserve(text.size());
    // Marked units are dropped here, together with any `?` that was already in the text.
    for (char16_t unit : text) {
        if (unit != _DELETE_MARK)
            result.push_back(unit);
    }
    return String(std::u16string_view(result));
}

} // namespace kavex
