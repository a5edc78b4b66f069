// Reading name/value pairs out of a page (the game page's <param> elements).
//
// Each element with a name attribute gives one pair, its name and value
// trimmed of spaces and tabs and each cut to 8192 characters. All pairs
// together hold at most 8192 characters, counting one line break after each
// name and each value as the page's text form does; the first pair that
// does not fit and everything after it are dropped. An element without a
// name is skipped; an empty value still gives a pair.
//
// Pairs are kept whole rather than joined into one text and split again at
// line breaks: a value holding a line break would otherwise shift every
// later name onto the wrong value.
#include <algorithm>

#include "common/Log.h"
#include "launcher/web/WebSite.h"
#include "launcher/web/WebWindow.h"

namespace kavex {

namespace {

constexpr _dword _MAX_PIECE = 8192;
constexpr _dword _MAX_TOTAL = 8192;

String Piece(const String& text) {
    String piece = text.Length() > _MAX_PIECE ? text.Sub(0, _MAX_PIECE) : text;
    piece.Trim(u" \t");
    return piece;
}

} // namespace

std::vector<std::pair<String, String>> pairElements(const std::vector<ui::WebElement>& elements) {
    std::vector<std::pair<String, String>> pairs;
    _dword total = 0;
    for (const ui::WebElement& element : elements) {
        if (!element.nameIsText) continue;
        const _dword nameLength = std::min(element.name.Length(), _MAX_PIECE);
        const _dword valueLength = std::min(element.value.Length(), _MAX_PIECE);
        const _dword size = nameLength + 1 + valueLength + 1;
        if (total + size > _MAX_TOTAL) {
            Trace(u"[MC] Element pairs beyond %u characters dropped", _MAX_TOTAL);
            break;
        }
        total += size;
        pairs.emplace_back(Piece(element.name), Piece(element.value));
    }
    return pairs;
}

std::vector<std::pair<String, String>> collectElementPairs(WebWindow& window, const String& tagName) {
    std::vector<ui::WebElement> elements;
    if (!window.mSite || !window.mSite->View()->ReadElements(tagName, &elements)) return {};
    return pairElements(elements);
}

} // namespace kavex
