// The headless engine's external-call scripts (calls on window.external) of
// arbitrary text. A script either parses into calls or fails as a whole with
// an error offset inside the text; a parsed script parses the same way again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/Log.h"
#include "ui/headless/ExternalScript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (kavex::SetLogEnabled(false), true);
    (void)quiet;
    if (size > (64u << 10)) return 0;
    const std::string script(reinterpret_cast<const char*>(data), size);
    std::vector<kavex::ui::ExternalScriptCall> calls;
    size_t errorOffset = size + 1;
    const bool ok = kavex::ui::ParseExternalScript(script, &calls, &errorOffset);
    if (!ok) {
        if (!calls.empty() || errorOffset > size) std::abort();
        return 0;
    }
    std::vector<kavex::ui::ExternalScriptCall> again;
    if (!kavex::ui::ParseExternalScript(script, &again, nullptr) || again.size() != calls.size()) std::abort();
    for (size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].method.IsEmpty() || !(calls[i].method == again[i].method) ||
            calls[i].arguments.size() != again[i].arguments.size()) {
            std::abort();
        }
    }
    return 0;
}
