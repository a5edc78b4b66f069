// The page side of the WebKitGTK engine: the user script injected at
// document start into every frame.
//
// It defines `window.external` with exactly the host's method names. `ismc`
// answers in the page (the host's answer never changes); every other call is
// posted to the script message handler "kavex" with its arguments, the
// calling document's address and whether it is a frame, and returns the
// host's answer to the previous call of that method. The script also
// reports the name/value pairs of the watched tags of its document (again
// whenever the document changes, through a MutationObserver), with the
// frame's path of indices from the top document.
//
// Every message carries a secret made for the view. The script keeps it in a
// closure the page's own scripts cannot read, so a page cannot forge the
// document address or frame flag of a call by posting to the handler itself.
#pragma once

#include <string>
#include <vector>

namespace kavex::ui::gtk {

constexpr const char* _BRIDGE_HANDLER = "kavex";

std::string BridgeScript(const std::string& secret, const std::vector<std::string>& methods,
                         const std::vector<std::string>& tags);
// The style sheet that removes scroll bars from the top document.
constexpr const char* _NO_SCROLL_BARS_CSS = "html, body { overflow: hidden !important; }";

} // namespace kavex::ui::gtk
