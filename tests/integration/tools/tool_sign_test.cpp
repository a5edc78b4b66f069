// kavex-tool sign / verify / res-pack / res-list, run as a child process the
// way operators run it.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;

// output holds stdout and stderr together, merged by 2>&1.
struct ToolRun {
    int status;
    std::string output;
};

// prefix is shell text placed before the program, e.g. "cd 'dir' && VAR=x ", and it affects this
// call only. The program path is single-quoted so spaces pass as one word.
ToolRun Tool(const std::string& arguments, const fs::path& program = KAVEX_BINARY_DIR "/kavex-tool",
             const std::string& prefix = std::string()) {
    std::string command = prefix + "'" + program.string() + "' " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ToolRun run{-1, ""};
    if (pipe == nullptr) return run;
    char chunk[512];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof(chunk), pipe)) > 0) run.output.append(chunk, n);
    int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Single quotes keep spaces and non-ASCII names, such as the test's "build anchors 加载器.lod", as
// one shell word.
std::string Q(const fs::path& path) { return "'" + path.string() + "'"; }

// With no issuer the certificate is self-signed: its issuer name is its own subject, it is signed
// with its own key, and it gets serial 1 and CA:TRUE. With an issuer it takes that subject as
// issuer name, serial 2, CA:FALSE, and is signed with issuerKey. Version value 2 means X.509 v3,
// and validity runs from an hour ago to a day ahead.
X509* Certificate(const char* commonName, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey) {
    X509* cert = X509_new();
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), issuer ? 2 : 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600L * 24);
    X509_set_pubkey(cert, key);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(cert), "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    X509_set_issuer_name(cert, X509_get_subject_name(issuer ? issuer : cert));
    X509V3_CTX ctx;
    // The context supplies issuer and subject certificates for building the extension.
    X509V3_set_ctx(&ctx, issuer ? issuer : cert, cert, nullptr, nullptr, 0);
    const char* constraints = issuer ? "critical,CA:FALSE" : "critical,CA:TRUE";
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, NID_basic_constraints, constraints);
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
    X509_sign(cert, issuerKey ? issuerKey : key, EVP_sha256());
    return cert;
}

class ToolSignTest : public ::testing::Test {
protected:
    // Makes two P-256 keys, a root and a leaf issued by it, then writes ca.pem, signer.pem and an
    // unencrypted signer.key. The OpenSSL objects are freed because only the files are used later.
    void SetUp() override {
        mDir = kavex::test::MakeTempDir("tool");
        EVP_PKEY* caKey = EVP_EC_gen("P-256");
        EVP_PKEY* key = EVP_EC_gen("P-256");
        X509* ca = Certificate("Tool Test Root", caKey, nullptr, nullptr);
        X509* signer = Certificate("Kavex Demo Publisher", key, ca, caKey);
        FILE* f = std::fopen((mDir / "ca.pem").c_str(), "w");
        PEM_write_X509(f, ca);
        std::fclose(f);
        f = std::fopen((mDir / "signer.pem").c_str(), "w");
        PEM_write_X509(f, signer);
        std::fclose(f);
        f = std::fopen((mDir / "signer.key").c_str(), "w");
        PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
        std::fclose(f);
        X509_free(ca);
        X509_free(signer);
        EVP_PKEY_free(caKey);
        EVP_PKEY_free(key);
        // The explicit length 15 keeps the three bytes after the 12-character "loader bytes", NULs
        // included; BadArgumentsAreRefused relies on this size.
        std::ofstream(mDir / "loader.lod", std::ios::binary) << std::string("loader bytes\0\1\2", 15);
    }

    std::string Sign(const fs::path& file) {
        return "sign --key " + Q(mDir / "signer.key") + " --cert " + Q(mDir / "signer.pem") + " " + Q(file);
    }

    fs::path mDir;
};

