// File: the engine's handle to one open file.
//
// Paths are engine paths (`\` or `/`). Every operation reports failure by its
// result and logs nothing; the caller decides what to say. A File closes its
// descriptor when destroyed or reopened. Descriptors are opened close-on-exec,
// so programs started by this one never inherit them.
#pragma once

#include "common/Memory.h"
#include "common/String.h"
#include "common/Types.h"

namespace kavex {

class File {
public:
    // Text modes of WriteText. Any value other than the first two means the
    // system code page (UTF-8 here, with surrogate pairs combined).
    static constexpr int _TEXT_UTF16LE = 1;
    static constexpr int _TEXT_UTF8 = 2;
    static constexpr int _TEXT_CODEPAGE = 0;

    File() = default;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;

    // Closes any open file, creates the missing folders on the way, gives an
    // existing file that lost its owner write bit that bit back, and opens the
    // file for reading and writing, emptied.
    bool Create(const String& path);
    // An existing regular file, read access only.
    bool OpenRead(const String& path);
    // An existing regular file, read and write access; the owner write bit is
    // restored first when it was missing.
    bool OpenUpdate(const String& path);
    void Close();
    bool IsOpen() const { return mHandle >= 0; }

    // 0 when not open.
    _qword Size() const;
    bool Seek(_qword offset);
    // Moves to size + offset (offset is normally 0 or negative).
    bool SeekFromEnd(int64_t offset);
    // 0 when not open.
    _qword Tell() const;
    // Truncates or extends the file to n bytes and keeps the current position.
    bool SetLength(_qword length);

    // Reads n bytes. n = 0 succeeds at once. Without `count` the read
    // succeeds only when all n bytes arrived; with it, whatever arrived is
    // counted and the result is true unless the system reported an error.
    bool Read(void* buffer, _dword size, _dword* count = nullptr);
    // The mirror of Read.
    bool Write(const void* buffer, _dword size, _dword* count = nullptr);
    // All n bytes at `offset`, in one call to the system where it can, the
    // position left where it was; false when fewer arrived.
    bool ReadAt(_qword offset, void* buffer, _dword size);
    // Writes `first` and then `second` (which may be empty) from `offset`
    // on, in one call to the system where it can, the position left where
    // it was; false unless every byte went out.
    bool WriteAt(_qword offset, const void* first, _dword firstSize, const void* second = nullptr,
                 _dword secondSize = 0);

    int TextMode() const { return mTextMode; }
    void SetTextMode(int mode) { mTextMode = mode; }
    // Writes the text in the file's text mode with no terminator and no line
    // end; UTF-16 is written little endian. An empty text succeeds.
    bool WriteText(const String& text);
    // Four bytes, little endian.
    bool WriteDword(_dword value);
    // Reads the whole file from its start into `buffer` (which gets exactly
    // the file's size); the size must fit in 31 bits. The buffer's name is
    // left to the caller. The position ends at the end of the file.
    bool ReadAll(ByteBuffer& buffer);
    // Flushes the file's data to the disk.
    bool Sync();

    // The descriptor, or -1.
    int Handle() const { return mHandle; }

private:
    bool Open(const String& path, int flags, bool restoreWriteBit);

    int mHandle = -1;
    int mTextMode = _TEXT_CODEPAGE;
};

} // namespace kavex
