/*
 * Reads configuration chunks into a tree and writes them back. ConfigTree::Read checks the marker
 * and the global name, then ReadStrings pushes the string table onto the stack of a fresh Lua
 * state, so each string sits at its table position. ReadNode then builds the node tree
 * recursively. Every node keeps a pointer to that shared state, which the tree owns and closes.
 * Write emits the marker, the name, the strings from position 2 up and the nodes, and WriteNode
 * recomputes each node's entry counts.
 */
#include "script/ConfigTree.h"

#include <lua.hpp>

#include "script/ConfigFormat.h"

namespace kavex {

namespace {

// A cursor over the chunk bytes that never reads past their end.
class ChunkReader {
public:
    // `offset` must not exceed `size`; Remaining relies on that.
    ChunkReader(const _byte* data, size_t size, size_t offset) : mData(data), mSize(size), mOffset(offset) {}

    size_t Offset() const { return mOffset; }
    size_t Remaining() const { return mSize - mOffset; }

    // A short read copies nothing and leaves the offset where it was.
    bool Bytes(void* out, size_t count) {
        if (count > Remaining()) {
            return false;
        }
        std::memcpy(out, mData + mOffset, count);
        mOffset += count;
        return true;
    }
    bool Dword(_dword& value) {
        _byte bytes[4];
        if (!Bytes(bytes, sizeof(bytes))) {
            return false;
        }
        // Little endian; for example, bytes 2C 01 00 00 give 300.
        value = _dword(bytes[0]) | _dword(bytes[1]) << 8 | _dword(bytes[2]) << 16 | _dword(bytes[3]) << 24;
        return true;
    }
    // The next `count` bytes in place, or null when fewer remain.
    const char* Take(size_t count) {
        if (count > Remaining()) {
            return nullptr;
        }
        const char* at = reinterpret_cast<const char*>(mData + mOffset);
        mOffset += count;
        return at;
    }

private:
    const _byte* mData;
    size_t mSize;
    size_t mOffset;
};

_dword HeaderDword(const _byte* header, size_t offset) {
    return _dword(header[offset]) | _dword(header[offset + 1]) << 8 | _dword(header[offset + 2]) << 16 |
           _dword(header[offset + 3]) << 24;
}

void PutDword(std::string& out, _dword value) {
    char bytes[4] = {char(value & 0xFF), char(value >> 8 & 0xFF), char(value >> 16 & 0xFF), char(value >> 24 & 0xFF)};
    out.append(bytes, sizeof(bytes));
}

void PutBytes(std::string& out, const _byte* bytes, size_t count) {
    out.append(reinterpret_cast<const char*>(bytes), count);
}

// Counts are only read, never trusted for a reservation: the entries grow as
// their bytes actually arrive, so a lying count ends at the end of the input.
std::unique_ptr<ConfigNode> ReadNode(ChunkReader& reader, lua_State* strings, int depth) {
    // Depth 0 is the root, so up to 201 nested levels of nodes are read.
    if (depth > _CONFIG_MAX_NODE_DEPTH) {
        return nullptr;
    }
    auto node = std::make_unique<ConfigNode>();
    node->mStrings = strings;
    // Node headers are 24 bytes and are kept verbatim, so WriteNode can reproduce the producer's
    // bytes.
    if (!reader.Bytes(node->mHeader, sizeof(node->mHeader))) {
        return nullptr;
    }
    _dword namedCount = HeaderDword(node->mHeader, _CONFIG_NAMED_COUNT_OFFSET);
    _dword indexedCount = HeaderDword(node->mHeader, _CONFIG_INDEXED_COUNT_OFFSET);
    // Indexed entries come before named ones, in the same order that WriteNode writes them.
    for (_dword index = 0; index < indexedCount; ++index) {
        ConfigNode::Indexed entry;
        if (!reader.Bytes(&entry.mType, 1)) {
            return nullptr;
        }
        if (entry.mType == _CONFIG_TYPE_NODE) {
            entry.mChild = ReadNode(reader, strings, depth + 1);
            // Any failure in a child discards the whole tree; the nodes built so far are freed by
            // their unique_ptr owners.
            if (entry.mChild == nullptr) {
                return nullptr;
            }
        } else if (!reader.Bytes(entry.mValue, sizeof(entry.mValue))) {
            return nullptr;
        }
        node->mIndexed.push_back(std::move(entry));
    }
    for (_dword index = 0; index < namedCount; ++index) {
        ConfigNode::Named entry;
        if (!reader.Bytes(entry.mBytes, sizeof(entry.mBytes))) {
            return nullptr;
        }
        // Only byte 21 of a named entry is interpreted; the other 23 bytes stay opaque.
        if (entry.mBytes[_CONFIG_NAMED_TYPE_OFFSET] == _CONFIG_TYPE_NODE) {
            entry.mChild = ReadNode(reader, strings, depth + 1);
            if (entry.mChild == nullptr) {
                return nullptr;
            }
        }
        node->mNamed.push_back(std::move(entry));
    }
    return node;
}

// Pushes the string table onto `strings`, the first string at position 2.
bool ReadStrings(ChunkReader& reader, lua_State* strings) {
    // The nil placeholder means the string with table index k sits at stack position k + 2, so the
    // first string is at position 2.
    lua_pushnil(strings);                              // position 1 stays free
    for (;;) {
        _dword length = 0;
        if (!reader.Dword(length)) {
            return false;
        }
        // 0xFFFFFFFF ends the table, so a string of exactly that length cannot be stored.
        if (length == _CONFIG_STRING_TABLE_END) {
            return true;
        }
        const char* text = reader.Take(length);
        // The engine's stack holds a few thousand values; a longer table
        // cannot be held at its positions.
        if (text == nullptr || !lua_checkstack(strings, 1)) {
            return false;
        }
        lua_pushlstring(strings, text, length);
    }
}

void WriteNode(const ConfigNode& node, std::string& out) {
    _byte header[sizeof(node.mHeader)];
    std::memcpy(header, node.mHeader, sizeof(header));
    // The counts always describe what follows, whatever the header said.
    _dword named = static_cast<_dword>(node.mNamed.size());
    _dword indexed = static_cast<_dword>(node.mIndexed.size());
    for (int shift = 0; shift < 4; ++shift) {
        header[_CONFIG_NAMED_COUNT_OFFSET + shift] = static_cast<_byte>(named >> (8 * shift));
        header[_CONFIG_INDEXED_COUNT_OFFSET + shift] = static_cast<_byte>(indexed >> (8 * shift));
    }
    PutBytes(out, header, sizeof(header));
    for (const ConfigNode::Indexed& entry : node.mIndexed) {
        PutBytes(out, &entry.mType, 1);
        // A type-4 entry without a child is written with its 8 value bytes instead of a node.
        if (entry.mType == _CONFIG_TYPE_NODE && entry.mChild != nullptr) {
            WriteNode(*entry.mChild, out);
        } else {
            PutBytes(out, entry.mValue, sizeof(entry.mValue));
        }
    }
    for (const ConfigNode::Named& entry : node.mNamed) {
        PutBytes(out, entry.mBytes, sizeof(entry.mBytes));
        if (entry.mBytes[_CONFIG_NAMED_TYPE_OFFSET] == _CONFIG_TYPE_NODE && entry.mChild != nullptr) {
            WriteNode(*entry.mChild, out);
        }
    }
}

} // namespace

ConfigTree::~ConfigTree() {
    // The nodes are released first because each holds a pointer to the state that lua_close then
    // frees.
    mRoot.reset();
    if (mStrings != nullptr) {
        lua_close(mStrings);
    }
}

bool ConfigTree::IsValidName(const std::string& name) {
    // Accepts ASCII letters, digits and underscores, with no leading digit. For example, "_a1"
    // passes and "1a" fails.
    if (name.empty() || (name[0] >= '0' && name[0] <= '9')) {
        return false;
    }
    for (char c : name) {
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && !(c >= '0' && c <= '9') && c != '_') {
            return false;
        }
    }
    return true;
}

