#include "launcher/TencentBridge.h"

#include "common/Log.h"

namespace kavex {

bool createTencentClient(const String& name) {
    // The helper library is part of the QQ game client, which has no build for
    // this platform: the first step, loading it, fails every time. The name is
    // kept for the connect step that follows a successful load.
    static_cast<void>(name);
    Failure(u"[MC] Load QQGameProcMsgHelper library failed!");
    return false;
}

} // namespace kavex
