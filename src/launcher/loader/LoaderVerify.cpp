/*
 * Decides whether a loader file may be loaded and builds the trust settings that decision uses
 * from build-time constants. A signed file is judged only by its signature check. An unsigned file
 * passes only when its computed digest matches an accepted one.
 */
#include "launcher/loader/LoaderVerify.h"

#include "BuildSettings.h"
#include "common/Log.h"
#include "platform/FileCodec.h"

namespace kavex {

LoaderTrust LoaderTrust::FromBuildSettings() {
    LoaderTrust trust;
    trust.mSignerNames = AcceptedSignerNames();
    // Each digest text from the build settings is parsed; entries that parse to a zero digest are
    // dropped.
    for (const char16_t* text : {KAVEX_ACCEPTED_LOADER_DIGESTS}) {
        Digest digest = ParseDigestText(text);
        if (!digest.IsZero()) trust.mAcceptedDigests.push_back(digest);
    }
    trust.mSupportAddress = KAVEX_SUPPORT_ADDRESS;
    trust.mBlacklistAddress = KAVEX_BLACKLIST_ADDRESS;
    return trust;
}

bool VerifyLoaderFile(const String& path, const LoaderTrust& trust, String& statusText) {
    // Caller-supplied anchors take precedence over the built-in set.
    const TrustAnchors& anchors = trust.mAnchors != nullptr ? *trust.mAnchors : TrustAnchors::Builtin();
    if (HasSignature(path)) {
        const SignatureCheck check = CheckSignedFile(path, anchors, &trust.mSignerNames);
        if (check.Accepted()) {
            Trace(u"[MC] Loader %ls verified, signed by \"%ls\"", path.Text(), check.mSigner.Text());
            return true;
        }
        Trace(u"[MC] Loader %ls refused: %ls (signer \"%ls\")", path.Text(), SignatureStatusText(check.mStatus),
              check.mSigner.Text());
        // A signed file that fails is refused here and never falls back to the digest list.
        statusText = String(_LOADER_BAD_SIGNATURE_TEXT) + trust.mSupportAddress;
        return false;
    }
    // The all-zero digest stands for an unreadable file and never matches.
    Digest digest = FileDigest(path);
    if (!digest.IsZero()) {
        for (const Digest& accepted : trust.mAcceptedDigests) {
            if (accepted == digest) {
                Trace(u"[MC] Loader %ls accepted by its digest %ls", path.Text(), DigestText(digest).Text());
                return true;
            }
        }
    }
    Trace(u"[MC] Loader %ls is not signed and its digest %ls is not accepted", path.Text(),
          DigestText(digest).Text());
    // Both refusals append the support address to their status text.
    statusText = String(_LOADER_NOT_ACCEPTED_TEXT) + trust.mSupportAddress;
    return false;
}

} // namespace kavex
