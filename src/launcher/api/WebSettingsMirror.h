// The web host keeps its own record of the settings it reads
// (webHostSettings(), launcher/web/WebHostLink.h), because it sits below the
// launcher and cannot see LauncherState. The launcher's state stays the
// record the scripts write; every script method that changes one of these
// settings hands the current values down at once, so the pages follow a
// change made at any time, also from a button's `onClick`.
#pragma once

#include "launcher/state/LauncherState.h"

namespace kavex {

// Gives the pages the skin's frame colour as their background. (The page
// addresses, the kick function, the prompt texts, the game margins,
// `enableScrollBar` and `title` live in the web host's record itself.)
void publishWebHostSettings(const LauncherState& state);

} // namespace kavex
