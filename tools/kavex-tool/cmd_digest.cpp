// kavex-tool digest / key: the engine digest of files and the archive key
// of a resource name.
#include <cstdio>
#include <string>

#include "Command.h"
#include "common/Digest.h"
#include "common/String.h"
#include "platform/FileCodec.h"
#include "platform/FileSystem.h"

namespace kavex::tool {

namespace {

// Prints "<digest>  <file>" per file, as md5sum does, so the output can be
// compared with the digests an operator publishes. Every file is tried; the
// status is 1 when any of them could not be read.
int DigestFiles(const Args& args) {
    if (args.empty()) return Usage("digest");
    int status = 0;
    for (const std::string& file : args) {
        const String path = String::FromUtf8(file);
        // The all-zero record is how the engine says "unreadable"; a folder
        // is refused up front so that it is not mistaken for an empty file.
        const Digest digest = FileSystem::FileExists(path) ? FileDigest(path) : Digest{};
        if (digest.IsZero()) {
            status = Fail("cannot read " + file);
            continue;
        }
        std::printf("%s  %s\n", DigestText(digest).ToUtf8().c_str(), file.c_str());
    }
    return status;
}

// Prints the key's listed form "<...>" for a resource name (or a key text).
int KeyOfName(const Args& args) {
    if (args.size() != 1) return Usage("key");
    std::printf("%s\n", ResourceKeyText(ResourceKey(String::FromUtf8(args[0]))).ToUtf8().c_str());
    return 0;
}

} // namespace

KAVEX_TOOL_COMMAND("digest",
                   "digest FILE...   print each file's digest in the program's own MD5 variant (what libmd5 and "
                   "the release digest file hold; md5sum prints another)",
                   DigestFiles);
KAVEX_TOOL_COMMAND("key", "key NAME   print the key an archive stores resource NAME under", KeyOfName);

} // namespace kavex::tool
