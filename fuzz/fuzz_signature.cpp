// Signed files of arbitrary bytes: the trailer checks, full verification
// against one fixed trust anchor (the self-signed certificate below, which
// also signed the seeds, so that mutations reach the CMS and chain checks
// and not only the trailer) and the signer name. A file whose trailer is
// refused can never verify.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "common/Log.h"
#include "platform/Signature.h"

namespace {

// A self-signed code-signing certificate ("Fuzz Signer", P-256) used only here.
constexpr char _FUZZ_ANCHOR_PEM[] =
    "-----BEGIN CERTIFICATE-----\n"
    "MIIBpjCCAUugAwIBAgIUFEqKPnnTEZJ/UKHwqwYhWxrYLvgwCgYIKoZIzj0EAwIw\n"
    "FjEUMBIGA1UEAwwLRnV6eiBTaWduZXIwIBcNMjYxMjE1MTMxNDU4WhgPMjEyNjEx\n"
    "MjExMzE0NThaMBYxFDASBgNVBAMMC0Z1enogU2lnbmVyMFkwEwYHKoZIzj0CAQYI\n"
    "KoZIzj0DAQcDQgAE6bwx08PbzJYWLvn8T8EtngorG6ErJ3xDDPuzpLMiuIlcGnKU\n"
    "pSVZRihVd2pnBWFe0HozZV5oGvfeP4biuNm9C6N1MHMwHQYDVR0OBBYEFHLQHezQ\n"
    "CqNFoEHpjGnoMmUdgHfqMB8GA1UdIwQYMBaAFHLQHezQCqNFoEHpjGnoMmUdgHfq\n"
    "MA8GA1UdEwEB/wQFMAMBAf8wEwYDVR0lBAwwCgYIKwYBBQUHAwMwCwYDVR0PBAQD\n"
    "AgKEMAoGCCqGSM49BAMCA0kAMEYCIQDRbHiYSuThVcc4fgaQ7KXeR2B95Cy4Y5hC\n"
    "MVrD9+M76gIhAO/5XuUYAm2Vwt0Fed7umOu4l6GQZzvBq+DNJew8xupR\n"
    "-----END CERTIFICATE-----\n"
    ;

const kavex::TrustAnchors& Anchors() {
    static const kavex::TrustAnchors* anchors = [] {
        auto* made = new kavex::TrustAnchors(false);
        if (!made->AddPem(_FUZZ_ANCHOR_PEM, kavex::_dword(sizeof(_FUZZ_ANCHOR_PEM) - 1))) std::abort();
        return made;
    }();
    return *anchors;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (kavex::SetLogEnabled(false), true);
    (void)quiet;
    if (size > (1u << 20)) return 0;
    const kavex::_dword length = kavex::_dword(size);

    kavex::_dword payloadSize = 0;
    const bool trailer = kavex::FindSignatureTrailer(data, length, &payloadSize);
    if (trailer) {
        if (payloadSize > length - kavex::_SIGNATURE_TAIL_SIZE) std::abort();
        kavex::_dword cmsLength = 0;
        if (!kavex::CheckSignatureTrailer(data + length - kavex::_SIGNATURE_TAIL_SIZE, size, &cmsLength) ||
            payloadSize + cmsLength + kavex::_SIGNATURE_TAIL_SIZE != length) {
            std::abort();
        }
    } else if (payloadSize != 0) {
        std::abort();
    }

    const bool verified = kavex::VerifySignedBytes(data, length, Anchors());
    if (verified && !trailer) std::abort();
    const kavex::String name = kavex::GetSignerNameOfBytes(data, length);
    if (verified && name.IsEmpty()) std::abort();
    if (name.Length() > kavex::_SIGNER_NAME_MAX) std::abort();
    return 0;
}
