/*
 * Implements File over a POSIX descriptor, where mHandle is -1 while closed and every operation
 * checks it first. Create, OpenRead and OpenUpdate all go through the private Open, which closes
 * any current descriptor, converts the path, can restore the owner write bit, retries open on
 * EINTR and rejects folders. Read and Write loop over short transfers and move the file position.
 * ReadAt and WriteAt use pread and pwritev from an explicit offset, so they leave the position
 * alone. WriteText, WriteDword and ReadAll encode or size their data and then go through Write,
 * Seek and Read.
 */
#include "platform/File.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include "common/Log.h"
#include "common/StringEncoding.h"
#include "platform/FileSystem.h"
#include "platform/NativePath.h"

namespace kavex {

namespace {

// The closest thing to a read-only attribute here is a missing owner write
// bit. The engine clears the attribute before it rewrites a file, so the
// owner write bit is given back; the other bits stay as they were.
void RestoreOwnerWriteBit(const std::string& path) {
    struct stat info;
    // Only a regular file that lacks the owner write bit is touched. The 07777 mask keeps the
    // permission, setuid, setgid and sticky bits and drops the file-type bits, so 0444 becomes
    // 0644.
    if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & S_IWUSR) == 0) {
        chmod(path.c_str(), (info.st_mode & 07777) | S_IWUSR);
    }
}

} // namespace

File::~File() { Close(); }

// The source is set to -1 so that its destructor does not close the descriptor this object now
// owns.
File::File(File&& other) noexcept : mHandle(other.mHandle), mTextMode(other.mTextMode) { other.mHandle = -1; }

File& File::operator=(File&& other) noexcept {
    // Without this guard, a self-move would have Close shut the very descriptor it then keeps.
    if (this != &other) {
        Close();
        mHandle = other.mHandle;
        mTextMode = other.mTextMode;
        other.mHandle = -1;
    }
    return *this;
}

bool File::Open(const String& path, int flags, bool restoreWriteBit) {
    // Closing first means a failed open leaves this File closed rather than still on the previous
    // file.
    Close();
    std::string native = ToNativePath(path);
    if (native.empty()) return false;
    if (restoreWriteBit) RestoreOwnerWriteBit(native);
    int handle;
    do {
        // The 0666 mode matters only with O_CREAT and is trimmed by the umask. O_CLOEXEC is added
        // to every caller's flags.
        handle = ::open(native.c_str(), flags | O_CLOEXEC, 0666);
    } while (handle < 0 && errno == EINTR);
    if (handle < 0) return false;
    // A folder opens fine for reading on Linux; the engine's files never are folders.
    struct stat info;
    // A failed fstat is rejected as well, and the descriptor is closed so nothing leaks.
    if (fstat(handle, &info) != 0 || S_ISDIR(info.st_mode)) {
        ::close(handle);
        return false;
    }
    mHandle = handle;
    return true;
}

bool File::Create(const String& path) {
    Close();
    std::string native = ToNativePath(path);
    size_t slash = native.rfind('/');
    // The test slash > 0 skips a file directly under the root: "/a" has its slash at 0, while
    // "data/x/f.bin" creates "data/x".
    if (slash != std::string::npos && slash > 0) {
        // Missing folders on the way are created; an existing one is fine.
        if (!FileSystem::CreateFolderPath(FromNativePath(native.substr(0, slash)))) return false;
    }
    // restoreWriteBit is true so that O_TRUNC can reopen an existing file whose owner write bit
    // was cleared.
    return Open(path, O_RDWR | O_CREAT | O_TRUNC, true);
}

bool File::OpenRead(const String& path) { return Open(path, O_RDONLY, false); }

bool File::OpenUpdate(const String& path) { return Open(path, O_RDWR, true); }

void File::Close() {
    if (mHandle >= 0) {
        ::close(mHandle);
        mHandle = -1;
    }
}

_qword File::Size() const {
    struct stat info;
    // A failed fstat also yields 0, which callers cannot tell apart from an empty file.
    if (mHandle < 0 || fstat(mHandle, &info) != 0) return 0;
    return static_cast<_qword>(info.st_size);
}

