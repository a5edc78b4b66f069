// The bridge to the QQ game client, which talks to the running client through
// its helper library ("QQGameProcMsgHelper.dll" where the client exists).
//
// The client object belongs to the launcher for the rest of the run. No such
// library exists on this platform, so connecting reports the same failure
// the launcher reports when the library cannot be loaded, and the script and
// the game go on without the bridge.
#pragma once

#include "common/String.h"

namespace kavex {

// Loads the helper library when needed, creates and initialises a client
// object and connects it under `name`. False (with the reason in the log)
// when any step fails; each call creates a further client object.
bool createTencentClient(const String& name);

} // namespace kavex
