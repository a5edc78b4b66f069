// Appended code signatures: a CA, intermediate and signer certificates are
// made here with OpenSSL, files are signed with SignFile, and each kind of
// damage or distrust must fail verification without ever passing.
#include <gtest/gtest.h>

#include <algorithm>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/Signature.h"
#include "support/TestEnvironment.h"

namespace kavex {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

// Reads a whole file as bytes; a missing file gives an empty vector.
Bytes ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

String P(const fs::path& path) { return String::FromUtf8(path.string()); }

// Holds raw OpenSSL handles that are never freed automatically; SetUpTestSuite frees them by hand
// once their files are written.
struct Identity {
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
};

// The context names both issuer and subject so extensions that refer to either can be built from
// text. X509_add_ext stores its own copy, which is why ext is freed right after. A location of -1
// appends.
void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    ASSERT_NE(ext, nullptr);
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// A certificate for `commonName`, issued by `issuer` (self-signed when null).
Identity MakeIdentity(const char* commonName, const Identity* issuer, bool ca, const char* extendedUse = "codeSigning") {
    static long serial = 1;
    Identity id;
    id.key = EVP_EC_gen("P-256");
    id.cert = X509_new();
    X509_set_version(id.cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(id.cert), serial++);
    X509_gmtime_adj(X509_getm_notBefore(id.cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(id.cert), 3600L * 24 * 30);
    X509_set_pubkey(id.cert, id.key);
    X509_NAME* name = X509_get_subject_name(id.cert);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("Kavex Tests"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    X509* issuerCert = issuer ? issuer->cert : id.cert;
    X509_set_issuer_name(id.cert, X509_get_subject_name(issuerCert));
    if (ca) {
        AddExtension(id.cert, issuerCert, NID_basic_constraints, "critical,CA:TRUE");
        AddExtension(id.cert, issuerCert, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        AddExtension(id.cert, issuerCert, NID_basic_constraints, "critical,CA:FALSE");
        AddExtension(id.cert, issuerCert, NID_key_usage, "critical,digitalSignature");
        AddExtension(id.cert, issuerCert, NID_ext_key_usage, extendedUse);
    }
    // The certificate is signed with the issuer's key, or with its own key when self-signed.
    X509_sign(id.cert, issuer ? issuer->key : id.key, EVP_sha256());
    return id;
}

void WritePem(const fs::path& path, const std::vector<X509*>& certs) {
    FILE* f = std::fopen(path.c_str(), "w");
    for (X509* cert : certs) PEM_write_X509(f, cert);
    std::fclose(f);
}

void WriteKey(const fs::path& path, EVP_PKEY* key) {
    FILE* f = std::fopen(path.c_str(), "w");
    PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(f);
}

class SignatureTest : public ::testing::Test {
protected:
    // All certificates are made once for the suite, and only their PEM files are kept. publisher
    // and outsider sit directly under root. chained sits under the intermediate, whose certificate
    // travels in chained's PEM. mailer has an accepted name but is only for email. stranger has an
    // accepted name under an unrelated root.
    static void SetUpTestSuite() {
        sDir = new fs::path(test::MakeTempDir("sig"));
        Identity root = MakeIdentity("Kavex Test Root", nullptr, true);
        Identity intermediate = MakeIdentity("Kavex Test Intermediate", &root, true);
        Identity publisher = MakeIdentity("Kavex Demo Publisher", &root, false);
        Identity outsider = MakeIdentity("Someone Else", &root, false);
        Identity chained = MakeIdentity("Kavex Games", &intermediate, false);
        Identity mailer = MakeIdentity("Kavex Demo Publisher", &root, false, "emailProtection");
        Identity strangerRoot = MakeIdentity("Stranger Root", nullptr, true);
        Identity stranger = MakeIdentity("Kavex Demo Publisher", &strangerRoot, false);
        WritePem(*sDir / "root.pem", {root.cert});
        WritePem(*sDir / "stranger-root.pem", {strangerRoot.cert});
        // The leaf certificate goes first, followed by any chain certificates to ship with it.
        auto write = [](const char* name, const Identity& id, std::vector<X509*> chain = {}) {
            chain.insert(chain.begin(), id.cert);
            WritePem(*sDir / (std::string(name) + ".pem"), chain);
            WriteKey(*sDir / (std::string(name) + ".key"), id.key);
        };
        write("publisher", publisher);
        write("outsider", outsider);
        write("chained", chained, {intermediate.cert});
        write("mailer", mailer);
        write("stranger", stranger);
        for (Identity* id : {&root, &intermediate, &publisher, &outsider, &chained, &mailer, &strangerRoot, &stranger}) {
            X509_free(id->cert);
            EVP_PKEY_free(id->key);
        }
    }

    void SetUp() override {
        // Only the test root is trusted; the stranger root is never added here.
        ASSERT_TRUE(mAnchors.AddFile(P(*sDir / "root.pem")));
        // The 16-byte payload includes zero bytes so it is not plain text.
        WriteBytes(*sDir / "payload", Bytes{'k', 'a', 'v', 'e', 'x', ' ', 'l', 'o', 'a', 'd', 'e', 'r', 0, 1, 2, 3});
    }

    // Signs the payload as `who` into a new file and returns its path.
    fs::path Signed(const char* who, const char* name = "signed") {
        fs::path out = *sDir / name;
        EXPECT_TRUE(SignFile(P(*sDir / "payload"), P(*sDir / (std::string(who) + ".key")),
                             P(*sDir / (std::string(who) + ".pem")), P(out)));
        return out;
    }

    static fs::path* sDir;
    // Constructed with false, unlike the system store asked for later with true, so only
    // certificates added through AddFile or AddPem are trusted.
    TrustAnchors mAnchors{false};
    const std::vector<String> mAccepted{u"Kavex Demo Publisher", u"Kavex Games"};
};

fs::path* SignatureTest::sDir = nullptr;

TEST_F(SignatureTest, GoodSignatureVerifiesAndNamesItsSigner) {
    fs::path file = Signed("publisher");
    EXPECT_TRUE(HasSignature(P(file)));
    EXPECT_TRUE(VerifySignature(P(file), mAnchors));
    EXPECT_EQ(GetSignerName(P(file)), String(u"Kavex Demo Publisher"));
    EXPECT_TRUE(IsTrustedSigner(P(file), mAccepted, mAnchors));
    // The payload comes first, unchanged.
    Bytes payload = ReadBytes(*sDir / "payload"), signedBytes = ReadBytes(file);
    ASSERT_GT(signedBytes.size(), payload.size());
    // Signing appends: the original payload bytes open the signed file unchanged.
    EXPECT_TRUE(std::equal(payload.begin(), payload.end(), signedBytes.begin()));
}

TEST_F(SignatureTest, IntermediateCarriedInTheSignatureCompletesTheChain) {
    fs::path file = Signed("chained");
    EXPECT_TRUE(VerifySignature(P(file), mAnchors));
    EXPECT_TRUE(IsTrustedSigner(P(file), mAccepted, mAnchors));
}

TEST_F(SignatureTest, SigningAgainReplacesTheSignature) {
    fs::path once = Signed("publisher", "once");
    ASSERT_TRUE(SignFile(P(once), P(*sDir / "outsider.key"), P(*sDir / "outsider.pem"), P(*sDir / "twice")));
    Bytes a = ReadBytes(once), b = ReadBytes(*sDir / "twice");
    _dword payloadA = 0, payloadB = 0;
    // FindSignatureTrailer reports where the payload ends. Equal lengths show that re-signing
    // removed the old signature rather than signing over it.
    ASSERT_TRUE(FindSignatureTrailer(a.data(), _dword(a.size()), &payloadA));
    ASSERT_TRUE(FindSignatureTrailer(b.data(), _dword(b.size()), &payloadB));
    EXPECT_EQ(payloadA, payloadB);
    EXPECT_TRUE(VerifySignature(P(*sDir / "twice"), mAnchors));
    EXPECT_EQ(GetSignerName(P(*sDir / "twice")), String(u"Someone Else"));
}

TEST_F(SignatureTest, SigningFailsWithAKeyThatDoesNotMatchTheCertificate) {
    EXPECT_FALSE(SignFile(P(*sDir / "payload"), P(*sDir / "outsider.key"), P(*sDir / "publisher.pem"),
                          P(*sDir / "mismatch")));
    // A failed signing leaves no output file behind.
    EXPECT_FALSE(fs::exists(*sDir / "mismatch"));
}

// Offsets from the end of a signed file.
constexpr size_t _TAIL = _SIGNATURE_TAIL_SIZE;

// Writes the signature length big-endian into bytes 8 to 11 of the trailer. For example, 0x0A0B is
// stored as 00 00 0A 0B.
void SetSigLength(Bytes& b, _dword length) {
    size_t at = b.size() - _TAIL + 8;
    b[at] = _byte(length >> 24);
    b[at + 1] = _byte(length >> 16);
    b[at + 2] = _byte(length >> 8);
    b[at + 3] = _byte(length);
}

_dword SigLength(const Bytes& b) {
    size_t at = b.size() - _TAIL + 8;
    return (_dword(b[at]) << 24) | (_dword(b[at + 1]) << 16) | (_dword(b[at + 2]) << 8) | b[at + 3];
}

struct DamageCase {
    const char* name;
    const char* signer;
    std::function<void(Bytes&)> damage;
    bool nameReadable; // the signer name survives the damage
    SignatureStatus status; // what the full check says
};

// Each case signs afresh, damages the bytes and writes them to one shared damaged file. It checks
// that file and in-memory verification, signer trust, signer name and the full status all agree
// the file fails.
TEST_F(SignatureTest, EveryFaultFailsVerification) {
    const DamageCase cases[] = {
        {"tampered payload byte", "publisher", [](Bytes& b) { b[3] ^= 0x01; }, true, SignatureStatus::ContentMismatch},
        {"tampered signature byte", "publisher",
         [](Bytes& b) { b[b.size() - _TAIL - 10] ^= 0x01; }, true, SignatureStatus::ContentMismatch},
        {"length beyond the file", "publisher", [](Bytes& b) { SetSigLength(b, _dword(b.size())); }, false,
         SignatureStatus::NotSigned},
        {"length of zero", "publisher", [](Bytes& b) { SetSigLength(b, 0); }, false, SignatureStatus::NotSigned},
        {"length one short of the DER", "publisher",
         [](Bytes& b) { SetSigLength(b, SigLength(b) - 1); }, false, SignatureStatus::Malformed},
        {"length one past the DER", "publisher", [](Bytes& b) { SetSigLength(b, SigLength(b) + 1); }, false,
         SignatureStatus::Malformed},
        {"wrong id type", "publisher", [](Bytes& b) { b[b.size() - _TAIL + 2] = 1; }, false, SignatureStatus::NotSigned},
        {"non-zero signer length", "publisher", [](Bytes& b) { b[b.size() - _TAIL + 3] = 4; }, false,
         SignatureStatus::NotSigned},
        {"truncated structure", "publisher", [](Bytes& b) { b.resize(b.size() - 30); }, false, SignatureStatus::NotSigned},
        {"truncated DER", "publisher",
         [](Bytes& b) {
             // The DER loses its last 20 bytes and the length shrinks to match, so the trailer
             // stays consistent but the signature data is incomplete.
             _dword length = SigLength(b);
             b.erase(b.end() - _TAIL - 20, b.end() - _TAIL);
             SetSigLength(b, length - 20);
         },
         false, SignatureStatus::Malformed},
        {"garbage CMS", "publisher",
         [](Bytes& b) {
             // The signature bytes are overwritten with the pattern i*7+1 while the length and
             // trailer stay valid.
             for (size_t i = b.size() - _TAIL - SigLength(b); i < b.size() - _TAIL; ++i) b[i] = _byte(i * 7 + 1);
         },
         false, SignatureStatus::Malformed},
        {"magic changed", "publisher", [](Bytes& b) { b[b.size() - 2] = 'X'; }, false, SignatureStatus::NotSigned},
        // A digest algorithm nobody knows (the SHA-256 identifier's last arc
        // changed) fails verification without leaking what the library set up.
        {"unknown digest algorithm", "publisher",
         [](Bytes& b) {
             const _byte sha256[] = {0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x01};
             auto at = std::search(b.end() - _TAIL - SigLength(b), b.end() - _TAIL, std::begin(sha256),
                                   std::end(sha256));
             ASSERT_NE(at, b.end() - _TAIL);
             at[sizeof(sha256) - 1] = 0x7F;
         },
         true, SignatureStatus::ContentMismatch},
        {"untrusted root", "stranger", [](Bytes&) {}, true, SignatureStatus::ChainNotTrusted},
        {"signer not for code signing", "mailer", [](Bytes&) {}, true, SignatureStatus::NotForCodeSigning},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = ReadBytes(Signed(c.signer));
        c.damage(bytes);
        fs::path file = *sDir / "damaged";
        WriteBytes(file, bytes);
        EXPECT_FALSE(VerifySignature(P(file), mAnchors));
        EXPECT_FALSE(VerifySignedBytes(bytes.data(), _dword(bytes.size()), mAnchors));
        EXPECT_FALSE(IsTrustedSigner(P(file), mAccepted, mAnchors));
        EXPECT_EQ(!GetSignerName(P(file)).IsEmpty(), c.nameReadable);
        const SignatureCheck check = CheckSignedFile(P(file), mAnchors, &mAccepted);
        // Statuses are compared as int so a mismatch prints, and the message gives the status
        // text.
        EXPECT_EQ(int(check.mStatus), int(c.status)) << String(SignatureStatusText(check.mStatus)).ToUtf8();
        EXPECT_EQ(!check.mSigner.IsEmpty(), c.nameReadable);
    }
}

TEST_F(SignatureTest, UnsignedAndMissingFilesFail) {
    for (const char* name : {"payload", "no such file"}) {
        SCOPED_TRACE(name);
        String path = P(*sDir / name);
        EXPECT_FALSE(HasSignature(path));
        EXPECT_FALSE(VerifySignature(path, mAnchors));
        EXPECT_TRUE(GetSignerName(path).IsEmpty());
        EXPECT_FALSE(IsTrustedSigner(path, mAccepted, mAnchors));
    }
    // Files shorter than a trailer and a bare trailer without a signature.
    EXPECT_FALSE(FindSignatureTrailer(nullptr, 0, nullptr));
    Bytes bare(_SIGNATURE_TAIL_SIZE, 0);
    bare[2] = _SIGNATURE_ID_PKCS7;
    std::copy(_SIGNATURE_MAGIC, _SIGNATURE_MAGIC + _SIGNATURE_MAGIC_SIZE, bare.begin() + _SIGNATURE_INFO_SIZE);
    // A trailer with the right id and magic but a zero length does not count as a signature.
    EXPECT_FALSE(FindSignatureTrailer(bare.data(), _dword(bare.size()), nullptr));
}

TEST_F(SignatureTest, SignerOutsideTheAcceptedNamesVerifiesButIsNotTrusted) {
    fs::path file = Signed("outsider");
    EXPECT_TRUE(VerifySignature(P(file), mAnchors));
    EXPECT_FALSE(IsTrustedSigner(P(file), mAccepted, mAnchors));
    // The comparison is exact.
    fs::path publisher = Signed("publisher", "publisher-signed");
    // The comparison is exact: a lower-case spelling and a trailing space both fail, and an empty
    // accepted list trusts nobody.
    EXPECT_FALSE(IsTrustedSigner(P(publisher), {u"kavex demo publisher", u"Kavex Demo Publisher "}, mAnchors));
    EXPECT_FALSE(IsTrustedSigner(P(publisher), {}, mAnchors));
}

TEST_F(SignatureTest, AnchorsRejectTextThatIsNotACertificate) {
    TrustAnchors anchors(false);
    const char junk[] = "-----BEGIN CERTIFICATE-----\nnot base64 at all\n-----END CERTIFICATE-----\n";
    // sizeof minus one leaves out the terminating zero.
    EXPECT_FALSE(anchors.AddPem(junk, sizeof(junk) - 1));
    EXPECT_FALSE(anchors.AddPem("", 0));
    EXPECT_FALSE(anchors.AddFile(P(*sDir / "missing.pem")));
    // Nothing trusted yet: a good signature does not verify.
    EXPECT_FALSE(VerifySignature(P(Signed("publisher")), anchors));
}

// The program trusts its build's anchors only: a certificate that carries an
// accepted name but chains to another root is refused, even when the
// system's certificate store trusts that root (a public authority would
// issue such a certificate to anyone who asks).
TEST_F(SignatureTest, AnAcceptedNameUnderAnotherRootIsRefused) {
    const fs::path file = Signed("stranger", "stranger-signed");
    ASSERT_EQ(GetSignerName(P(file)), String(u"Kavex Demo Publisher"));
    const auto& accepted = AcceptedSignerNames();
    ASSERT_NE(std::find(accepted.begin(), accepted.end(), String(u"Kavex Demo Publisher")), accepted.end());
    // In a child process whose system store holds the stranger's root, so
    // that the built-in anchors are made there for the first time.
    const pid_t child = fork();
    if (child == 0) {
        // OpenSSL's default certificate store reads SSL_CERT_FILE and SSL_CERT_DIR, so the system
        // store here trusts the stranger root.
        setenv("SSL_CERT_FILE", (*sDir / "stranger-root.pem").c_str(), 1);
        setenv("SSL_CERT_DIR", sDir->c_str(), 1);
        const SignatureCheck check = CheckSignedFile(P(file), TrustAnchors::Builtin(), &AcceptedSignerNames());
        const bool refused = check.mStatus == SignatureStatus::ChainNotTrusted && !IsTrustedSigner(P(file), accepted);
        // The same store, asked for on purpose, does trust it.
        TrustAnchors system(true);
        const bool systemTrusts = CheckSignedFile(P(file), system, &AcceptedSignerNames()).Accepted();
        // _exit ends the child without running gtest's or other exit handlers, and the exit code
        // carries the result.
        _exit(refused && systemTrusts ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The parent's built-in anchors also refuse the stranger chain.
    EXPECT_EQ(int(CheckSignedFile(P(file), TrustAnchors::Builtin(), &accepted).mStatus),
              int(SignatureStatus::ChainNotTrusted));
}

TEST(SignatureSettingsTest, BuiltinAnchorsAndAcceptedNamesComeFromTheBuild) {
    EXPECT_FALSE(AcceptedSignerNames().empty());
    for (const String& name : AcceptedSignerNames()) EXPECT_FALSE(name.IsEmpty());
    // The built-in anchors provide a usable certificate store.
    EXPECT_NE(TrustAnchors::Builtin().GetStore(), nullptr);
}

} // namespace
} // namespace kavex
