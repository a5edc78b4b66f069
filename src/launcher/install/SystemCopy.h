// A program installed for the whole machine (a package's /usr/bin/kavex)
// cannot replace itself when the game's site offers a newer release. Started
// from there, it seeds the player's installed copy in the data folder and
// hands the start over to that copy, which then keeps itself up to date.
#pragma once

#include "launcher/state/LauncherState.h"

namespace kavex {

// True for a program file the player cannot replace: one in a folder this
// process may not write, or one under the system's own program folders.
bool runsFromSystemFolder(const String& programFile);

// True when the installed copy must be (re)written from the system's
// program: it is missing, or the system's program changed since the copy was
// last seeded from it (a package update). The copy's own upgrades from the
// game's site do not count.
bool installedCopyNeedsSeed(const String& programFile, const String& installedCopy);
// Writes the installed copy from the system's program and records which
// program it came from.
bool seedInstalledCopy(const String& programFile, const String& installedCopy);

// At start-up, once the data folder is chosen: for an ordinary start of a
// system-wide program, writes the installed copy where needed and starts it
// with the same command line. True when the copy took over (the caller
// leaves); false when this process goes on as before.
bool handOverToInstalledCopy(LauncherState& state);

} // namespace kavex
