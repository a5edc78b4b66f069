/*
 * Appends and checks detached CMS signatures at the end of files, using OpenSSL. A signed file is
 * read in full, ParseSignature finds the trailer and decodes the CMS block before it, and the
 * payload in front of that block is handed to CMS_verify through SignedContent. The TrustAnchors
 * object supplies the X509_STORE that checks the signer's chain. CheckSignedBytes runs the checks
 * in a fixed order and reports the first failure as a SignatureStatus. SignBytes produces the same
 * layout that FindSignatureTrailer reads back. Most paths end with ERR_clear_error so the thread's
 * OpenSSL error queue is left empty.
 */
#include "platform/Signature.h"

#include <cerrno>
#include <cstring>

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "BuildSettings.h"
#include "common/Log.h"
#include "platform/File.h"
#include "platform/FileSystem.h"

namespace kavex {

// Holds the OpenSSL store behind a TrustAnchors object. It is null when X509_STORE_new failed, and
// AddPem and VerifySignedBytes then return false.
struct TrustAnchors::Store {
    X509_STORE* mStore = nullptr;
};

namespace {

// Adapts an OpenSSL free function to unique_ptr, so each parsed object is released on every return
// path of the functions below.
template <typename T, void (*Free)(T*)> struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using CmsPtr = std::unique_ptr<CMS_ContentInfo, Deleter<CMS_ContentInfo, CMS_ContentInfo_free>>;
using X509Ptr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;

// sk_X509_pop_free frees the stack and the certificates in it. It suits stacks that own their
// entries, such as the one SignBytes fills.
void FreeCertStack(STACK_OF(X509) * certs) { sk_X509_pop_free(certs, X509_free); }
using CertStackPtr = std::unique_ptr<STACK_OF(X509), Deleter<STACK_OF(X509), FreeCertStack>>;

// Big-endian read of the sig_len field; for example, bytes 00 00 01 2C give 300.
_dword ReadBe32(const _byte* p) { return (_dword(p[0]) << 24) | (_dword(p[1]) << 16) | (_dword(p[2]) << 8) | p[3]; }

bool ReadWholeFile(const String& path, ByteBuffer& buffer) { return FileSystem::ReadFile(buffer, path); }

// Parses the CMS block of a signed file: exactly sig_len bytes of DER
// SignedData whose content is detached. Null when the trailer or the block
// is malformed.
CmsPtr ParseSignature(const _byte* data, _dword size, _dword* payloadSize) {
    if (!FindSignatureTrailer(data, size, payloadSize)) return nullptr;
    // For example, a 1000-byte file with sig_len 300 has a payload of 1000 - 300 - 40 = 660 bytes,
    // so the DER block runs from byte 660 to byte 959.
    _dword length = size - *payloadSize - _SIGNATURE_TAIL_SIZE;
    const unsigned char* cursor = data + *payloadSize;
    CmsPtr cms(d2i_CMS_ContentInfo(nullptr, &cursor, long(length)));
    // Bytes left over after the DER object would mean the trailer's length
    // and the signature disagree, which no honest signer produces.
    if (cms == nullptr || cursor != data + *payloadSize + length) return nullptr;
    // Only SignedData with detached content is accepted, because the signed content is the payload
    // in front of the block, not anything inside it.
    if (OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed || CMS_is_detached(cms.get()) != 1) return nullptr;
    return cms;
}

// A signer certificate that names its uses must allow code signing.
bool AllowsCodeSigning(X509* certificate) {
    // A certificate that lacks the extended key usage extension, or the key usage extension,
    // passes that check. When the extension is present, the code-signing bit or the
    // digital-signature bit must be set.
    uint32_t flags = X509_get_extension_flags(certificate);
    if ((flags & EXFLAG_XKUSAGE) && !(X509_get_extended_key_usage(certificate) & XKU_CODE_SIGN)) return false;
    if ((flags & EXFLAG_KUSAGE) && !(X509_get_key_usage(certificate) & KU_DIGITAL_SIGNATURE)) return false;
    return true;
}

String CommonName(X509* certificate) {
    X509_NAME* subject = X509_get_subject_name(certificate);
    // Only the first common-name entry of the subject is used. A subject without one yields an
    // empty name.
    int index = subject ? X509_NAME_get_index_by_NID(subject, NID_commonName, -1) : -1;
    if (index < 0) return String();
    unsigned char* utf8 = nullptr;
    int length = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, index)));
    if (length < 0) return String();
    String name = String::FromUtf8(std::string_view(reinterpret_cast<const char*>(utf8), size_t(length)));
    OPENSSL_free(utf8);
    // For example, a 1500-unit name keeps its first 1023 units.
    if (name.Length() > _SIGNER_NAME_MAX) name = name.Sub(0, int32_t(_SIGNER_NAME_MAX));
    return name;
}


