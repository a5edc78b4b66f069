// The headless engine's HTML scanner on arbitrary markup, followed by what
// the engine does with a page: frame sources, the external-call scripts (each
// parsed by the script reader) and the name/value pairs of <param> elements
// as the game page gives them to the host. The scanner never fails, so the
// checks are on its promises: lower-case tag and attribute names, and pairs
// that stay within the size the host accepts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/Log.h"
#include "launcher/web/WebWindow.h"
#include "ui/WebEngine.h"
#include "ui/headless/ExternalScript.h"
#include "ui/headless/HtmlDocument.h"

namespace {

bool HasUpperCase(const std::string& text) {
    for (char c : text) {
        if (c >= 'A' && c <= 'Z') return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (kavex::SetLogEnabled(false), true);
    (void)quiet;
    if (size > (256u << 10)) return 0;
    const std::string html(reinterpret_cast<const char*>(data), size);
    const kavex::ui::HtmlDocument document = kavex::ui::ParseHtml(html);

    // The <param> elements as the headless view hands them to the host.
    std::vector<kavex::ui::WebElement> params;
    for (const kavex::ui::HtmlElement& element : document.elements) {
        if (HasUpperCase(element.tag)) std::abort();
        for (const auto& attribute : element.attributes) {
            if (HasUpperCase(attribute.first)) std::abort();
        }
        if (element.tag != "param") continue;
        kavex::ui::WebElement pair;
        const std::string* name = element.Attribute("name");
        const std::string* value = element.Attribute("value");
        pair.nameIsText = name != nullptr;
        if (name) pair.name = kavex::String::FromUtf8(*name);
        if (value) pair.value = kavex::String::FromUtf8(*value);
        params.push_back(std::move(pair));
    }
    const std::vector<std::pair<kavex::String, kavex::String>> pairs = kavex::pairElements(params);
    size_t total = 0;
    for (const auto& pair : pairs) total += pair.first.Length() + 1 + pair.second.Length() + 1;
    if (pairs.size() > params.size() || total > 8192) std::abort();

    for (const std::string& source : document.FrameSources()) {
        if (source.empty()) std::abort();
    }
    for (const std::string& script : document.ExternalScripts()) {
        std::vector<kavex::ui::ExternalScriptCall> calls;
        size_t errorOffset = 0;
        if (!kavex::ui::ParseExternalScript(script, &calls, &errorOffset)) {
            if (!calls.empty() || errorOffset > script.size()) std::abort();
        }
    }
    return 0;
}
