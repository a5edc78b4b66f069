// The method tables behind the three groups of KavexLauncher.h that are
// kept in more than one source file. A group joins its tables once, in a
// fixed order, and hands out the joined table from then on.
#pragma once

#include <initializer_list>
#include <span>
#include <vector>

#include "launcher/api/KavexLauncher.h"

namespace kavex {

// Controls, menus and chrome: the native and custom menu bar items and the
// caption buttons (LauncherMenuMethods.cpp).
std::span<const LauncherMethod> LauncherMenuMethods();
// Web and page flow (LauncherWebMethods.cpp) and the game (LauncherGameMethods.cpp).
std::span<const LauncherMethod> LauncherWebMethods();
std::span<const LauncherMethod> LauncherGameMethods();

// The tables one after another.
inline std::vector<LauncherMethod> JoinMethodTables(std::initializer_list<std::span<const LauncherMethod>> tables) {
    std::vector<LauncherMethod> joined;
    for (const auto& table : tables) joined.insert(joined.end(), table.begin(), table.end());
    return joined;
}

} // namespace kavex
