#include "script/ScriptObject.h"

#include "script/IScriptManager.h"

namespace kavex {

ScriptObject::~ScriptObject() {
    if (mBinding == nullptr) {
        return;
    }
    if (IScriptManager* manager = GetScriptManager()) {
        manager->ReleaseBinding(this);
    }
    // Without a manager there is no state left to detach from.
    delete mBinding;
    mBinding = nullptr;
}

} // namespace kavex