// The signed payload as CMS_verify reads it. CMS_verify copies a memory BIO
// into one of its own and, when the signature names a digest it cannot set
// up, returns without freeing that copy (one BIO lost per call, so a stream
// of crafted files would grow the heap). A pass-through filter on top means
// the content is not a memory BIO to it, and it reads the read-only buffer
// directly.
BioPtr SignedContent(const _byte* data, _dword payloadSize) {
    // If either BIO cannot be made, the other is freed and null is returned. On success, freeing
    // the filter with BIO_free_all also frees the memory BIO under it. The memory BIO does not
    // copy `data`, so the bytes must outlive the returned pointer.
    BioPtr content(BIO_new(BIO_f_null()));
    BIO* payload = BIO_new_mem_buf(data, int(payloadSize));
    if (content && payload) {
        BIO_push(content.get(), payload);
    } else {
        BIO_free(payload);
        content.reset();
    }
    return content;
}

} // namespace

// `trailer` points at the last 40 bytes of the file: the 12-byte module_signature record at
// offsets 0 to 11, then the 28-byte magic.
bool CheckSignatureTrailer(const _byte* trailer, _qword fileSize, _dword* length) {
    if (std::memcmp(trailer + _SIGNATURE_INFO_SIZE, _SIGNATURE_MAGIC, _SIGNATURE_MAGIC_SIZE) != 0) return false;
    // algo, hash, signer_len, key_id_len and the padding are unused with CMS
    // and must be zero; the id type must say CMS.
    if (trailer[2] != _SIGNATURE_ID_PKCS7) return false;
    if (trailer[0] | trailer[1] | trailer[3] | trailer[4] | trailer[5] | trailer[6] | trailer[7]) return false;
    *length = ReadBe32(trailer + 8);
    // The CMS block must be at least one byte long and must fit in front of the trailer. In a
    // 1000-byte file, sig_len may be 1 to 960, and a payload of zero bytes is allowed.
    return fileSize >= _SIGNATURE_TAIL_SIZE && *length > 0 && *length <= fileSize - _SIGNATURE_TAIL_SIZE;
}

namespace {

// Peeks at the last error without removing it, so the caller's ERR_clear_error still empties the
// queue afterwards.
_dword LastCryptoError() { return _dword(ERR_peek_last_error()); }

} // namespace

TrustAnchors::TrustAnchors(bool useSystemStore) : mStore(new Store) {
    mStore->mStore = X509_STORE_new();
    // A failed allocation leaves an object whose store is null; the functions that use it then
    // return false.
    if (mStore->mStore == nullptr) return;
    // CMS verification would otherwise demand the e-mail signing purpose; the
    // code-signing use of the signer certificate is checked separately.
    X509_STORE_set_purpose(mStore->mStore, X509_PURPOSE_ANY);
    // A failure to load the system paths is not reported. The ERR_clear_error that follows
    // discards whatever errors it queued.
    if (useSystemStore) X509_STORE_set_default_paths(mStore->mStore);
    ERR_clear_error();
}

TrustAnchors::~TrustAnchors() {
    if (mStore) X509_STORE_free(mStore->mStore);
}

const TrustAnchors& TrustAnchors::Builtin() {
    // The lambda runs once, on first call. The object is never deleted, so the returned reference
    // stays valid for the rest of the program.
    static const TrustAnchors* anchors = [] {
        auto* made = new TrustAnchors(KAVEX_TRUST_SYSTEM_STORE != 0);
        static const char pem[] = KAVEX_TRUST_ANCHOR_PEM;
        // sizeof counts the closing zero of the string, so only a PEM text of at least one
        // character is added.
        if (sizeof(pem) > 1) made->AddPem(pem, _dword(sizeof(pem) - 1));
        return made;
    }();
    return *anchors;
}

