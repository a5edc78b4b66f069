// ConfigTree: one configuration chunk held natively (see ConfigFormat.h).
//
// The chunk's strings live on the stack of a private Lua state, each at its
// position, where the script-side configuration module reads them; the nodes
// keep their entries as the opaque bytes they were read as. A tree is read
// from a chunk and written back as one, byte for byte.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/Types.h"

struct lua_State;

namespace kavex {

struct ConfigNode {
    struct Indexed {
        _byte mType = 0;
        _byte mValue[8] = {};
        std::unique_ptr<ConfigNode> mChild;
    };
    struct Named {
        _byte mBytes[24] = {};
        std::unique_ptr<ConfigNode> mChild;
    };

    _byte mHeader[24] = {};
    std::vector<Indexed> mIndexed;
    std::vector<Named> mNamed;
    // The private state holding the strings of the node's tree.
    lua_State* mStrings = nullptr;
};

class ConfigTree {
public:
    enum class ReadStatus {
        _OK,
        _BAD_NAME,    // the name is cut short or is not a Lua name
        _NO_STATE,    // the private state could not be created
        _BAD_STRINGS, // the string table is cut short or too long
        _BAD_NODES,   // the node tree is cut short or nests too deep
    };

    ConfigTree() = default;
    ~ConfigTree();
    ConfigTree(const ConfigTree&) = delete;
    ConfigTree& operator=(const ConfigTree&) = delete;

    // Reads the chunk whose marker is at `offset` of `size` bytes. On success
    // `offset` moves past the chunk and `tree` holds it; on failure both are
    // left alone. Every count and length is checked against the bytes left.
    static ReadStatus Read(const _byte* data, size_t size, size_t& offset, std::unique_ptr<ConfigTree>& tree);

    // A global name a chunk may define: letters, digits and underscores, not
    // starting with a digit. The name is written into a script statement, so
    // nothing else is let through.
    static bool IsValidName(const std::string& name);

    // Appends the tree as a chunk defining `name`.
    void Write(const std::string& name, std::string& out) const;

    const std::string& Name() const { return mName; }
    lua_State* Strings() const { return mStrings; }
    const ConfigNode& Root() const { return *mRoot; }

private:
    std::string mName;
    lua_State* mStrings = nullptr;
    std::unique_ptr<ConfigNode> mRoot;
};

} // namespace kavex
