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
    String output = out.empty() ? path : String::FromUtf8(out);
    if (!SignFile(path, String::FromUtf8(key), String::FromUtf8(cert), output))
        return Fail("signing " + file + " failed (check the key, the certificate and that they belong together)");
    std::printf("signed %s as %s\n", (out.empty() ? file : out).c_str(),
                GetSignerName(output).ToUtf8().c_str());
    return 0;
}

int Verify(const Args& args) {
    std::vector<std::string> anchorFiles;
    std::string file;
    for (size_t i = 0; i < args.size(); ++i) {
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

    // The program's own anchors, plus any the operator names.
    TrustAnchors anchors(true);
    static const char builtinPem[] = KAVEX_TRUST_ANCHOR_PEM;
    if (sizeof(builtinPem) > 1) anchors.AddPem(builtinPem, _dword(sizeof(builtinPem) - 1));
    for (const std::string& anchor : anchorFiles)
        if (!anchors.AddFile(String::FromUtf8(anchor))) return Fail("cannot read CA certificates from " + anchor);

    bool signedFile = HasSignature(path);
    String signer = signedFile ? GetSignerName(path) : String();
    bool verified = signedFile && VerifySignature(path, anchors);
    bool accepted = verified && IsTrustedSigner(path, AcceptedSignerNames(), anchors);
    std::printf("file: %s\n", file.c_str());
    std::printf("signer: %s\n", signedFile ? signer.ToUtf8().c_str() : "(not signed)");
    std::printf("verified: %s\n", verified ? "yes" : "no");
    std::printf("accepted signer: %s\n", accepted ? "yes" : "no");
    return verified ? 0 : 1;
}

} // namespace

KAVEX_TOOL_COMMAND("sign", "sign --key KEY.pem --cert CERT.pem [--out SIGNED] FILE   append a signature (replacing one)",
                   Sign);
KAVEX_TOOL_COMMAND("verify", "verify [--anchor CA.pem]... FILE   print the signer and whether the signature verifies",
                   Verify);

} // namespace kavex::tool
