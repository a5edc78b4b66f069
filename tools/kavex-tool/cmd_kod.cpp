// kavex-tool kod: resource data files (".kod" hash archives) for operators
// and tests: create, add, remove, list, extract, merge and check.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Command.h"
#include "common/Compression.h"
#include "common/Memory.h"
#include "platform/FileSystem.h"
#include "storage/ArchiveCheck.h"
#include "storage/HashArchive.h"
#include "storage/PackMerge.h"

namespace kavex::tool {

namespace {

// Entry count for create when --entries is not given.
constexpr _dword _DEFAULT_ENTRIES = 256;

String Text(const std::string& utf8) { return String::FromUtf8(utf8); }

// Accepts decimal digits only, so signs, blanks and an empty text are refused; at most nine digits
// keep the value below 1,000,000,000, which fits in a _dword without strtoul overflowing. For
// example "0100" gives 100, while "1000000000" is refused.
bool ParseCount(const std::string& text, _dword& out) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 9) return false;
    out = _dword(std::strtoul(text.c_str(), nullptr, 10));
    return true;
}

int Create(const Args& args) {
    _dword entries = _DEFAULT_ENTRIES;
    // --entries is recognised only as the second argument with its count third, and the count must
    // not exceed HashArchive::_MAX_EXPANSION.
    if (args.size() == 3 && args[1] == "--entries") {
        if (!ParseCount(args[2], entries) || entries > HashArchive::_MAX_EXPANSION)
            return Fail("kod create: bad entry count '" + args[2] + "'");
    } else if (args.size() != 1) {
        return Usage("kod");
    }
    if (!HashArchive::CreateFile(Text(args[0]), entries)) return Fail("kod create: cannot write " + args[0]);
    return 0;
}

int Add(const Args& args) {
    // --compress is recognised only as a fourth argument; any count other than three plain
    // arguments prints the usage.
    const bool compress = args.size() == 4 && args[3] == "--compress";
    if (args.size() != 3 && !compress) return Usage("kod");
    ByteBuffer data;
    // The source is read, and compressed with zlib when asked, before the archive is opened, so a
    // read or compression failure leaves the archive untouched.
    if (!FileSystem::ReadFile(data, Text(args[2]))) return Fail("kod add: cannot read " + args[2]);
    if (compress && !CompressBuffer(data, false)) return Fail("kod add: cannot compress " + args[2]);
    HashArchive archive;
    if (!archive.OpenWithSlots(Text(args[0]), 1)) return Fail("kod add: cannot open " + args[0] + " for writing");
    if (!archive.Write(Text(args[1]), data.Data(), data.Size(), StreamChecksum()))
        return Fail("kod add: cannot write " + args[1] + " into " + args[0]);
    return 0;
}

int Remove(const Args& args) {
    if (args.size() != 2) return Usage("kod");
    HashArchive archive;
    if (!archive.Open(Text(args[0]), true, 0)) return Fail("kod rm: cannot open " + args[0] + " for writing");
    // A false answer from Delete is reported as the resource being absent.
    if (!archive.Delete(Text(args[1]))) return Fail("kod rm: no resource " + args[1] + " in " + args[0]);
    return 0;
}

// Enumerate callback: appends each key text to the vector passed as the first argument; the second
// argument is unused, and true is returned for every key.
bool CollectKey(const String& keyText, void* argument1, void*) {
    static_cast<std::vector<String>*>(argument1)->push_back(keyText);
    return true;
}

int List(const Args& args) {
    if (args.size() != 1) return Usage("kod");
    HashArchive archive;
    if (!archive.Open(Text(args[0]), false, 0)) return Fail("kod ls: cannot open " + args[0]);
    std::vector<String> keys;
    archive.Enumerate(CollectKey, &keys, nullptr);
    // Sorted so the listing has the same order whatever order Enumerate yields the keys in.
    std::sort(keys.begin(), keys.end());
    // On standard error, so that the listing itself stays one line per resource.
    std::fprintf(stderr, "kavex-tool: an archive stores each resource under the key of its name, never the name "
                         "itself; \"kavex-tool key NAME\" gives a name's key, \"kod cat\" takes the name\n");
    for (const String& key : keys) {
        // Each key came from Enumerate, so FindEntry is expected to find it; the line gives the
        // key, the stored data length and 1 when the entry is compressed.
        const ArchiveEntry& e = archive.EntryAt(_dword(archive.FindEntry(key)));
        std::printf("%s %u %u\n", key.ToUtf8().c_str(), e.mDataLength, e.mCompressed ? 1u : 0u);
    }
    return 0;
}

