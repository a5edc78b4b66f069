// The resource blob: the program's embedded files in one block of bytes.
//
// The build turns the folder resources/ into one blob that is linked into the
// executable, and kavex-tool appends the same kind of blob to a built program
// as an override pack. All integers are unsigned 32-bit little-endian; every
// offset counts from the first byte of the blob.
//
//   Blob header (16 bytes)
//     offset 0   8 bytes  magic "KXRSBLOB"
//     offset 8   4        entry count N
//     offset 12  4        total size of the blob in bytes, header included
//   Entry table (N entries of 16 bytes, in name order)
//     +0  4  name offset
//     +4  4  name length in bytes (1 to _RESOURCE_NAME_MAX)
//     +8  4  data offset
//     +12 4  data size
//   Names (UTF-8, no terminator) and data follow the table, in any order.
//
// A resource name is the file's path relative to the resource folder with "/"
// between folders, its extension included ("launcher.lua", "bg.png",
// "IDR_LOADING"). Lookups compare names without regard to ASCII case and
// take "\" for "/". Files and folders whose names begin with "." are not
// packed.
//
// Override pack trailer (16 bytes, the last bytes of the program file, or the
// last bytes before an appended signature):
//     offset 0   4  blob size S (the blob ends where the trailer starts)
//     offset 4   4  CRC-32 (zlib) of the S blob bytes
//     offset 8   8  magic "KXRSPACK"
//
// This header is used by the build's blob generator as well as by the
// program, so it needs nothing but the standard library.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace kavex::resource_format {

constexpr char _BLOB_MAGIC[8] = {'K', 'X', 'R', 'S', 'B', 'L', 'O', 'B'};
constexpr char _PACK_MAGIC[8] = {'K', 'X', 'R', 'S', 'P', 'A', 'C', 'K'};
constexpr uint32_t _BLOB_HEADER_SIZE = 16;
constexpr uint32_t _BLOB_ENTRY_SIZE = 16;
constexpr uint32_t _PACK_TRAILER_SIZE = 16;
constexpr uint32_t _RESOURCE_NAME_MAX = 1023;
// The limit keeps every offset and size within 32 bits with room to spare.
constexpr uint64_t _BLOB_SIZE_MAX = 0x7FFFFFFE;

struct BlobItem {
    std::string name; // UTF-8, "/" between folders
    std::vector<uint8_t> data;
};

struct BlobEntry {
    std::string_view name;
    const uint8_t* data;
    uint32_t size;
};

inline uint32_t ReadLe32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline void PutLe32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

inline void SetLe32(uint8_t* p, uint32_t value) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(value >> (8 * i));
}

// Builds a blob from items already sorted by name. Returns false when a name is
// empty or too long or the blob would pass the size limit.
inline bool BuildBlob(const std::vector<BlobItem>& items, std::vector<uint8_t>& out) {
    uint64_t total = _BLOB_HEADER_SIZE + uint64_t(items.size()) * _BLOB_ENTRY_SIZE;
    for (const BlobItem& item : items) {
        if (item.name.empty() || item.name.size() > _RESOURCE_NAME_MAX) return false;
        total += item.name.size() + item.data.size();
    }
    if (total > _BLOB_SIZE_MAX) return false;
    out.clear();
    out.reserve(size_t(total));
    out.insert(out.end(), _BLOB_MAGIC, _BLOB_MAGIC + 8);
    PutLe32(out, uint32_t(items.size()));
    PutLe32(out, uint32_t(total));
    uint32_t cursor = _BLOB_HEADER_SIZE + uint32_t(items.size()) * _BLOB_ENTRY_SIZE;
    for (const BlobItem& item : items) {
        PutLe32(out, cursor);
        PutLe32(out, uint32_t(item.name.size()));
        PutLe32(out, cursor + uint32_t(item.name.size()));
        PutLe32(out, uint32_t(item.data.size()));
        cursor += uint32_t(item.name.size() + item.data.size());
    }
    for (const BlobItem& item : items) {
        out.insert(out.end(), item.name.begin(), item.name.end());
        out.insert(out.end(), item.data.begin(), item.data.end());
    }
    return true;
}

// Checks a whole blob and lists its entries. Any field that points outside the
// blob, a wrong magic or a size that disagrees with the header rejects the
// blob as a whole, so a damaged blob never serves half its entries.
inline bool ParseBlob(const uint8_t* blob, uint64_t size, std::vector<BlobEntry>& entries) {
    entries.clear();
    if (blob == nullptr || size < _BLOB_HEADER_SIZE || size > _BLOB_SIZE_MAX) return false;
    if (std::memcmp(blob, _BLOB_MAGIC, 8) != 0) return false;
    uint32_t count = ReadLe32(blob + 8);
    if (ReadLe32(blob + 12) != size) return false;
    if ((size - _BLOB_HEADER_SIZE) / _BLOB_ENTRY_SIZE < count) return false;
    entries.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* e = blob + _BLOB_HEADER_SIZE + uint64_t(i) * _BLOB_ENTRY_SIZE;
        uint64_t nameOffset = ReadLe32(e), nameLength = ReadLe32(e + 4);
        uint64_t dataOffset = ReadLe32(e + 8), dataSize = ReadLe32(e + 12);
        if (nameLength == 0 || nameLength > _RESOURCE_NAME_MAX || nameOffset + nameLength > size ||
            dataOffset + dataSize > size) {
            entries.clear();
            return false;
        }
        entries.push_back({std::string_view(reinterpret_cast<const char*>(blob + nameOffset), size_t(nameLength)),
                           blob + dataOffset, uint32_t(dataSize)});
    }
    return true;
}

// Compares two resource names the way lookups do: ASCII letters fold to lower
// case and "\" counts as "/".
inline char FoldNameUnit(char c) {
    if (c >= 'A' && c <= 'Z') return char(c + 32);
    return c == '\\' ? '/' : c;
}

inline bool NamesEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldNameUnit(a[i]) != FoldNameUnit(b[i])) return false;
    return true;
}

} // namespace kavex::resource_format
