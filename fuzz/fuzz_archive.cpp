// Hash archives from disk and downloads: open, enumerate and read every
// resource of arbitrary bytes, then do the same through a writable open that
// writes and deletes a few resources. Nothing may crash, hang or allocate
// beyond what the input can hold.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "common/Log.h"
#include "storage/HashArchive.h"

namespace {

// Built once per process and reused for every input; the process id keeps parallel fuzzing
// processes from sharing a file.
std::string TempPath() {
    static const std::string path = [] {
        const char* folder = std::getenv("TMPDIR");
        return std::string(folder && *folder ? folder : "/tmp") + "/fuzz_archive_" + std::to_string(getpid()) + ".kod";
    }();
    return path;
}

// Enumeration callback: argument1 carries the archive, and each listed key is opened, read in full
// and released. Returning true keeps enumeration going even when a key yields no stream.
bool ReadOne(const kavex::String& key, void* argument1, void*) {
    auto* archive = static_cast<kavex::HashArchive*>(argument1);
    kavex::DataStream* stream = archive->OpenStream(key);
    if (stream) {
        kavex::ByteBuffer bytes;
        stream->IsCompressed();
        stream->ReadAll(bytes, true);
        stream->Release();
    }
    return true;
}

// Truncates the file each time, so a zero-size input leaves an empty file.
void WriteInput(const uint8_t* data, size_t size) {
    FILE* file = std::fopen(TempPath().c_str(), "wb");
    if (!file) return;
    if (size > 0) std::fwrite(data, 1, size, file);
    std::fclose(file);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The static initializer turns logging off once per process, not once per input.
    static const bool quiet = (kavex::SetLogEnabled(false), true);
    (void)quiet;
    const kavex::String path = kavex::String::FromUtf8(TempPath());
    WriteInput(data, size);
    {
        // Scoped so that the read-only archive is closed before the writable open of the same
        // file.
        kavex::HashArchive archive;
        if (archive.Open(path, false, 0)) archive.Enumerate(ReadOne, &archive, nullptr);
    }
    {
        kavex::HashArchive archive;
        // The third argument is 16 when the size is divisible by 7 and 0 otherwise (size 14 gives
        // 16, size 15 gives 0).
        if (archive.Open(path, true, size % 7 == 0 ? 16 : 0)) {
            std::vector<kavex::String> keys;
            // Keys are collected first so that deletes run after enumeration, not during it.
            archive.Enumerate([](const kavex::String& key, void* list, void*) {
                static_cast<std::vector<kavex::String>*>(list)->push_back(key);
                return true;
            }, &keys, nullptr);
            // A 305-byte input gives a 5-byte payload of 0x5A.
            const std::vector<uint8_t> payload(size % 300, 0x5A);
            archive.Write(u"fuzz/new", payload.data(), uint32_t(payload.size()), kavex::StreamChecksum());
            if (!keys.empty()) archive.Delete(keys.front());
            archive.Write(u"fuzz/second", data, uint32_t(size < 64 ? size : 64), kavex::StreamChecksum());
            archive.Delete(u"fuzz/new");
            // Everything left after the writes and deletes is read back.
            archive.Enumerate(ReadOne, &archive, nullptr);
        }
    }
    return 0;
}
