#include "platform/FileCodec.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "common/Compression.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/NativePath.h"

namespace kavex {

namespace {

// Chunk size of the file digest. It must stay a multiple of 64 so that only
// the last chunk is padded.
constexpr _dword _DIGEST_CHUNK = 64 * 1024;
static_assert(_DIGEST_CHUNK % 64 == 0);

// Reads until `size` bytes arrived, the file ended or an error came.
bool ReadChunk(File& file, _byte* out, _dword size, _dword& total) {
    total = 0;
    while (total < size) {
        _dword got = 0;
        if (!file.Read(out + total, size - total, &got)) return false;
        if (got == 0) break;
        total += got;
    }
    return true;
}

bool ReadFromFile(void* context, void* out, _dword size, _dword* got) {
    return static_cast<File*>(context)->Read(out, size, got);
}

bool WriteToDescriptor(void* context, const void* data, _dword size) {
    return FileSystem::WriteAll(*static_cast<int*>(context), data, size);
}

// Makes a completed rename survive a crash as well as the data it names.
void SyncParentFolder(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const int handle = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle >= 0) {
        ::fsync(handle);
        ::close(handle);
    }
}

} // namespace

Digest FileDigest(const String& path) {
    File file;
    if (!file.OpenRead(path)) return Digest{};
    const _qword size = file.Size();
    const int64_t total = static_cast<int64_t>(size);
    if (size == 0) return ComputeDigest(nullptr, 0, 0);

    std::unique_ptr<_byte[]> chunk(new _byte[_DIGEST_CHUNK]);
    Digest digest;
    _qword done = 0;
    while (done < size) {
        _dword got = 0;
        if (!ReadChunk(file, chunk.get(), _DIGEST_CHUNK, got)) return Digest{};
        // A file that shrank while being read has no trustworthy digest.
        if (got == 0 || (got < _DIGEST_CHUNK && done + got != size)) return Digest{};
        digest = done == 0 ? ComputeDigest(chunk.get(), got, total) : ContinueDigest(digest, chunk.get(), got, total);
        done += got;
    }
    return digest;
}

bool FileIsCompressed(const String& path) {
    File file;
    if (!file.OpenRead(path)) return false;
    _byte header[_BLOCK_HEADER_SIZE];
    _dword got = 0;
    if (!ReadChunk(file, header, _BLOCK_HEADER_SIZE, got)) return false;
    return got == _BLOCK_HEADER_SIZE && HasBlockMarker(header, got);
}

bool DecompressFile(const String& source, const String& target) {
    File input;
    if (!input.OpenRead(source)) return false;
    struct stat info;
    if (::fstat(input.Handle(), &info) != 0) return false;

    const std::string destination = ToNativePath(target);
    if (destination.empty()) return false;
    const std::string temporary = destination + ".tmp";
    // A stale temporary file from an interrupted run is replaced; the new one
    // is created exclusively so that a link planted under its name is never
    // followed.
    ::unlink(temporary.c_str());
    int handle;
    do {
        handle = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    } while (handle < 0 && errno == EINTR);
    if (handle < 0) return false;

    bool ok = DecompressStream(ReadFromFile, &input, WriteToDescriptor, &handle);
    ok = ok && ::fchmod(handle, info.st_mode & 07777) == 0;
    ok = ok && ::fsync(handle) == 0;
    ok = ::close(handle) == 0 && ok;
    input.Close();
    // rename() replaces the target in one step: at every moment either the
    // complete old file or the complete decoded copy is there.
    ok = ok && ::rename(temporary.c_str(), destination.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    SyncParentFolder(destination);
    return true;
}

bool DecompressFileInPlace(const String& path) {
    if (!FileIsCompressed(path)) return true;
    return DecompressFile(path, path);
}

} // namespace kavex
