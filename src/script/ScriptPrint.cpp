/*
 * Lets a script write a line to the log: it opens a call on the script manager, joins the text of
 * every argument with ", ", writes the line to Trace and closes the call. Registration binds this
 * one function under two global names.
 */
#include "script/ScriptPrint.h"

#include "common/Log.h"

namespace kavex {

int ScriptPrint(lua_State*) {
    IScriptManager* manager = GetScriptManager();
    if (manager == nullptr) {
        return 0;
    }
    // A failed BeginCall still goes through EndCall, so the pending error reaches the script.
    if (manager->BeginCall(nullptr) == nullptr) {
        manager->SetPendingError(u"Internal Error : function empty");
        return manager->EndCall();
    }
    String line;
    int count = manager->GetArgCount();
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            line += u", ";
        }
        line += manager->GetArgString(i);
    }
    Trace(u"%ls", line.Text());
    return manager->EndCall();
}

void RegisterPrintFunctions(IScriptManager& manager) {
    // The data only has to be present; the function itself serves.
    void* data = reinterpret_cast<void*>(&ScriptPrint);
    manager.RegisterFunction(u"print", data, &ScriptPrint, false);
    manager.RegisterFunction(u"_info", data, &ScriptPrint, false);
}

} // namespace kavex
