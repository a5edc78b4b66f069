// Configuration chunks of arbitrary bytes: every chunk the reader accepts must
// write back to exactly the bytes it was read from, and RunBuffer must take
// any buffer (damaged chunks skipped, the rest registered with the script-side
// module) without crashing, hanging or allocating beyond what the input holds.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "common/Log.h"
#include "common/Memory.h"
#include "script/ConfigFormat.h"
#include "script/ConfigTree.h"
#include "script/LuaScriptManager.h"

namespace {

// Reads chunk after chunk as RunBuffer does and checks each round trip.
void CheckRoundTrips(const uint8_t* data, size_t size) {
    size_t offset = 0;
    while (kavex::IsConfigChunk(data + offset, size - offset)) {
        size_t start = offset;
        std::unique_ptr<kavex::ConfigTree> tree;
        if (kavex::ConfigTree::Read(data, size, offset, tree) != kavex::ConfigTree::ReadStatus::_OK) {
            return;
        }
        std::string written;
        tree->Write(tree->Name(), written);
        if (written.size() != offset - start || written.compare(0, written.size(),
                                                                reinterpret_cast<const char*>(data + start),
                                                                offset - start) != 0) {
            __builtin_trap();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kavex::SetLogEnabled(false);
    CheckRoundTrips(data, size);

    // A fresh manager per input keeps the trees of one input from piling up.
    kavex::LuaScriptManager manager;
    manager.RunText(u"local hosts = {}\n"
                    u"setmetatable(_G, { hosts, __index = hosts })\n"
                    u"__luaconf = { box = function(host) return { host = host } end }\n",
                    u"fuzz.lua", kavex::IScriptManager::_RESULT_DISCARD);
    kavex::ByteBuffer buffer;
    buffer.Attach(data, static_cast<kavex::_dword>(size), false);
    buffer.SetName(u"fuzz.luc");
    manager.RunBuffer(buffer, kavex::IScriptManager::_RESULT_DISCARD);
    return 0;
}
