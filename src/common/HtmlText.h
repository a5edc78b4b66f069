// Text placed inside an HTML document: the pages the program makes itself
// and the pages the demo site fills in per request.
#pragma once

#include <string>

namespace kavex {

// UTF-8 text made safe inside HTML text and in single- or double-quoted
// attribute values: & < > " and ' become character references, everything
// else stays as it is.
std::string HtmlEscape(const std::string& text);

} // namespace kavex
