// The little HTML the headless web engine understands.
//
// The scanner reads start tags with their attributes (quoted, unquoted or
// bare), skips comments, declarations and end tags, and keeps the text of
// <script> and <style> elements raw. It never fails: malformed markup yields
// whatever elements could be read before and after the damage. Attribute
// values have the character references &amp; &lt; &gt; &quot; &apos; &#N;
// and &#xH; decoded. The page is taken as UTF-8.
//
// What the engine does with it:
// - every element is kept with its tag name (ASCII lower case) and its
//   attributes, for IWebView::ReadElements;
// - <iframe src=...> and <frame src=...> name the frames, in document order;
// - <script type="text/x-kavex-external"> holds calls on `window.external`
//   that the engine makes when the document's scripts start (ExternalScript.h).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kavex::ui {

struct HtmlElement {
    std::string tag; // ASCII lower case
    // Attribute names in ASCII lower case, values decoded; in order.
    std::vector<std::pair<std::string, std::string>> attributes;
    // The raw text up to the end tag (script and style elements only).
    std::string text;

    // The first attribute of that (lower-case) name, or null.
    const std::string* Attribute(const std::string& name) const;
};

struct HtmlDocument {
    std::vector<HtmlElement> elements;

    // The src attributes of iframe and frame elements, in order (empty ones skipped).
    std::vector<std::string> FrameSources() const;
    // The text of every script element of type "text/x-kavex-external".
    std::vector<std::string> ExternalScripts() const;
};

HtmlDocument ParseHtml(const std::string& html);

} // namespace kavex::ui
