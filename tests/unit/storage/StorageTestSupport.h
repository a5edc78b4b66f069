// Shared helpers of the storage tests: log capture, raw file edits and a
// small archive builder.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/Log.h"
#include "storage/HashArchive.h"
#include "support/TestEnvironment.h"

namespace kavex::test {

// Collects every Trace and Error message while alive.
class LogCapture {
public:
    LogCapture() {
        SetLogTimeStamps(false);
        SetLogSinks({&LogCapture::Write, &mTrace}, {&LogCapture::Write, &mError});
    }
    ~LogCapture() { SetLogSinks({}, {}); }
    bool Traced(const std::string& text) const { return Contains(mTrace, text); }
    bool Errored(const std::string& text) const { return Contains(mError, text); }
    std::vector<std::string> mTrace;
    std::vector<std::string> mError;

private:
    static void Write(const char16_t* text, void* context, bool) {
        static_cast<std::vector<std::string>*>(context)->push_back(String(text).ToUtf8());
    }
    static bool Contains(const std::vector<std::string>& lines, const std::string& text) {
        for (const auto& line : lines)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
};

inline std::vector<_byte> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<_byte>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::filesystem::path& path, const std::vector<_byte>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline String P(const std::filesystem::path& path) { return String::FromUtf8(path.string()); }

inline std::vector<_byte> Bytes(size_t n, _byte seed) {
    std::vector<_byte> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = _byte(seed + i * 7);
    return bytes;
}

// Decodes the entry at `place` (position `position` in its block), lets
// `edit` change it and writes it back scrambled.
inline void PatchEntry(const std::filesystem::path& path, _qword place, _dword position,
                       const std::function<void(ArchiveEntry&)>& edit) {
    std::vector<_byte> bytes = ReadBytes(path);
    ArchiveEntry e = DecodeEntry(bytes.data() + place, position);
    edit(e);
    EncodeEntry(e, position, bytes.data() + place);
    WriteBytes(path, bytes);
}

// Reads a whole resource; empty optional-like flag through `ok`.
inline std::vector<_byte> ReadResource(HashArchive& archive, const char16_t* name, bool* ok = nullptr) {
    DataStream* stream = archive.OpenStream(name);
    std::vector<_byte> out;
    bool read = false;
    if (stream) {
        ByteBuffer buffer;
        read = stream->ReadAll(buffer, false);
        if (read) out.assign(buffer.Data(), buffer.Data() + buffer.Size());
        stream->Release();
    }
    if (ok) *ok = read;
    return out;
}

} // namespace kavex::test
