// Writes and deletes on damaged hash archives, checked against a model. Each
// run starts from one good archive, damages a few of its bytes where the input
// says, opens it writable and applies the input's operations. Whatever the
// damage, an archive that reports a write as done must give back exactly
// those bytes, a reported delete must make the name unreadable, and both
// must still hold after the archive is closed and opened again.
//
// Input: byte 0 = number of damages (mod 8); then per damage a 16-bit offset
// (little endian, taken modulo the file size) and the byte stored there; the
// rest are operations of two bytes each: the first picks write or delete and
// one of 16 names, the second gives the length (times 3) and fill of a write.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "common/Log.h"
#include "storage/HashArchive.h"

namespace {

std::string TempPath() {
    // Never destroyed: the exit handler below still needs the name.
    static const std::string& path = *new std::string([] {
        const char* folder = std::getenv("TMPDIR");
        // libFuzzer ends with exit(), so the file goes with the process.
        std::atexit([] { std::remove(TempPath().c_str()); });
        return std::string(folder && *folder ? folder : "/tmp") + "/fuzz_archive_writes_" + std::to_string(getpid()) +
               ".kod";
    }());
    return path;
}

kavex::String Name(unsigned index) { return kavex::String::FromUtf8("fuzz/" + std::to_string(index)); }

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return bytes;
    uint8_t chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    std::fclose(file);
    return bytes;
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

// The good archive every run starts from: a few resources of other names,
// one deleted so that the free list is not empty, and spare slots.
const std::vector<uint8_t>& BaseArchive() {
    static const std::vector<uint8_t> bytes = [] {
        const kavex::String path = kavex::String::FromUtf8(TempPath());
        if (!kavex::HashArchive::CreateFile(path, 8)) std::abort();
        {
            kavex::HashArchive archive;
            if (!archive.Open(path, true, 0)) std::abort();
            for (unsigned i = 0; i < 5; ++i) {
                const std::vector<uint8_t> payload(40 + i * 30, uint8_t('a' + i));
                if (!archive.Write(kavex::String::FromUtf8("base/" + std::to_string(i)), payload.data(),
                                   kavex::_dword(payload.size()), kavex::StreamChecksum())) {
                    std::abort();
                }
            }
            archive.Delete(u"base/2");
        }
        return ReadBytes(TempPath());
    }();
    return bytes;
}

// Reads a resource; false when the archive has none of that name.
bool ReadResource(kavex::HashArchive& archive, const kavex::String& name, std::vector<uint8_t>& out) {
    kavex::DataStream* stream = archive.OpenStream(name);
    if (stream == nullptr) return false;
    kavex::ByteBuffer buffer;
    const bool ok = stream->ReadAll(buffer, false);
    stream->Release();
    if (!ok) std::abort(); // a name the archive lists must be readable in full
    out.assign(buffer.Data(), buffer.Data() + buffer.Size());
    return true;
}

// The model: what each name must read as (absent: must not exist), for the
// names whose last operation succeeded.
using Model = std::map<unsigned, std::vector<uint8_t>>;

void CheckModel(kavex::HashArchive& archive, const Model& model, const std::map<unsigned, bool>& known) {
    for (const auto& [index, present] : known) {
        std::vector<uint8_t> read;
        const bool found = ReadResource(archive, Name(index), read);
        if (found != present) std::abort();
        if (present && read != model.at(index)) std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (kavex::SetLogEnabled(false), true);
    (void)quiet;
    std::vector<uint8_t> file = BaseArchive();
    size_t at = 0;
    const unsigned damages = size > 0 ? data[at++] % 8 : 0;
    for (unsigned i = 0; i < damages && at + 3 <= size; ++i, at += 3) {
        const size_t offset = (size_t(data[at]) | size_t(data[at + 1]) << 8) % file.size();
        file[offset] = data[at + 2];
    }
    if (!WriteBytes(TempPath(), file)) return 0;

    const kavex::String path = kavex::String::FromUtf8(TempPath());
    Model model;
    std::map<unsigned, bool> known; // name -> whether it must exist
    {
        kavex::HashArchive archive;
        if (!archive.Open(path, true, 4)) return 0;
        for (; at + 2 <= size; at += 2) {
            const unsigned index = (data[at] >> 1) % 16;
            if (data[at] & 1) {
                if (archive.Delete(Name(index))) {
                    model.erase(index);
                    known[index] = false;
                } else {
                    known.erase(index); // an unknown outcome is not checked
                }
            } else {
                const std::vector<uint8_t> payload(size_t(data[at + 1]) * 3, uint8_t(data[at + 1] ^ index));
                if (archive.Write(Name(index), payload.data(), kavex::_dword(payload.size()), kavex::StreamChecksum())) {
                    model[index] = payload;
                    known[index] = true;
                } else {
                    known.erase(index);
                }
            }
            CheckModel(archive, model, known);
        }
    }
    kavex::HashArchive reopened;
    if (!reopened.Open(path, false, 0)) {
        // The archive opened before and only this code wrote to it since.
        if (!known.empty()) std::abort();
        return 0;
    }
    CheckModel(reopened, model, known);
    return 0;
}
