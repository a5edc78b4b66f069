// Code signatures of program and loader files.
//
// A signed file is its payload followed by a detached DER CMS signature over
// that payload, in the trailer layout that Linux kernel modules use:
//
//   payload
//   CMS SignedData, DER, detached, carrying the signer certificate (and any
//       intermediate certificates given at signing)
//   struct module_signature (12 bytes)
//       offset 0  u8      algo        0
//       offset 1  u8      hash        0
//       offset 2  u8      id_type     2 (PKCS #7 / CMS)
//       offset 3  u8      signer_len  0
//       offset 4  u8      key_id_len  0
//       offset 5  u8[3]   pad         0
//       offset 8  be32    sig_len     length of the CMS block in bytes
//   "~Module signature appended~\n" (28 bytes)
//
// A file verifies when the trailer is exactly of that form, the CMS block is
// exactly sig_len bytes of valid DER, its one signer's signature matches the
// payload, and the signer certificate chains to a trust anchor: the CA
// certificates of the build setting KAVEX_TRUST_ANCHORS (the demo authority
// when unset), and the system's certificate store only when the build
// setting KAVEX_TRUST_SYSTEM_STORE asks for it: any public authority can
// issue a certificate with an accepted common name. The signer name is the
// subject common name of the signer certificate, readable even when the
// chain is not trusted.
#pragma once

#include <memory>
#include <vector>

#include "common/Memory.h"
#include "common/String.h"

namespace kavex {

constexpr char _SIGNATURE_MAGIC[] = "~Module signature appended~\n";
constexpr _dword _SIGNATURE_MAGIC_SIZE = 28;
constexpr _dword _SIGNATURE_INFO_SIZE = 12;
constexpr _dword _SIGNATURE_TAIL_SIZE = _SIGNATURE_INFO_SIZE + _SIGNATURE_MAGIC_SIZE;
constexpr _byte _SIGNATURE_ID_PKCS7 = 2;
// Signer names are cut to this many UTF-16 units.
constexpr _dword _SIGNER_NAME_MAX = 1023;

// A set of trusted root certificates.
class TrustAnchors {
public:
    // An empty set; with `useSystemStore` the system's certificate store is
    // consulted as well.
    explicit TrustAnchors(bool useSystemStore);
    ~TrustAnchors();
    TrustAnchors(const TrustAnchors&) = delete;
    TrustAnchors& operator=(const TrustAnchors&) = delete;

    // The anchors the program trusts: the build's CA certificates, and the
    // system store when the build's settings ask for it. Created on first use.
    static const TrustAnchors& Builtin();

    // Adds every certificate of a PEM text; false when it holds none or
    // something that is not a certificate.
    bool AddPem(const void* pem, _dword size);
    // The same for a PEM file.
    bool AddFile(const String& path);

    struct Store;
    Store* GetStore() const { return mStore.get(); }

private:
    std::unique_ptr<Store> mStore;
};

// Checks the last _SIGNATURE_TAIL_SIZE bytes of a file of `fileSize` bytes
// (the module_signature record and the magic) and gives the length of the
// CMS block before them. False for anything but a well-formed CMS trailer
// whose length fits in the file.
bool CheckSignatureTrailer(const _byte* trailer, _qword fileSize, _dword* cmsLength);

// Where the payload ends when `data` carries a well-formed signature
// trailer (the CMS block itself is not checked); 0 and false otherwise.
bool FindSignatureTrailer(const _byte* data, _dword size, _dword* payloadSize);

// True when the file ends with a well-formed signature trailer, whether or
// not the signature is valid.
bool HasSignature(const String& path);

// Full verification of the file against the given anchors (or the built-in
// ones). Any fault fails; nothing is logged.
bool VerifySignature(const String& path);
bool VerifySignature(const String& path, const TrustAnchors& anchors);
bool VerifySignedBytes(const _byte* data, _dword size, const TrustAnchors& anchors);

// The subject common name of the signer certificate; empty on any failure.
// Failures are traced with the "[FG] ..." lines.
String GetSignerName(const String& path);
String GetSignerNameOfBytes(const _byte* data, _dword size);

// The accepted signer names of the build setting KAVEX_ACCEPTED_SIGNERS.
const std::vector<String>& AcceptedSignerNames();

// True only when the file verifies and its signer name equals one of the
// accepted names exactly (case-sensitive).
bool IsTrustedSigner(const String& path, const std::vector<String>& acceptedNames);
bool IsTrustedSigner(const String& path, const std::vector<String>& acceptedNames, const TrustAnchors& anchors);

// What a full check of a signed file found, first fault first.
enum class SignatureStatus {
    Accepted,           // verifies and names an accepted signer
    NotSigned,          // no signature trailer (or the file cannot be read)
    Malformed,          // a trailer, but the signature block is damaged
    ContentMismatch,    // the signature does not match the file's contents
    ChainNotTrusted,    // the signer certificate does not chain to an anchor
    NotForCodeSigning,  // the signer certificate is not for signing code
    SignerNotAccepted,  // verifies, but the signer's name is not accepted
};

struct SignatureCheck {
    SignatureStatus mStatus = SignatureStatus::NotSigned;
    // The signer's common name when the signature block could be read.
    String mSigner;
    bool Accepted() const { return mStatus == SignatureStatus::Accepted; }
};

// Checks a signed file's bytes against `anchors` and the accepted names
// (any verified signer when `acceptedNames` is null). Nothing is logged
// beyond the "[FG]" lines of reading the signer's name.
SignatureCheck CheckSignedBytes(const _byte* data, _dword size, const TrustAnchors& anchors,
                                const std::vector<String>* acceptedNames);
SignatureCheck CheckSignedFile(const String& path, const TrustAnchors& anchors,
                               const std::vector<String>* acceptedNames);
// A short reason for the log and for operators, such as "the certificate
// chain is not trusted".
const char16_t* SignatureStatusText(SignatureStatus status);

// Signs `payload` with the private key and certificate of two PEM files (the
// certificate file may carry intermediate certificates after the signer's);
// `signedData` receives payload, signature and trailer. False on any fault.
bool SignBytes(const _byte* payload, _dword size, const String& keyPath, const String& certPath,
               ByteBuffer& signedData);

// Signs the file at `path` and writes the signed file atomically to
// `outputPath` (which may be the same path). A signature the input already
// carries is replaced, not signed over.
bool SignFile(const String& path, const String& keyPath, const String& certPath, const String& outputPath);

} // namespace kavex