int Cat(const Args& args) {
    const bool unpack = args.size() == 3 && args[2] == "--unpack";
    if (args.size() != 2 && !unpack) return Usage("kod");
    HashArchive archive;
    if (!archive.Open(Text(args[0]), false, 0)) return Fail("kod cat: cannot open " + args[0]);
    DataStream* stream = archive.OpenStream(Text(args[1]));
    if (!stream) return Fail("kod cat: no resource " + args[1] + " in " + args[0]);
    ByteBuffer bytes;
    // With --unpack a compressed resource is decoded; otherwise the stored bytes are copied as
    // they are.
    const bool read = stream->ReadAll(bytes, unpack);
    // The stream is released before the read result is looked at, so it is released on failure
    // too.
    stream->Release();
    if (!read) return Fail("kod cat: cannot read " + args[1]);
    // An empty resource skips fwrite; the final fflush catches write errors still buffered and
    // turns them into status 1.
    if (bytes.Size() > 0 && std::fwrite(bytes.Data(), 1, bytes.Size(), stdout) != bytes.Size())
        return Fail("kod cat: cannot write to standard output");
    return std::fflush(stdout) == 0 ? 0 : Fail("kod cat: cannot write to standard output");
}

int Merge(const Args& args) {
    if (args.size() != 2) return Usage("kod");
    // Checked first so that a missing pack gets its own message instead of the general merge
    // failure.
    if (!FileSystem::FileExists(Text(args[0]))) return Fail("kod merge: no pack " + args[0]);
    if (!MergePack(Text(args[0]), Text(args[1]))) return Fail("kod merge: cannot merge " + args[0] + " into " + args[1]);
    return 0;
}

int Check(const Args& args) {
    if (args.size() != 1) return Usage("kod");
    ArchiveCheckReport report;
    if (!CheckArchive(Text(args[0]), report)) return Fail("kod check: cannot read " + args[0]);
    for (const std::string& problem : report.mProblems) std::printf("%s\n", problem.c_str());
    std::printf("%s: %u blocks, %u entries, %u live, %u deleted, %u free, %llu bytes, %zu problems\n",
                args[0].c_str(), report.mBlocks, report.mEntries, report.mLive, report.mDeleted, report.mFree,
                static_cast<unsigned long long>(report.mFileSize), report.mProblems.size());
    // Any problem found gives status 1, the same status as an archive that cannot be read at all.
    return report.mProblems.empty() ? 0 : 1;
}

// Dispatches on the verb with the verb removed from the arguments; no verb or an unknown one
// prints the usage.
int Kod(const Args& args) {
    if (args.empty()) return Usage("kod");
    const std::string& verb = args[0];
    const Args rest(args.begin() + 1, args.end());
    if (verb == "create") return Create(rest);
    if (verb == "add") return Add(rest);
    if (verb == "rm") return Remove(rest);
    if (verb == "ls") return List(rest);
    if (verb == "cat") return Cat(rest);
    if (verb == "merge") return Merge(rest);
    if (verb == "check") return Check(rest);
    return Usage("kod");
}

} // namespace

KAVEX_TOOL_COMMAND("kod",
                   "kod create FILE [--entries N]   make an empty resource archive (preload pack or data file)\n"
                   "kod add FILE NAME SRC [--compress]   store file SRC as resource NAME\n"
                   "kod rm FILE NAME   delete resource NAME\n"
                   "kod ls FILE   list key, size and compressed flag of each resource (archives keep keys, "
                   "not names)\n"
                   "kod cat FILE NAME [--unpack]   print resource NAME (--unpack: decoded when compressed)\n"
                   "kod merge PACK TARGET   merge a preload pack into a data file as the program does\n"
                   "kod check FILE   check an archive's structure",
                   Kod);

} // namespace kavex::tool