bool TrustAnchors::AddPem(const void* pem, _dword size) {
    if (mStore->mStore == nullptr || pem == nullptr || size == 0) return false;
    BioPtr bio(BIO_new_mem_buf(pem, int(size)));
    int added = 0;
    while (bio) {
        X509Ptr certificate(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
        if (!certificate) break;
        // Certificates added before a failing one stay in the store, even though the function
        // returns false.
        if (X509_STORE_add_cert(mStore->mStore, certificate.get()) != 1) {
            ERR_clear_error();
            return false;
        }
        ++added;
    }
    // The loop ends at the first thing that is not a certificate; only the
    // end of the text is a clean ending.
    unsigned long error = ERR_peek_last_error();
    // When the text runs out, PEM_read_bio_X509 reports "no start line". Any other reason means a
    // damaged or non-certificate block, so the function returns false.
    bool cleanEnd = error == 0 || ERR_GET_REASON(error) == PEM_R_NO_START_LINE;
    ERR_clear_error();
    return added > 0 && cleanEnd;
}

bool TrustAnchors::AddFile(const String& path) {
    ByteBuffer buffer;
    return ReadWholeFile(path, buffer) && AddPem(buffer.Data(), buffer.Size());
}

bool FindSignatureTrailer(const _byte* data, _dword size, _dword* payloadSize) {
    // Zeroed first, so every failing return leaves a payload size of 0.
    if (payloadSize) *payloadSize = 0;
    if (data == nullptr || size < _SIGNATURE_TAIL_SIZE) return false;
    _dword length = 0;
    if (!CheckSignatureTrailer(data + size - _SIGNATURE_TAIL_SIZE, size, &length)) return false;
    // Same arithmetic as in ParseSignature: size 1000 and length 300 give 660.
    if (payloadSize) *payloadSize = size - _SIGNATURE_TAIL_SIZE - length;
    return true;
}

bool HasSignature(const String& path) {
    File file;
    if (!file.OpenRead(path)) return false;
    _qword size = file.Size();
    if (size < _SIGNATURE_TAIL_SIZE) return false;
    _byte trailer[_SIGNATURE_TAIL_SIZE];
    _dword length = 0;
    // Reads only the last 40 bytes. The CMS block itself is neither parsed nor verified here.
    return file.SeekFromEnd(-int64_t(_SIGNATURE_TAIL_SIZE)) && file.Read(trailer, _SIGNATURE_TAIL_SIZE) &&
           CheckSignatureTrailer(trailer, size, &length);
}

bool VerifySignedBytes(const _byte* data, _dword size, const TrustAnchors& anchors) {
    X509_STORE* store = anchors.GetStore() ? anchors.GetStore()->mStore : nullptr;
    if (store == nullptr) return false;
    _dword payloadSize = 0;
    CmsPtr cms = ParseSignature(data, size, &payloadSize);
    if (!cms) {
        ERR_clear_error();
        return false;
    }
    STACK_OF(CMS_SignerInfo)* signers = CMS_get0_SignerInfos(cms.get());
    // Exactly one SignerInfo is allowed. A block with two signers fails even when both are valid.
    if (signers == nullptr || sk_CMS_SignerInfo_num(signers) != 1) return false;
    BioPtr content = SignedContent(data, payloadSize);
    // CMS_BINARY hands the payload bytes over without text canonicalisation. CMS_verify checks the
    // digest against the payload and the signer's chain against `store`.
    bool verified = content && CMS_verify(cms.get(), nullptr, store, content.get(), nullptr, CMS_BINARY) == 1;
    if (verified) {
        CertStackPtr signerCerts(CMS_get0_signers(cms.get()));
        // The signer certificate found by CMS_verify must be unique and must allow code signing.
        verified = signerCerts && sk_X509_num(signerCerts.get()) == 1 &&
                   AllowsCodeSigning(sk_X509_value(signerCerts.get(), 0));
        // CMS_get0_signers hands out borrowed certificates in a new stack.
        if (signerCerts) sk_X509_free(signerCerts.release());
    }
    // Leaves the thread's OpenSSL error queue empty whatever the outcome, so later OpenSSL calls
    // do not see stale errors.
    ERR_clear_error();
    return verified;
}

bool VerifySignature(const String& path, const TrustAnchors& anchors) {
    ByteBuffer buffer;
    return ReadWholeFile(path, buffer) && VerifySignedBytes(buffer.Data(), buffer.Size(), anchors);
}

bool VerifySignature(const String& path) { return VerifySignature(path, TrustAnchors::Builtin()); }

// The signature itself is never verified here, so a name is returned even for a tampered or
// untrusted file. With several signers, only the first is used.
String GetSignerNameOfBytes(const _byte* data, _dword size) {
    _dword payloadSize = 0;
    CmsPtr cms = ParseSignature(data, size, &payloadSize);
    if (!cms) {
        Trace(u"[FG] CryptQueryObject fail %x", LastCryptoError());
        ERR_clear_error();
        return String();
    }
    STACK_OF(CMS_SignerInfo)* signers = CMS_get0_SignerInfos(cms.get());
    if (signers == nullptr || sk_CMS_SignerInfo_num(signers) < 1) {
        Trace(u"[FG] CryptMsgGetParam size fail %x", LastCryptoError());
        ERR_clear_error();
        return String();
    }
    CMS_SignerInfo* signer = sk_CMS_SignerInfo_value(signers, 0);
    ASN1_OCTET_STRING* keyId = nullptr;
    X509_NAME* issuer = nullptr;
    ASN1_INTEGER* serial = nullptr;
    if (signer == nullptr || CMS_SignerInfo_get0_signer_id(signer, &keyId, &issuer, &serial) != 1) {
        Trace(u"[FG] CryptMsgGetParam fail %x", LastCryptoError());
        ERR_clear_error();
        return String();
    }
    // Match the signer information against the certificates the signature
    // carries (by issuer and serial number, or by key identifier).
    X509* certificate = nullptr;
    // CMS_get1_certs returns new references. CommonName copies the name out before pop_free
    // releases them.
    STACK_OF(X509)* carried = CMS_get1_certs(cms.get());
    for (int i = 0; carried && i < sk_X509_num(carried) && certificate == nullptr; ++i) {
        X509* candidate = sk_X509_value(carried, i);
        if (CMS_SignerInfo_cert_cmp(signer, candidate) == 0) certificate = candidate;
    }
    String name;
    if (certificate == nullptr)
        Trace(u"[FG] CertFindCertificateInStore fail %x", LastCryptoError());
    else
        name = CommonName(certificate);
    sk_X509_pop_free(carried, X509_free);
    ERR_clear_error();
    return name;
}

String GetSignerName(const String& path) {
    ByteBuffer buffer;
    if (!ReadWholeFile(path, buffer)) {
        Trace(u"[FG] CryptQueryObject fail %x", _dword(errno));
        return String();
    }
    return GetSignerNameOfBytes(buffer.Data(), buffer.Size());
}

const std::vector<String>& AcceptedSignerNames() {
    static const std::vector<String> names = [] {
        std::vector<String> list;
        for (const char16_t* name : {KAVEX_ACCEPTED_SIGNER_NAMES})
            if (name[0] != 0) list.emplace_back(name);
        return list;
    }();
    return names;
}

namespace {

// One CMS verification of the payload; `flags` add to the binary mode.
bool VerifyCms(const _byte* data, _dword size, X509_STORE* store, unsigned int flags) {
    _dword payloadSize = 0;
    // If parsing fails, payloadSize stays 0 and cms is null, so the verification fails without
    // calling CMS_verify.
    CmsPtr cms = ParseSignature(data, size, &payloadSize);
    BioPtr content = SignedContent(data, payloadSize);
    bool verified = cms && content && CMS_verify(cms.get(), nullptr, store, content.get(), nullptr, CMS_BINARY | flags) == 1;
    if (verified) {
        CertStackPtr signerCerts(CMS_get0_signers(cms.get()));
        verified = signerCerts && sk_X509_num(signerCerts.get()) == 1;
        // CMS_get0_signers hands out borrowed certificates in a new stack.
        if (signerCerts) sk_X509_free(signerCerts.release());
    }
    ERR_clear_error();
    return verified;
}

bool SignerAllowsCodeSigning(const _byte* data, _dword size) {
    _dword payloadSize = 0;
    CmsPtr cms = ParseSignature(data, size, &payloadSize);
    if (!cms) return false;
    STACK_OF(CMS_SignerInfo)* signers = CMS_get0_SignerInfos(cms.get());
    CMS_SignerInfo* signer = signers != nullptr ? sk_CMS_SignerInfo_value(signers, 0) : nullptr;
    STACK_OF(X509)* carried = CMS_get1_certs(cms.get());
    bool allows = false;
    // False when no carried certificate matches the first signer. The matching is the same as in
    // GetSignerNameOfBytes.
    for (int i = 0; signer != nullptr && carried && i < sk_X509_num(carried); ++i) {
        X509* candidate = sk_X509_value(carried, i);
        if (CMS_SignerInfo_cert_cmp(signer, candidate) == 0) {
            allows = AllowsCodeSigning(candidate);
            break;
        }
    }
    sk_X509_pop_free(carried, X509_free);
    ERR_clear_error();
    return allows;
}

} // namespace

SignatureCheck CheckSignedBytes(const _byte* data, _dword size, const TrustAnchors& anchors,
                                const std::vector<String>* acceptedNames) {
    SignatureCheck check;
    _dword payloadSize = 0;
    // No trailer gives NotSigned. A trailer with an unreadable block, or a block that does not
    // have exactly one signer, gives Malformed.
    if (!FindSignatureTrailer(data, size, &payloadSize)) return check;
    CmsPtr cms = ParseSignature(data, size, &payloadSize);
    STACK_OF(CMS_SignerInfo)* signers = cms ? CMS_get0_SignerInfos(cms.get()) : nullptr;
    ERR_clear_error();
    if (signers == nullptr || sk_CMS_SignerInfo_num(signers) != 1) {
        check.mStatus = SignatureStatus::Malformed;
        return check;
    }
    // The signer name is filled in before any trust check, so it is reported for ContentMismatch
    // and ChainNotTrusted results too.
    check.mSigner = GetSignerNameOfBytes(data, size);
    X509_STORE* store = anchors.GetStore() ? anchors.GetStore()->mStore : nullptr;
    // The contents first, with any certificate: a file changed after signing
    // is told apart from a signer nobody here trusts.
    TrustAnchors none(false);
    if (!VerifyCms(data, size, none.GetStore()->mStore, CMS_NO_SIGNER_CERT_VERIFY)) {
        check.mStatus = SignatureStatus::ContentMismatch;
    } else if (store == nullptr || !VerifyCms(data, size, store, 0)) {
        check.mStatus = SignatureStatus::ChainNotTrusted;
    } else if (!SignerAllowsCodeSigning(data, size)) {
        check.mStatus = SignatureStatus::NotForCodeSigning;
    } else if (check.mSigner.IsEmpty()) {
        check.mStatus = SignatureStatus::SignerNotAccepted;
    } else {
        check.mStatus = SignatureStatus::SignerNotAccepted;
        if (acceptedNames == nullptr) check.mStatus = SignatureStatus::Accepted;
        // The comparison is exact; a name that differs only in case is rejected.
        for (size_t i = 0; acceptedNames != nullptr && i < acceptedNames->size(); ++i)
            if (check.mSigner.Equals((*acceptedNames)[i].Text())) check.mStatus = SignatureStatus::Accepted;
    }
    return check;
}

SignatureCheck CheckSignedFile(const String& path, const TrustAnchors& anchors,
                               const std::vector<String>* acceptedNames) {
    // One read serves every check, so the file cannot change between them.
    ByteBuffer buffer;
    // An unreadable file gives the default result, NotSigned, with an empty signer.
    if (!ReadWholeFile(path, buffer)) return SignatureCheck();
    return CheckSignedBytes(buffer.Data(), buffer.Size(), anchors, acceptedNames);
}

const char16_t* SignatureStatusText(SignatureStatus status) {
    switch (status) {
    case SignatureStatus::Accepted: return u"verified, signer accepted";
    case SignatureStatus::NotSigned: return u"not signed";
    case SignatureStatus::Malformed: return u"the signature is damaged";
    case SignatureStatus::ContentMismatch: return u"the signature does not match the contents (digest)";
    case SignatureStatus::ChainNotTrusted: return u"the certificate chain is not trusted";
    case SignatureStatus::NotForCodeSigning: return u"the signer certificate is not for code signing";
    case SignatureStatus::SignerNotAccepted: return u"the signer's name is not accepted";
    }
    // Reached only for values outside the enumerators.
    return u"";
}

bool IsTrustedSigner(const String& path, const std::vector<String>& acceptedNames, const TrustAnchors& anchors) {
    return CheckSignedFile(path, anchors, &acceptedNames).Accepted();
}

bool IsTrustedSigner(const String& path, const std::vector<String>& acceptedNames) {
    return IsTrustedSigner(path, acceptedNames, TrustAnchors::Builtin());
}

bool SignBytes(const _byte* payload, _dword size, const String& keyPath, const String& certPath,
               ByteBuffer& signedData) {
    ByteBuffer keyPem, certPem;
    if (!ReadWholeFile(keyPath, keyPem) || !ReadWholeFile(certPath, certPem)) return false;
    BioPtr keyBio(BIO_new_mem_buf(keyPem.Data(), int(keyPem.Size())));
    KeyPtr key(keyBio ? PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr) : nullptr);
    BioPtr certBio(BIO_new_mem_buf(certPem.Data(), int(certPem.Size())));
    // The first certificate in the file is the signer. Every certificate after it is collected
    // into `chain` and embedded in the signature.
    X509Ptr signer(certBio ? PEM_read_bio_X509(certBio.get(), nullptr, nullptr, nullptr) : nullptr);
    CertStackPtr chain(sk_X509_new_null());
    while (certBio && chain) {
        X509* extra = PEM_read_bio_X509(certBio.get(), nullptr, nullptr, nullptr);
        if (extra == nullptr) break;
        sk_X509_push(chain.get(), extra);
    }
    ERR_clear_error();
    // The key must match the signer certificate; otherwise CMS_sign would produce a signature that
    // never verifies.
    if (!key || !signer || !chain || X509_check_private_key(signer.get(), key.get()) != 1) {
        ERR_clear_error();
        return false;
    }
    BioPtr content(BIO_new_mem_buf(payload ? static_cast<const void*>(payload) : "", int(size)));
    // CMS_DETACHED keeps the payload out of the block, as ParseSignature requires. CMS_BINARY
    // matches the mode used when verifying.
    CmsPtr cms(CMS_sign(signer.get(), key.get(), chain.get(), content.get(), CMS_BINARY | CMS_DETACHED));
    unsigned char* der = nullptr;
    int length = cms ? i2d_CMS_ContentInfo(cms.get(), &der) : -1;
    ERR_clear_error();
    if (length <= 0) return false;
    _byte info[_SIGNATURE_INFO_SIZE] = {0, 0, _SIGNATURE_ID_PKCS7, 0, 0, 0, 0, 0};
    // For example, a 300-byte DER block writes 00 00 01 2C into bytes 8 to 11, where ReadBe32
    // reads it back.
    info[8] = _byte(_dword(length) >> 24);
    info[9] = _byte(_dword(length) >> 16);
    info[10] = _byte(_dword(length) >> 8);
    info[11] = _byte(length);
    ByteBuffer out;
    // The output is payload, DER block, 12-byte record, then magic: the layout
    // CheckSignatureTrailer expects at the end.
    bool ok = out.Attach(payload, size, true) && out.Append(der, _dword(length)) &&
              out.Append(info, _SIGNATURE_INFO_SIZE) && out.Append(_SIGNATURE_MAGIC, _SIGNATURE_MAGIC_SIZE);
    OPENSSL_free(der);
    if (!ok) return false;
    // `signedData` is replaced only on success; on failure it keeps its old contents.
    signedData = std::move(out);
    return true;
}

bool SignFile(const String& path, const String& keyPath, const String& certPath, const String& outputPath) {
    ByteBuffer input;
    if (!ReadWholeFile(path, input)) return false;
    _dword payloadSize = input.Size();
    // With a trailer present, only the payload in front of the old signature is signed again.
    // Without one, FindSignatureTrailer has set the size to 0, so it is reset to the whole input.
    if (!FindSignatureTrailer(input.Data(), input.Size(), &payloadSize)) payloadSize = input.Size();
    ByteBuffer signedData;
    if (!SignBytes(input.Data(), payloadSize, keyPath, certPath, signedData)) return false;
    return FileSystem::WriteFile(signedData.Data(), signedData.Size(), outputPath);
}

} // namespace kavex