ConfigTree::ReadStatus ConfigTree::Read(const _byte* data, size_t size, size_t& offset,
                                        std::unique_ptr<ConfigTree>& tree) {
    ChunkReader reader(data, size, offset);
    _dword nameLength = 0;
    const char* name = nullptr;
    // A missing marker, a truncated length or a truncated name all report _BAD_NAME.
    if (!IsConfigChunk(data + offset, size - offset) || reader.Take(_CONFIG_MARKER_BYTES) == nullptr ||
        !reader.Dword(nameLength) || (name = reader.Take(nameLength)) == nullptr) {
        return ReadStatus::_BAD_NAME;
    }
    auto read = std::make_unique<ConfigTree>();
    read->mName.assign(name, nameLength);
    if (!IsValidName(read->mName)) {
        return ReadStatus::_BAD_NAME;
    }
    read->mStrings = luaL_newstate();
    if (read->mStrings == nullptr) {
        return ReadStatus::_NO_STATE;
    }
    if (!ReadStrings(reader, read->mStrings)) {
        return ReadStatus::_BAD_STRINGS;
    }
    read->mRoot = ReadNode(reader, read->mStrings, 0);
    if (read->mRoot == nullptr) {
        return ReadStatus::_BAD_NODES;
    }
    // `offset` and `tree` change only on success, so a caller can read several chunks in a row by
    // passing the same offset again.
    offset = reader.Offset();
    tree = std::move(read);
    return ReadStatus::_OK;
}

void ConfigTree::Write(const std::string& name, std::string& out) const {
    out.append(_CONFIG_CHUNK_MARKER, _CONFIG_MARKER_BYTES);
    PutDword(out, static_cast<_dword>(name.size()));
    out.append(name);
    int top = lua_gettop(mStrings);
    // Strings are written from position 2 up to the stack top. A value that lua_tolstring cannot
    // turn into text is written as an empty string.
    for (int position = _CONFIG_FIRST_STRING_POSITION; position <= top; ++position) {
        size_t length = 0;
        const char* text = lua_tolstring(mStrings, position, &length);
        PutDword(out, static_cast<_dword>(length));
        out.append(text != nullptr ? text : "", text != nullptr ? length : 0);
    }
    PutDword(out, _CONFIG_STRING_TABLE_END);
    // A tree without a root writes the name and the strings but no node.
    if (mRoot != nullptr) {
        WriteNode(*mRoot, out);
    }
}

} // namespace kavex
