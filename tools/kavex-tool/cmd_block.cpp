// kavex-tool block: packs files into compressed blocks, unpacks them and
// describes them (format in src/common/Compression.h). Output files are
// always written whole or not at all.
#include <cstdio>
#include <string>

#include "Command.h"
#include "common/Compression.h"
#include "common/Memory.h"
#include "common/String.h"
#include "platform/File.h"
#include "platform/FileCodec.h"
#include "platform/FileSystem.h"

namespace kavex::tool {

namespace {

// Only Lzma gets its own name; every other method prints as zlib.
const char* MethodName(BlockMethod method) { return method == BlockMethod::Lzma ? "lzma" : "zlib"; }

// Takes --lzma anywhere among the arguments and exactly two other words, input then output; any
// other word starting with a dash, or a different count, prints the usage and returns 2.
int Pack(const Args& args) {
    bool lzma = false;
    std::vector<std::string> files;
    for (const std::string& arg : args) {
        if (arg == "--lzma") {
            lzma = true;
        } else if (!arg.empty() && arg[0] == '-') {
            return Usage("block");
        } else {
            files.push_back(arg);
        }
    }
    if (files.size() != 2) return Usage("block");
    const std::string& in = files[0];
    const std::string& out = files[1];

    ByteBuffer buffer;
    if (!FileSystem::FileExists(String::FromUtf8(in)) || !FileSystem::ReadFile(buffer, String::FromUtf8(in)))
        return Fail("cannot read " + in);
    // Refuses input that already carries the block marker, so a block is never wrapped a second
    // time.
    if (HasBlockMarker(buffer.Data(), buffer.Size()))
        return Fail(in + " is already a compressed block; nothing to pack");
    // Taken before compression because CompressBuffer replaces the buffer's contents with the
    // block, and the report gives both sizes.
    const _dword plainSize = buffer.Size();
    if (!CompressBuffer(buffer, lzma)) return Fail("packing " + in + " failed");
    // The output is written only after compression succeeded, so a failed pack leaves OUT
    // untouched.
    if (!FileSystem::WriteFile(buffer.Data(), buffer.Size(), String::FromUtf8(out)))
        return Fail("cannot write " + out);
    std::printf("packed %s (%u bytes) into %s (%u bytes, %s)\n", in.c_str(), plainSize, out.c_str(), buffer.Size(),
                MethodName(lzma ? BlockMethod::Lzma : BlockMethod::Zlib));
    return 0;
}

int Unpack(const Args& args) {
    // Exactly IN and OUT; a missing input is reported as unreadable before its header is looked
    // at.
    if (args.size() != 2) return Usage("block");
    const String in = String::FromUtf8(args[0]);
    if (!FileSystem::FileExists(in)) return Fail("cannot read " + args[0]);
    if (!FileIsCompressed(in)) return Fail(args[0] + " is not a compressed block");
    if (!DecompressFile(in, String::FromUtf8(args[1])))
        return Fail("unpacking " + args[0] + " failed (damaged block, or " + args[1] + " cannot be written); " +
                    args[1] + " was not changed");
    std::printf("unpacked %s into %s\n", args[0].c_str(), args[1].c_str());
    return 0;
}

int UnpackInPlace(const Args& args) {
    if (args.size() != 1) return Usage("block");
    const String path = String::FromUtf8(args[0]);
    if (!FileSystem::FileExists(path)) return Fail("cannot read " + args[0]);
    // A plain file is not an error here: it is reported and status 0 returned, so the verb can be
    // run over files whether or not they are compressed.
    if (!FileIsCompressed(path)) {
        std::printf("%s is not compressed; left as it is\n", args[0].c_str());
        return 0;
    }
    if (!DecompressFileInPlace(path)) return Fail("unpacking " + args[0] + " failed; the file was kept as it was");
    std::printf("unpacked %s in place\n", args[0].c_str());
    return 0;
}

// Adapter that lets DecompressStream pull bytes from the File passed as its context.
bool ReadFromFile(void* context, void* out, _dword size, _dword* got) {
    return static_cast<File*>(context)->Read(out, size, got);
}

// Output sink for the integrity check: it drops the decoded bytes and only adds their count to the
// _qword behind context.
bool CountBytes(void* context, const void*, _dword size) {
    *static_cast<_qword*>(context) += size;
    return true;
}

// Describes the header and decodes the whole block (without keeping the
// output) to tell whether it is intact.
int Info(const Args& args) {
    if (args.size() != 1) return Usage("block");
    const std::string& name = args[0];
    File file;
    if (!FileSystem::FileExists(String::FromUtf8(name)) || !file.OpenRead(String::FromUtf8(name)))
        return Fail("cannot read " + name);
    _byte raw[_BLOCK_HEADER_SIZE];
    _dword got = 0;
    BlockHeader header;
    // ReadBlockHeader is given the count actually read, not the header size, so a short file is
    // judged by what it really holds.
    if (!file.Read(raw, _BLOCK_HEADER_SIZE, &got) || !ReadBlockHeader(raw, got, header))
        return Fail(name + " is not a compressed block");

    const _qword fileSize = file.Size();
    std::printf("file:        %s\n", name.c_str());
    if (header.mMethod == BlockMethod::Lzma) {
        // The first property byte packs lc, lp and pb as (pb * 5 + lp) * 9 + lc, and the next four
        // give the dictionary size, least significant byte first; for example props 93 gives lc 3,
        // lp 0, pb 2.
        const _byte props = header.mLzmaProps[0];
        const _dword dictionary = header.mLzmaProps[1] | header.mLzmaProps[2] << 8 | header.mLzmaProps[3] << 16 |
                                  static_cast<_dword>(header.mLzmaProps[4]) << 24;
        std::printf("method:      lzma (lc %d, lp %d, pb %d, dictionary %u)\n", props % 9, (props % 45) / 9,
                    props / 45, dictionary);
    } else {
        std::printf("method:      zlib\n");
    }
    std::printf("stated size: %u\n", header.mSize);
    // The stored size counts what follows the header in the file.
    std::printf("stored size: %llu\n", static_cast<unsigned long long>(fileSize - _BLOCK_HEADER_SIZE));

    // Rewinds past the header just read, so the stream decoder is fed the block from its first
    // byte.
    file.Seek(0);
    _qword decoded = 0;
    const bool intact = DecompressStream(ReadFromFile, &file, CountBytes, &decoded);
    std::printf("check:       %s\n", intact ? "ok" : "damaged");
    return intact ? 0 : Fail(name + " is damaged");
}

// Dispatches on the verb and hands the remaining arguments on; no verb or an unknown one prints
// the usage.
int Block(const Args& args) {
    if (args.empty()) return Usage("block");
    const std::string& verb = args[0];
    const Args rest(args.begin() + 1, args.end());
    if (verb == "pack") return Pack(rest);
    if (verb == "unpack") return Unpack(rest);
    if (verb == "unpack-inplace") return UnpackInPlace(rest);
    if (verb == "info") return Info(rest);
    return Usage("block");
}

} // namespace

KAVEX_TOOL_COMMAND("block",
                   "block pack [--lzma] IN OUT   wrap IN in a compressed block (zlib, or LZMA)\n"
                   "block unpack IN OUT   decode a compressed block\n"
                   "block unpack-inplace FILE   decode a compressed block in place\n"
                   "block info FILE   print a compressed block's header",
                   Block);

} // namespace kavex::tool
