// Whether a loader file may be loaded: a signed file must verify against the
// trust anchors and name an accepted signer; an unsigned file must have one
// of the accepted digests. Nothing that fails is ever handed to the system's
// module loader.
#pragma once

#include <vector>

#include "common/Digest.h"
#include "common/String.h"
#include "platform/Signature.h"

namespace kavex {

struct LoaderTrust {
    // Null: the build's own anchors (TrustAnchors::Builtin).
    const TrustAnchors* mAnchors = nullptr;
    std::vector<String> mSignerNames;
    // Engine digests of unsigned loader files accepted as they are.
    std::vector<Digest> mAcceptedDigests;
    // Added to the error texts the player sees.
    String mSupportAddress;
    // Where the loader blacklist is fetched from.
    String mBlacklistAddress;

    // The build settings' values.
    static LoaderTrust FromBuildSettings();
};

// The status texts of a refused loader (followed by the support address).
inline constexpr const char16_t* _LOADER_BAD_SIGNATURE_TEXT = u"Invalid signature of loader, contact ";
inline constexpr const char16_t* _LOADER_NOT_ACCEPTED_TEXT = u"Invalid loader, contact ";
inline constexpr const char16_t* _LOADER_BLACKLISTED_TEXT = u"Illegle loader, contact ";

// True when the file may be loaded; otherwise `statusText` receives the
// text to show. A missing or unreadable file is refused as unsigned.
bool VerifyLoaderFile(const String& path, const LoaderTrust& trust, String& statusText);

} // namespace kavex
