// The script language of headless test pages: calls on `window.external`.
//
// A page for the headless engine calls the host with
//
//   <script type="text/x-kavex-external">
//     getGsName("S1 Dragon"); consoleMsg('hello')
//     window.external.ismc()
//     consoleMsg()            // no argument at all
//     consoleMsg(42, true, null)
//   </script>
//
// Each call is a method name, optionally prefixed "window.external." or
// "external.", and a parenthesised list of literals: strings in double or
// single quotes (escapes \\ \" \' \n \r \t \uXXXX), numbers (whole numbers
// become int32 when they fit, anything else double), true, false, null and
// undefined (both type none). Calls are separated by ";" or line ends;
// "//" starts a comment to the end of the line. The engine makes the calls
// in order when the document's scripts start. As in a browser, a script with
// a syntax error runs none of its calls.
#pragma once

#include <string>
#include <vector>

#include "common/String.h"
#include "common/Variable.h"

namespace kavex::ui {

struct ExternalScriptCall {
    String method;
    std::vector<Variable> arguments;
};

// Parses one script. False on a syntax error, with the byte offset of the
// error in `errorOffset` (when given) and `calls` left empty.
bool ParseExternalScript(const std::string& script, std::vector<ExternalScriptCall>* calls,
                         size_t* errorOffset = nullptr);

} // namespace kavex::ui
