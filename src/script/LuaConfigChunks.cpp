// Configuration chunks: RunBuffer's reading of "LUC1" buffers and SaveConfig.
//
// Each chunk becomes a ConfigTree kept until the manager ends. The tree is
// registered as the light userdata "<name>_host" in the table at index 1 of
// the globals' metatable, and the script-side module `__luaconf` builds the
// global <name> from it.
#include <lua.hpp>

#include <algorithm>

#include "common/Log.h"
#include "common/StringFormatter.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "script/ConfigFormat.h"
#include "script/LuaScriptManager.h"

namespace kavex {

namespace {

// The offset of the next chunk marker after `from`, or `size` when none.
size_t NextMarker(const _byte* data, size_t size, size_t from) {
    const _byte* end = data + size;
    const _byte* found =
        std::search(data + std::min(from, size), end, _CONFIG_CHUNK_MARKER, _CONFIG_CHUNK_MARKER + _CONFIG_MARKER_BYTES);
    return static_cast<size_t>(found - data);
}

void ReportReadFailure(ConfigTree::ReadStatus status) {
    switch (status) {
    case ConfigTree::ReadStatus::_BAD_NAME:
        Trace(u"[LS] Config chunk has no valid name");
        break;
    case ConfigTree::ReadStatus::_NO_STATE:
        Trace(u"[LS] Can't open new lua state");
        break;
    case ConfigTree::ReadStatus::_BAD_STRINGS:
        Trace(u"[LS] Load config strings failed");
        break;
    case ConfigTree::ReadStatus::_BAD_NODES:
        Trace(u"[LS] Load config nodes failed");
        break;
    case ConfigTree::ReadStatus::_OK:
        break;
    }
}

// Removes every "_G." from a global name.
std::string StripGlobalsPrefix(std::string name) {
    for (size_t at = name.find("_G."); at != std::string::npos; at = name.find("_G.", at)) {
        name.erase(at, 3);
    }
    return name;
}

} // namespace

void LuaScriptManager::RunConfigChunks(const ByteBuffer& bytes, bool raiseInCaller) {
    const _byte* data = bytes.Data();
    size_t size = bytes.Size();
    size_t offset = 0;
    while (IsConfigChunk(data + offset, size - offset)) {
        size_t start = offset;
        std::unique_ptr<ConfigTree> tree;
        ConfigTree::ReadStatus status = ConfigTree::Read(data, size, offset, tree);
        if (status == ConfigTree::ReadStatus::_OK) {
            RegisterConfigTree(std::move(tree), bytes.Name(), raiseInCaller);
            continue;
        }
        ReportReadFailure(status);
        // Where a damaged chunk ends is unknown: the reading goes on at the
        // next marker after its start.
        offset = NextMarker(data, size, start + 1);
    }
}

void LuaScriptManager::RegisterConfigTree(std::unique_ptr<ConfigTree> tree, const String& source,
                                          bool raiseInCaller) {
    lua_State* L = Thread();
    std::string name = tree->Name();
    std::string hostKey = name + "_host";
    lua_pushvalue(L, LUA_GLOBALSINDEX);                // G
    if (!lua_getmetatable(L, -1)) {                    // G mt
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_setmetatable(L, -3);
    }
    lua_rawgeti(L, -1, 1);                             // G mt hosts
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_rawseti(L, -3, 1);                         // mt[1] = hosts
    }
    lua_pushlstring(L, hostKey.data(), hostKey.size());
    lua_pushlightuserdata(L, tree.get());
    lua_rawset(L, -3);                                 // hosts[name_host] = tree
    lua_pop(L, 3);                                     //
    mConfigTrees.push_back(std::move(tree));

    // The name is a plain Lua name (checked when it was read), so it cannot
    // change the statement it is written into.
    std::string statement = "_G." + name + " = __luaconf.box(_G." + name + "_host)\n";
    RunBytes(statement.data(), statement.size(), source, _RESULT_DISCARD, raiseInCaller);
}

bool LuaScriptManager::SaveConfig(const ConfigTree* tree, const char16_t* globalName, const String& path) {
    // The tree comes from a script's light userdata: only a tree this
    // manager holds is written.
    bool known = std::any_of(mConfigTrees.begin(), mConfigTrees.end(),
                             [tree](const std::unique_ptr<ConfigTree>& held) { return held.get() == tree; });
    if (tree == nullptr || !known) {
        Trace(u"[LS] Convert config needs a conf object");
        return false;
    }
    std::string name = StripGlobalsPrefix(String(globalName != nullptr ? globalName : u"").ToUtf8());
    if (!ConfigTree::IsValidName(name)) {
        Trace(u"[LS] Config chunk has no valid name");
        return false;
    }
    std::string chunk;
    tree->Write(name, chunk);

    File file;
    if (!FileSystem::FileExists(path)) {
        if (!file.Create(path)) {
            Trace(u"[LS] Can't create file for saving config");
            return false;
        }
    } else if (!file.OpenUpdate(path)) {
        Trace(u"[LS] Can't open file for saving config");
        return false;
    }
    _qword before = file.Size();
    if (chunk.size() > 0x7FFFFFFF || !file.SeekFromEnd(0) ||
        !file.Write(chunk.data(), static_cast<_dword>(chunk.size()))) {
        // A chunk written in part would hide every chunk after it.
        file.SetLength(before);
        Trace(u"[LS] Can't write file for saving config");
        return false;
    }
    return true;
}

} // namespace kavex