bool File::Seek(_qword offset) {
    // Offsets above INT64_MAX would turn negative as off_t, so they are refused.
    if (mHandle < 0 || offset > static_cast<_qword>(INT64_MAX)) return false;
    return lseek(mHandle, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

bool File::SeekFromEnd(int64_t offset) {
    if (mHandle < 0) return false;
    return lseek(mHandle, static_cast<off_t>(offset), SEEK_END) >= 0;
}

_qword File::Tell() const {
    if (mHandle < 0) return 0;
    off_t position = lseek(mHandle, 0, SEEK_CUR);
    // An lseek error also reports 0.
    return position < 0 ? 0 : static_cast<_qword>(position);
}

bool File::SetLength(_qword length) {
    if (mHandle < 0 || length > static_cast<_qword>(INT64_MAX)) return false;
    // ftruncate leaves the position alone, which is what the engine expects
    // ("returns to the previous position").
    int result;
    do {
        result = ftruncate(mHandle, static_cast<off_t>(length));
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

bool File::Read(void* buffer, _dword size, _dword* count) {
    if (count) *count = 0;
    // Zero bytes succeed before the buffer or the handle is checked, so this holds even on a
    // closed File.
    if (size == 0) return true;
    KX_ASSERT_TEXT(buffer != nullptr, u"buffer != _null");
    if (buffer == nullptr || mHandle < 0) return false;
    _byte* out = static_cast<_byte*>(buffer);
    _dword done = 0;
    while (done < size) {
        // The loop continues after short reads until end of file. With size 100 and only 60 bytes
        // left, done is 60: with count the call returns true and sets *count to 60, and without
        // count it returns false.
        ssize_t got = ::read(mHandle, out + done, size - done);
        if (got < 0) {
            if (errno == EINTR) continue;
            if (count) *count = done;
            return false;
        }
        if (got == 0) break;
        done += static_cast<_dword>(got);
    }
    if (count) {
        *count = done;
        return true;
    }
    return done == size;
}

bool File::Write(const void* buffer, _dword size, _dword* count) {
    if (count) *count = 0;
    if (size == 0) return true;
    KX_ASSERT_TEXT(buffer != nullptr, u"buffer != _null");
    if (buffer == nullptr || mHandle < 0) return false;
    const _byte* in = static_cast<const _byte*>(buffer);
    _dword done = 0;
    while (done < size) {
        ssize_t put = ::write(mHandle, in + done, size - done);
        if (put < 0) {
            if (errno == EINTR) continue;
            // Breaking instead of returning lets the count below still report the bytes already
            // written.
            break;
        }
        if (put == 0) break;
        done += static_cast<_dword>(put);
    }
    if (count) *count = done;
    // A short write is a failure whether or not the caller counts: the disk is full.
    return done == size;
}

bool File::ReadAt(_qword offset, void* buffer, _dword size) {
    if (size == 0) return true;
    if (buffer == nullptr || mHandle < 0 || offset > _qword(INT64_MAX)) return false;
    _byte* out = static_cast<_byte*>(buffer);
    _dword done = 0;
    while (done < size) {
        // Each retry reads from offset + done, so short reads resume in place without moving the
        // file position.
        ssize_t got = ::pread(mHandle, out + done, size - done, off_t(offset + done));
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // Reaching end of file before size bytes is a failure, since this method has no count to
        // report partial data.
        if (got == 0) return false;
        done += static_cast<_dword>(got);
    }
    return true;
}

bool File::WriteAt(_qword offset, const void* first, _dword firstSize, const void* second, _dword secondSize) {
    if ((firstSize > 0 && first == nullptr) || (secondSize > 0 && second == nullptr) || mHandle < 0 ||
        offset > _qword(INT64_MAX))
        return false;
    // iovec has a non-const base, and pwritev only reads from it.
    iovec pieces[2] = {{const_cast<void*>(first), firstSize}, {const_cast<void*>(second), secondSize}};
    int index = 0;
    _qword at = offset;
    while (index < 2) {
        // Empty pieces are skipped, so two empty pieces succeed without any system call.
        if (pieces[index].iov_len == 0) {
            ++index;
            continue;
        }
        ssize_t put = ::pwritev(mHandle, pieces + index, 2 - index, off_t(at));
        if (put < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (put == 0) return false; // the disk is full
        at += _qword(put);
        // What went out of each piece.
        size_t left = size_t(put);
        // Example: with pieces of 10 and 20 bytes and put 15, the first piece is used up with 5
        // left over, so the second advances 5 bytes and its length drops to 15.
        while (index < 2 && left >= pieces[index].iov_len) {
            left -= pieces[index].iov_len;
            pieces[index].iov_len = 0;
            ++index;
        }
        if (index < 2 && left > 0) {
            pieces[index].iov_base = static_cast<_byte*>(pieces[index].iov_base) + left;
            pieces[index].iov_len -= left;
        }
    }
    return true;
}

bool File::WriteText(const String& text) {
    if (text.IsEmpty()) return true;
    if (mTextMode == _TEXT_UTF16LE) {
        std::string bytes;
        bytes.reserve(text.Length() * 2);
        for (char16_t unit : text.View()) {
            // The low byte goes first, giving little-endian UTF-16.
            bytes.push_back(static_cast<char>(unit & 0xFF));
            bytes.push_back(static_cast<char>(unit >> 8));
        }
        return Write(bytes.data(), static_cast<_dword>(bytes.size()));
    }
    // Any mode other than the two named ones is encoded through Utf16ToAnsi.
    std::string bytes = mTextMode == _TEXT_UTF8 ? Utf16ToUtf8(text.View()) : Utf16ToAnsi(text.View());
    return Write(bytes.data(), static_cast<_dword>(bytes.size()));
}

bool File::WriteDword(_dword value) {
    // For example, 0x11223344 is written as 44 33 22 11.
    _byte bytes[4] = {static_cast<_byte>(value), static_cast<_byte>(value >> 8), static_cast<_byte>(value >> 16),
                      static_cast<_byte>(value >> 24)};
    return Write(bytes, 4);
}

bool File::ReadAll(ByteBuffer& buffer) {
    if (mHandle < 0) return false;
    _qword size = Size();
    // The cap keeps the size within a _dword and a positive int.
    if (size > 0x7FFFFFFF) return false;
    if (!Seek(0)) return false;
    ByteBuffer bytes;
    if (size > 0 && !bytes.Allocate(static_cast<_dword>(size))) return false;
    // Read without a count demands every byte, so a file that shrank after Size was read fails
    // here.
    if (!Read(bytes.Data(), static_cast<_dword>(size))) return false;
    // The caller's buffer is replaced only after a full read, so on failure it keeps both its
    // contents and its name.
    String name = buffer.Name();
    buffer = std::move(bytes);
    buffer.SetName(name);
    return true;
}

bool File::Sync() {
    if (mHandle < 0) return false;
    return fsync(mHandle) == 0;
}

} // namespace kavex