TEST_F(ToolSignTest, SignVerifyRoundTripAndAOneByteChangeIsRefused) {
    fs::path file = mDir / "loader.lod";
    // An unsigned file verifies with status 3 and the "(not signed)" signer line.
    ToolRun verify = Tool("verify --anchor " + Q(mDir / "ca.pem") + " " + Q(file));
    EXPECT_EQ(verify.status, 3);
    EXPECT_NE(verify.output.find("signer: (not signed)"), std::string::npos) << verify.output;

    ToolRun sign = Tool(Sign(file));
    ASSERT_EQ(sign.status, 0) << sign.output;
    verify = Tool("verify --anchor " + Q(mDir / "ca.pem") + " " + Q(file));
    EXPECT_EQ(verify.status, 0) << verify.output;
    EXPECT_NE(verify.output.find("signer: Kavex Demo Publisher"), std::string::npos) << verify.output;
    EXPECT_NE(verify.output.find("verified: yes"), std::string::npos) << verify.output;

    // Without the test root the chain is not trusted, though the name reads
    // and is an accepted one: another authority's certificate with an
    // accepted name is refused, even when the system's store trusts that
    // authority (the build does not trust the system store).
    for (const char* environment : {"", "SSL_CERT_FILE=ca.pem SSL_CERT_DIR=. "}) {
        SCOPED_TRACE(environment);
        // The cd makes the relative "ca.pem" and "." in the second environment resolve inside
        // mDir. No --anchor is given, so only the build's anchors apply.
        verify = Tool("verify " + Q(file), KAVEX_BINARY_DIR "/kavex-tool", std::string("cd ") + Q(mDir) + " && " + environment);
        EXPECT_EQ(verify.status, 3) << verify.output;
        EXPECT_NE(verify.output.find("signer: Kavex Demo Publisher"), std::string::npos) << verify.output;
        EXPECT_NE(verify.output.find("verified: no"), std::string::npos) << verify.output;
        EXPECT_NE(verify.output.find("accepted signer: no"), std::string::npos) << verify.output;
        EXPECT_NE(verify.output.find("the certificate chain is not trusted"), std::string::npos) << verify.output;
    }

    // Signing twice replaces the signature, and it still verifies.
    auto size = fs::file_size(file);
    ASSERT_EQ(Tool(Sign(file)).status, 0);
    // (An ECDSA signature varies by a byte or two; a second one would add hundreds.)
    EXPECT_LT(fs::file_size(file), size + 8);
    EXPECT_EQ(Tool("verify --anchor " + Q(mDir / "ca.pem") + " " + Q(file)).status, 0);

    {
        std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
        // Byte 3 of "loader bytes" is 'd', so writing 'X' is a real one-byte change inside the
        // signed content.
        f.seekp(3);
        f.put('X');
    }
    verify = Tool("verify --anchor " + Q(mDir / "ca.pem") + " " + Q(file));
    EXPECT_EQ(verify.status, 3);
    EXPECT_NE(verify.output.find("verified: no"), std::string::npos) << verify.output;
    EXPECT_NE(verify.output.find("does not match the contents"), std::string::npos) << verify.output;
}

