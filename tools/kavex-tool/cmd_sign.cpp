// kavex-tool sign / verify: appended code signatures of program and loader
// files (format in src/platform/Signature.h).
#include <cstdio>
#include <string>

#include "BuildSettings.h"
#include "Command.h"
#include "common/String.h"
#include "platform/FileSystem.h"
#include "platform/Signature.h"

namespace kavex::tool {

namespace {

// Options may come in any order around FILE and a repeated one replaces the earlier value; --key,
// --cert and FILE are required, and an option without its value, a second file or any other dash
// word prints the usage.
int Sign(const Args& args) {
    std::string key, cert, out, file;
    for (size_t i = 0; i < args.size(); ++i) {
        if ((args[i] == "--key" || args[i] == "--cert" || args[i] == "--out") && i + 1 < args.size()) {
            std::string& target = args[i] == "--key" ? key : args[i] == "--cert" ? cert : out;
            target = args[++i];
        } else if (file.empty() && !args[i].empty() && args[i][0] != '-') {
            file = args[i];
        } else {
            return Usage("sign");
        }
    }
    if (key.empty() || cert.empty() || file.empty()) return Usage("sign");
    String path = String::FromUtf8(file);
    if (!FileSystem::FileExists(path)) return Fail("cannot read " + file);
    // Without --out the file is signed in place.
    String output = out.empty() ? path : String::FromUtf8(out);
    if (!SignFile(path, String::FromUtf8(key), String::FromUtf8(cert), output))
        return Fail("signing " + file + " failed (check the key, the certificate and that they belong together)");
    // The signer name is taken from the output file just written.
    std::printf("signed %s as %s\n", (out.empty() ? file : out).c_str(),
                GetSignerName(output).ToUtf8().c_str());
    return 0;
}

// Exit statuses of verify, one per answer the program itself can give.
constexpr int _VERIFY_ACCEPTED = 0;
// Every status other than the two that verify ends in 3.
constexpr int _VERIFY_FAILS = 3;
constexpr int _VERIFY_SIGNER_NOT_ACCEPTED = 4;

int Verify(const Args& args) {
    std::vector<std::string> anchorFiles;
    std::string file;
    for (size_t i = 0; i < args.size(); ++i) {
        // --anchor may be given several times; every file given is added to the same set.
        if (args[i] == "--anchor" && i + 1 < args.size()) {
            anchorFiles.push_back(args[++i]);
        } else if (file.empty() && !args[i].empty() && args[i][0] != '-') {
            file = args[i];
        } else {
            return Usage("verify");
        }
    }
    if (file.empty()) return Usage("verify");
    String path = String::FromUtf8(file);
    if (!FileSystem::FileExists(path)) return Fail("cannot read " + file);

    // By default exactly the anchors the built program trusts, so that the
    // answer is the program's; --anchor tries other anchors instead of them.
    TrustAnchors tried(false);
    // An unreadable anchor file stops with status 1 before any check is made.
    for (const std::string& anchor : anchorFiles)
        if (!tried.AddFile(String::FromUtf8(anchor))) return Fail("cannot read CA certificates from " + anchor);
    const TrustAnchors& anchors = anchorFiles.empty() ? TrustAnchors::Builtin() : tried;

    // The signer names the build accepts are used in both cases; only the anchors change with
    // --anchor.
    const SignatureCheck check = CheckSignedFile(path, anchors, &AcceptedSignerNames());
    // Verified means the signature and chain check out, whether or not the signer's name is
    // accepted.
    const bool verified = check.mStatus == SignatureStatus::Accepted || check.mStatus == SignatureStatus::SignerNotAccepted;
    std::printf("file: %s\n", file.c_str());
    // Only an unsigned file shows a placeholder; every other status prints the signer the check
    // reported.
    std::printf("signer: %s\n", check.mStatus == SignatureStatus::NotSigned ? "(not signed)" : check.mSigner.ToUtf8().c_str());
    std::printf("anchors: %s\n", anchorFiles.empty() ? "the build's" : "given with --anchor");
    std::printf("verified: %s\n", verified ? "yes" : "no");
    std::printf("accepted signer: %s\n", check.Accepted() ? "yes" : "no");
    std::printf("result: %s\n", String(SignatureStatusText(check.mStatus)).ToUtf8().c_str());
    // Accepted gives 0, a verified signature from a signer not accepted gives 4, anything else 3;
    // an unreadable file or anchor has already returned 1.
    if (check.Accepted()) return _VERIFY_ACCEPTED;
    return verified ? _VERIFY_SIGNER_NOT_ACCEPTED : _VERIFY_FAILS;
}

} // namespace

KAVEX_TOOL_COMMAND("sign", "sign --key KEY.pem --cert CERT.pem [--out SIGNED] FILE   append a signature (replacing one)",
                   Sign);
KAVEX_TOOL_COMMAND("verify",
                   "verify [--anchor CA.pem]... FILE   whether the built program accepts FILE: its anchors and\n"
                   "    accepted signer names; exit 0 accepted, 3 does not verify (not signed, damaged, changed,\n"
                   "    untrusted chain), 4 verifies but the signer is not accepted, 1 unreadable input;\n"
                   "    --anchor tries the given CA certificates instead of the build's anchors",
                   Verify);

} // namespace kavex::tool
