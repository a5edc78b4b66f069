/*
 * Reads resource blobs from two places and answers lookups over them: the blob linked into the
 * executable, found through weak symbols, and an override pack found by reading back from the end
 * of the program file, past any appended signature, to a pack trailer. ResourceSet::Open parses
 * both sources into entry lists. The built-in entries point into the linked bytes, and the pack
 * entries point into the set's own copy of the pack. Find searches the pack's entries before the
 * built-in ones. ProgramResources builds one such set for the running program on first use, and
 * the remaining functions read a program's section or pack, pack a folder into a blob, and rewrite
 * a program file with a new pack and trailer.
 */
#include "platform/Resources.h"

#include <elf.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/DirectoryWalk.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/Signature.h"

// Defined by the assembly file the build generates for the blob (library
// kavex_resources). Weak, so that programs linked without resources have none.
extern "C" {
// When no object file defines these symbols, the weak references resolve to null, which
// GetLinkedBlob tests.
extern const unsigned char kavex_resource_blob[] __attribute__((weak));
extern const unsigned char kavex_resource_blob_end[] __attribute__((weak));
}

namespace kavex {

using namespace resource_format;

namespace {

// The ELF section name ReadBuiltinBlob looks for in a program file's section table.
constexpr char _RESOURCE_SECTION[] = ".kavex_resources";

_dword Crc32(const _byte* data, _qword size) {
    uLong crc = crc32(0L, Z_NULL, 0);
    while (size > 0) {
        // zlib's crc32 takes a uInt length, so the data is fed in pieces of at most 0x40000000
        // bytes; each call continues the running value, so the result equals one pass over all
        // bytes, and zero bytes give crc32's initial value.
        uInt chunk = uInt(std::min<_qword>(size, 0x40000000));
        crc = crc32(crc, data, chunk);
        data += chunk;
        size -= chunk;
    }
    return _dword(crc);
}

// Where the part of a program file that may end with a pack ends: before an
// appended signature, else at the end of the file.
bool ContentEnd(File& file, _qword* end) {
    _qword size = file.Size();
    *end = size;
    // A file shorter than the signature tail has no signature, and its whole length counts as
    // content without failing.
    if (size < _SIGNATURE_TAIL_SIZE) return true;
    _byte trailer[_SIGNATURE_TAIL_SIZE];
    if (!file.SeekFromEnd(-int64_t(_SIGNATURE_TAIL_SIZE)) || !file.Read(trailer, _SIGNATURE_TAIL_SIZE)) return false;
    _dword cmsLength = 0;
    // When the tail passes CheckSignatureTrailer, the content ends before the tail and the
    // cmsLength bytes it reports; otherwise the end stays at the file size.
    if (CheckSignatureTrailer(trailer, size, &cmsLength)) *end = size - _SIGNATURE_TAIL_SIZE - cmsLength;
    return true;
}

// Finds the pack that ends at `end`: its blob's offset and size. False when
// the trailer is missing or states a size that does not fit.
bool FindPack(File& file, _qword end, _qword* offset, _dword* size, _dword* crc) {
    // The content must hold at least a trailer and a blob header before anything is read.
    if (end < _PACK_TRAILER_SIZE + _BLOB_HEADER_SIZE) return false;
    _byte trailer[_PACK_TRAILER_SIZE];
    if (!file.Seek(end - _PACK_TRAILER_SIZE) || !file.Read(trailer, _PACK_TRAILER_SIZE)) return false;
    if (std::memcmp(trailer + 8, _PACK_MAGIC, 8) != 0) return false;
    *size = ReadLe32(trailer);
    *crc = ReadLe32(trailer + 4);
    // Comparing against end minus the trailer keeps the offset below from wrapping: with end 1000
    // and a stated size 200, the blob starts at 1000 - 16 - 200 = 784. The CRC is handed back
    // unchecked.
    if (*size < _BLOB_HEADER_SIZE || *size > _BLOB_SIZE_MAX || *size > end - _PACK_TRAILER_SIZE) return false;
    *offset = end - _PACK_TRAILER_SIZE - *size;
    return true;
}

// A name is hidden when any component starts with '.', either at the first character or right
// after a separator; FoldNameUnit makes '\' count as '/', so "skin\.cache\a.png" is hidden. An
// empty name counts as hidden too.
bool HiddenName(const String& relative) {
    std::string name = relative.ToUtf8();
    for (char& c : name) c = FoldNameUnit(c);
    return name.empty() || name[0] == '.' || name.find("/.") != std::string::npos;
}

// Reaches CollectFile through the walk's untyped argument: the list to fill, the folder walked,
// and a flag that makes later calls return at once after any read fails.
struct PackState {
    std::vector<BlobItem>* mItems;
    String mFolder;
    bool mFailed;
};

// Callback passed to WalkFiles with a path relative to mFolder. The stored name keeps its case and
// turns '\' into '/', and sorting is left to PackFolder.
void CollectFile(const String& relative, void* value1, void*) {
    auto* state = static_cast<PackState*>(value1);
    if (state->mFailed || HiddenName(relative)) return;
    ByteBuffer bytes;
    String path = state->mFolder;
    path.AppendUnit(u'/');
    path += relative;
    if (!FileSystem::ReadFile(bytes, path)) {
        state->mFailed = true;
        return;
    }
    BlobItem item;
    item.name = relative.ToUtf8();
    for (char& c : item.name) c = c == '\\' ? '/' : c;
    item.data.assign(bytes.Data(), bytes.Data() + bytes.Size());
    state->mItems->push_back(std::move(item));
}

// The sort key PackFolder uses, folded like NamesEqual so that names differing only in case sort
// next to each other.
std::string FoldedName(const std::string& name) {
    std::string folded = name;
    for (char& c : folded) c = FoldNameUnit(c);
    return folded;
}

} // namespace

// Everything is reset first, so a set can be reopened. Built-in entries point into the caller's
// bytes, which must outlive the set, while pack entries point into mPack. A source that fails to
// parse ends up with no entries and does not affect the other source.
void ResourceSet::Open(const _byte* builtin, _qword builtinSize, const String& programPath) {
    mPackOpen = false;
    mPack.clear();
    mPackEntries.clear();
    mBuiltinEntries.clear();
    if (builtin != nullptr && !ParseBlob(builtin, builtinSize, mBuiltinEntries)) mBuiltinEntries.clear();
    // A pack that reads but fails ParseBlob is dropped whole, and HasOverridePack stays false.
    if (!programPath.IsEmpty() && ReadOverridePack(programPath, mPack) &&
        ParseBlob(mPack.data(), mPack.size(), mPackEntries))
        mPackOpen = true;
    else
        mPack.clear();
}

const BlobEntry* ResourceSet::Find(const String& name) const {
    if (name.IsEmpty()) return nullptr;
    std::string wanted = name.ToUtf8();
    // Pack entries are scanned first, so a pack resource hides a built-in one of the same name;
    // within a source, the first match in table order wins.
    for (const auto* entries : {&mPackEntries, &mBuiltinEntries})
        for (const BlobEntry& entry : *entries)
            if (NamesEqual(entry.name, wanted)) return &entry;
    return nullptr;
}

bool ResourceSet::Load(const String& name, ByteBuffer& buffer) const {
    const BlobEntry* entry = Find(name);
    // An empty resource fails here, although Contains still reports it as present.
    if (entry == nullptr || entry->size == 0) return false;
    return buffer.Attach(entry->data, entry->size, true);
}

bool ResourceSet::Contains(const String& name) const { return Find(name) != nullptr; }

// A name present in both sources is listed twice, once with mOverride true and once false.
std::vector<ResourceSet::Item> ResourceSet::List() const {
    std::vector<Item> items;
    for (const BlobEntry& entry : mPackEntries)
        items.push_back({String::FromUtf8(entry.name), entry.size, true});
    for (const BlobEntry& entry : mBuiltinEntries)
        items.push_back({String::FromUtf8(entry.name), entry.size, false});
    return items;
}

bool GetLinkedBlob(const _byte** blob, _qword* size) {
    *blob = nullptr;
    *size = 0;
    if (kavex_resource_blob == nullptr || kavex_resource_blob_end == nullptr) return false;
    *blob = kavex_resource_blob;
    *size = _qword(kavex_resource_blob_end - kavex_resource_blob);
    return true;
}

const ResourceSet& ProgramResources() {
    // The lambda runs once, on the first call, as C++ guarantees for function-local statics; the
    // set is never deleted, so the returned reference stays valid for the whole run.
    static const ResourceSet* resources = [] {
        auto* set = new ResourceSet;
        const _byte* blob = nullptr;
        _qword size = 0;
        GetLinkedBlob(&blob, &size);
        // On Linux, /proc/self/exe opens the running executable's file, whose end may carry an
        // override pack.
        set->Open(blob, size, u"/proc/self/exe");
        return set;
    }();
    return *resources;
}

bool LoadResource(const String& name, ByteBuffer& buffer) { return ProgramResources().Load(name, buffer); }

bool ReadBuiltinBlob(const String& programPath, std::vector<_byte>& blob) {
    blob.clear();
    File file;
    if (!file.OpenRead(programPath)) return false;
    _qword fileSize = file.Size();
    Elf64_Ehdr header;
    // Only 64-bit little-endian ELF files are accepted, with standard-size section headers and a
    // name-table index inside the table.
    if (!file.Read(&header, sizeof(header)) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB ||
        header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shstrndx >= header.e_shnum)
        return false;
    // Each range is checked by first bounding its start and then comparing the size with the
    // remaining space, so offset plus size cannot overflow.
    if (header.e_shoff > fileSize || _qword(header.e_shnum) * sizeof(Elf64_Shdr) > fileSize - header.e_shoff)
        return false;
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    // e_shnum is 16 bits, so the table is at most 65535 * 64 bytes and fits the _dword read size.
    if (!file.Seek(header.e_shoff) || !file.Read(sections.data(), _dword(sections.size() * sizeof(Elf64_Shdr))))
        return false;
    const Elf64_Shdr& names = sections[header.e_shstrndx];
    if (names.sh_offset > fileSize || names.sh_size > fileSize - names.sh_offset || names.sh_size > 0x1000000)
        return false;
    // One extra zero byte ends the table, so strcmp stops inside the buffer even when the last
    // name lacks its terminator.
    std::vector<char> nameTable(names.sh_size + 1, 0);
    if (!file.Seek(names.sh_offset) || !file.Read(nameTable.data(), _dword(names.sh_size))) return false;
    for (const Elf64_Shdr& section : sections) {
        if (section.sh_name >= names.sh_size || std::strcmp(&nameTable[section.sh_name], _RESOURCE_SECTION) != 0)
            continue;
        // The first section with the resource name decides the result: a malformed one fails the
        // call, and no later section is tried.
        if (section.sh_type != SHT_PROGBITS || section.sh_offset > fileSize ||
            section.sh_size > fileSize - section.sh_offset || section.sh_size < _BLOB_HEADER_SIZE ||
            section.sh_size > _BLOB_SIZE_MAX)
            return false;
        _byte head[_BLOB_HEADER_SIZE];
        if (!file.Seek(section.sh_offset) || !file.Read(head, _BLOB_HEADER_SIZE)) return false;
        // The section may be padded; the blob states its own size.
        _dword size = ReadLe32(head + 12);
        if (size < _BLOB_HEADER_SIZE || size > section.sh_size) return false;
        // Only the header's size is checked; the bytes are not run through ParseBlob, so callers
        // parse the result themselves.
        blob.resize(size);
        if (!file.Seek(section.sh_offset) || !file.Read(blob.data(), size)) {
            blob.clear();
            return false;
        }
        return true;
    }
    return false;
}

bool ReadOverridePack(const String& programPath, std::vector<_byte>& blob) {
    blob.clear();
    File file;
    _qword end = 0, offset = 0;
    _dword size = 0, crc = 0;
    if (!file.OpenRead(programPath) || !ContentEnd(file, &end) || !FindPack(file, end, &offset, &size, &crc))
        return false;
    blob.resize(size);
    std::vector<BlobEntry> entries;
    // The CRC is compared before parsing. The parsed entries are discarded, because the parse only
    // proves that the blob is whole.
    if (!file.Seek(offset) || !file.Read(blob.data(), size) || Crc32(blob.data(), size) != crc ||
        !ParseBlob(blob.data(), size, entries)) {
        blob.clear();
        return false;
    }
    return true;
}

bool PackFolder(const String& folder, std::vector<_byte>& blob) {
    if (!FileSystem::FolderExists(folder)) return false;
    std::vector<BlobItem> items;
    PackState state{&items, folder, false};
    FileSystem::WalkFiles(folder, true, CollectFile, &state);
    if (state.mFailed) return false;
    // Sorting by folded name gives the table the name order the format expects and puts case
    // variants next to each other, so the check below rejects "Bg.png" beside "bg.png".
    std::sort(items.begin(), items.end(),
              [](const BlobItem& a, const BlobItem& b) { return FoldedName(a.name) < FoldedName(b.name); });
    for (size_t i = 1; i < items.size(); ++i)
        if (NamesEqual(items[i - 1].name, items[i].name)) return false;
    return BuildBlob(items, blob);
}

bool ReplaceOverridePack(const String& programPath, const std::vector<_byte>& blob, bool* hadSignature) {
    if (hadSignature) *hadSignature = false;
    std::vector<BlobEntry> entries;
    // The blob is checked before the program file is opened, so a malformed blob never reaches the
    // file.
    if (!ParseBlob(blob.data(), blob.size(), entries)) return false;
    File file;
    _qword end = 0, offset = 0;
    _dword size = 0, crc = 0;
    if (!file.OpenRead(programPath) || !ContentEnd(file, &end)) return false;
    // ContentEnd stops short of the file size only when it found a signature tail.
    if (hadSignature) *hadSignature = end != file.Size();
    // A pack the trailer describes is cut off even when its bytes are
    // damaged, so a broken pack can always be replaced.
    _qword keep = FindPack(file, end, &offset, &size, &crc) ? offset : end;
    // The new file is bytes [0, keep), then the blob, then the trailer; an old pack and any
    // signature are not copied. With keep 5000 and a 300-byte blob, the trailer starts at 5300 and
    // the file is 5316 bytes. The sum must fit the _dword that Allocate and Read take.
    if (keep + blob.size() + _PACK_TRAILER_SIZE > 0x7FFFFFFF) return false;
    ByteBuffer out;
    if (!out.Allocate(_dword(keep + blob.size() + _PACK_TRAILER_SIZE))) return false;
    if (!file.Seek(0) || !file.Read(out.Data(), _dword(keep))) return false;
    std::memcpy(out.Data() + keep, blob.data(), blob.size());
    _byte* trailer = out.Data() + keep + blob.size();
    SetLe32(trailer, _dword(blob.size()));
    SetLe32(trailer + 4, Crc32(blob.data(), blob.size()));
    std::memcpy(trailer + 8, _PACK_MAGIC, 8);
    // The read handle is closed before WriteFile writes the same path.
    file.Close();
    return FileSystem::WriteFile(out.Data(), out.Size(), programPath);
}

} // namespace kavex