// Without --anchor, verify answers what the built program decides: the
// build's anchors (here the demo authority) and its accepted signer names.
TEST_F(ToolSignTest, VerifyAnswersWhatTheBuiltProgramDecides) {
    // Each case holds a key and certificate path from the build, the expected exit status, and two
    // output lines that must appear together in this order.
    const struct {
        const char* mKey;
        const char* mCert;
        int mStatus;
        const char* mLines;
    } cases[] = {
        {KAVEX_DEMO_SIGNER_KEY, KAVEX_DEMO_SIGNER_CERT, 0, "verified: yes\naccepted signer: yes\n"},
        {KAVEX_OTHER_SIGNER_KEY, KAVEX_OTHER_SIGNER_CERT, 4, "verified: yes\naccepted signer: no\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mCert);
        // The name has spaces and CJK characters to exercise quoting and non-ASCII paths. The
        // ofstream rewrites the file each round, so each case signs fresh content.
        const fs::path file = mDir / "build anchors 加载器.lod";
        std::ofstream(file, std::ios::binary) << "payload";
        ASSERT_EQ(Tool("sign --key " + Q(c.mKey) + " --cert " + Q(c.mCert) + " " + Q(file)).status, 0);
        const ToolRun verify = Tool("verify " + Q(file));
        EXPECT_EQ(verify.status, c.mStatus) << verify.output;
        EXPECT_NE(verify.output.find(c.mLines), std::string::npos) << verify.output;
        // --anchor only tries other anchors: the operator's own authority
        // does not turn the demo authority's file into an accepted one.
        const ToolRun other = Tool("verify --anchor " + Q(mDir / "ca.pem") + " " + Q(file));
        EXPECT_EQ(other.status, 3) << other.output;
    }
}

TEST_F(ToolSignTest, BadArgumentsAreRefused) {
    // sign without --key and --cert, and verify with no file, are usage errors, status 2.
    EXPECT_EQ(Tool("sign " + Q(mDir / "loader.lod")).status, 2);
    EXPECT_EQ(Tool("verify").status, 2);
    // The help says what each status means and what --anchor is for.
    const ToolRun help = Tool("--help");
    EXPECT_EQ(help.status, 0);
    for (const char* text : {"exit 0 accepted, 3 does not verify", "4 verifies but the signer is not accepted",
                             "--anchor tries the given CA certificates instead of the build's anchors"}) {
        EXPECT_NE(help.output.find(text), std::string::npos) << help.output;
    }
    EXPECT_EQ(Tool("verify " + Q(mDir / "missing")).status, 1);
    // A private key passed as --anchor is not a CA certificate, so this fails with 1 rather than a
    // usage error.
    EXPECT_EQ(Tool("verify --anchor " + Q(mDir / "signer.key") + " " + Q(mDir / "loader.lod")).status, 1);
    // A key that does not belong to the certificate signs nothing.
    ToolRun run = Tool("sign --key " + Q(mDir / "signer.key") + " --cert " + Q(mDir / "ca.pem") + " " +
                   Q(mDir / "loader.lod"));
    EXPECT_EQ(run.status, 1);
    // 15 bytes is SetUp's length, so the failed sign left the file as it was.
    EXPECT_EQ(fs::file_size(mDir / "loader.lod"), 15u);
}

TEST_F(ToolSignTest, ResourcePackRoundTripKeepsTheProgramRunnable) {
    fs::path program = mDir / "program";
    // Works on a copy so the built kavex-tool is never modified.
    fs::copy_file(KAVEX_BINARY_DIR "/kavex-tool", program);
    fs::create_directories(mDir / "skin" / "sub");
    std::ofstream(mDir / "skin" / "Launcher.lua") << "-- operator";
    std::ofstream(mDir / "skin" / "sub" / "bg.png") << "png";

    ToolRun pack = Tool("res-pack --into " + Q(program) + " " + Q(mDir / "skin"));
    ASSERT_EQ(pack.status, 0) << pack.output;
    ToolRun list = Tool("res-list " + Q(program));
    EXPECT_EQ(list.status, 0);
    EXPECT_NE(list.output.find("Launcher.lua"), std::string::npos) << list.output;
    EXPECT_NE(list.output.find("sub/bg.png"), std::string::npos) << list.output;
    EXPECT_NE(list.output.find("override"), std::string::npos) << list.output;
    // The packed program still starts.
    EXPECT_EQ(Tool("--help", program).status, 0);
    // Packing again replaces the pack.
    ASSERT_EQ(Tool("res-pack --into " + Q(program) + " " + Q(mDir / "skin" / "sub")).status, 0);
    list = Tool("res-list " + Q(program));
    EXPECT_EQ(list.output.find("Launcher.lua"), std::string::npos) << list.output;
}

// res-pack looks at what it packs before it touches the program: a script
// that does not compile is refused, a picture nothing uses is pointed out.
TEST_F(ToolSignTest, ResourcePackRefusesBrokenScriptsAndNamesUnusedPictures) {
    fs::path program = mDir / "kavex";
    // This copies the kavex program rather than the tool, since the script and picture checks here
    // concern its built-in launcher.lua.
    fs::copy_file(KAVEX_BINARY_DIR "/kavex", program);
    const auto size = fs::file_size(program);

    fs::create_directories(mDir / "broken");
    std::ofstream(mDir / "broken" / "launcher.lua") << "\xEF\xBB\xBF_launcher.title = '游戏 😀'\nlocal x = (\n";
    ToolRun pack = Tool("res-pack --into " + Q(program) + " " + Q(mDir / "broken"));
    EXPECT_EQ(pack.status, 1) << pack.output;
    EXPECT_NE(pack.output.find("launcher.lua:3:"), std::string::npos) << pack.output;
    // Unchanged size and no override show the refusal happened before anything was written.
    EXPECT_EQ(fs::file_size(program), size);
    EXPECT_EQ(Tool("res-list " + Q(program)).output.find("override"), std::string::npos);

    // bg.png is named by the built-in launcher.lua and icon.png is the
    // program's own; "bgg.png" is nobody's.
    fs::create_directories(mDir / "skin");
    // BG.png draws no warning though its case differs from bg.png, so the check expects names to
    // match regardless of case.
    for (const char* name : {"BG.png", "icon.png", "bgg.png"}) std::ofstream(mDir / "skin" / name) << "png";
    std::ofstream(mDir / "skin" / "config.lua") << "_launcher.useCurrentPath = false\n";
    pack = Tool("res-pack --into " + Q(program) + " " + Q(mDir / "skin"));
    EXPECT_EQ(pack.status, 0) << pack.output;
    EXPECT_NE(pack.output.find("warning: bgg.png"), std::string::npos) << pack.output;
    EXPECT_EQ(pack.output.find("BG.png:"), std::string::npos) << pack.output;
    EXPECT_EQ(pack.output.find("icon.png:"), std::string::npos) << pack.output;
    EXPECT_NE(Tool("res-list " + Q(program)).output.find("override"), std::string::npos);
}

TEST(ToolHelpTest, EveryCommandLineSaysWhatItDoes) {
    ToolRun help = Tool("--help");
    ASSERT_EQ(help.status, 0);
    size_t lines = 0;
    // Skips the title line. Each later line must have a run of three spaces between the command
    // and its description.
    size_t start = help.output.find('\n') + 1; // after the title line
    while (start < help.output.size()) {
        size_t end = help.output.find('\n', start);
        const std::string line = help.output.substr(start, end - start);
        EXPECT_NE(line.find("   "), std::string::npos) << "no description: " << line;
        ++lines;
        start = end + 1;
    }
    // At least 15 described lines are expected.
    EXPECT_GE(lines, 15u);
}

} // namespace
