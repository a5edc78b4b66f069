// The micro-client's self-upgrade: the program compares its own file with
// the release the operator publishes and, when they differ, downloads the
// release beside the installed program and hands over to it. The hand-over
// is a relay of three processes: the release copies itself over the
// installed program (" /copy " + old path), restarts it (" /delete " + the
// download), and the restarted program deletes the download.
//
// The check works only while the copying window (frame window 6) exists; its
// progress bar shows how far it got.
#pragma once

#include <vector>

#include "common/String.h"
#include "launcher/state/LauncherState.h"
#include "platform/Signature.h"

namespace kavex {

// Whose signature a release must carry before it is started.
struct UpgradeTrust {
    // Null: the build's own anchors (TrustAnchors::Builtin).
    const TrustAnchors* mAnchors = nullptr;
    std::vector<String> mSignerNames;
};
// The process-wide trust; the build's accepted signer names until changed.
UpgradeTrust& upgradeTrust();

// Whether an answer of the digest address is a release digest: exactly 32
// hexadecimal digits. The comparison that follows is case-sensitive, so an
// answer in capitals is taken but never equals a computed digest.
bool isReleaseDigestText(const String& text);

// "<kavex folder>/<appName>/<fileName>[<digest>]": where a release goes.
String upgradeTargetPath(const LauncherState& state, const String& releaseDigest);

// The command line the release is started with: the release, then
// `passArgs` after a blank when there are any, then " /copy " and the
// running program.
String upgradeCommandLine(const String& target, const String& passArgs, const String& programFile);

// True when the file verifies and names a signer the trust accepts;
// otherwise the reason and the signer are logged.
bool isTrustedRelease(const String& path, const UpgradeTrust& trust);

// Deletes releases an interrupted hand-over left in the install folder
// ("<fileName>[...]"), except the running program itself.
void removeStaleUpgradeDownloads(const LauncherState& state);

// The whole check (copy mode 0): digest fetch, download while the copying
// window pumps, verification and the start of the release. On a start the
// run state becomes 2; every failure leaves the program running as it is
// and no download behind.
void runSelfUpgradeCheck(LauncherState& state);

} // namespace kavex
