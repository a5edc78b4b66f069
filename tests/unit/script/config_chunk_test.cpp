// Configuration chunks: RunBuffer reads them into trees and hands each to the
// script-side module; SaveConfig writes a tree back. A small stand-in for the
// module boxes the tree's light userdata into a table.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ScriptFixture.h"
#include "common/Memory.h"
#include "support/TestEnvironment.h"

namespace kavex::test {

namespace {

// Least significant byte first: 3 becomes 03 00 00 00. Every length and count in these chunks goes
// through it.
std::string Dword(uint32_t value) {
    return std::string{char(value & 0xFF), char(value >> 8 & 0xFF), char(value >> 16 & 0xFF), char(value >> 24 & 0xFF)};
}

// A node: its header carries producer bytes around the two counts, which the
// reader must keep as they are.
std::string Node(uint32_t indexedCount, const std::string& indexed, uint32_t namedCount, const std::string& named) {
    // The named count is written before the indexed count, the reverse of the parameter order; the
    // header is 24 bytes and the indexed entries come before the named ones.
    return "HDR!" + Dword(namedCount) + Dword(indexedCount) + std::string(12, '\x5A') + indexed + named;
}

// A node with no entries is just its 24-byte header.
std::string Empty() { return Node(0, "", 0, ""); }

// Nine bytes per indexed value: one type byte and eight payload bytes.
std::string IndexedValue(char type, const std::string& eightBytes) { return std::string(1, type) + eightBytes; }

// Type byte 4 is followed by a whole nested node in place of the eight payload bytes.
std::string IndexedChild(const std::string& node) { return std::string(1, '\x04') + node; }

// A named entry: 24 opaque bytes whose byte 21 is the type; type 4 is
// followed by its child node.
std::string Named(char type, const std::string& child = std::string()) {
    std::string entry = "name#2..value#3......";
    entry.push_back(type);
    entry += "!?";
    return entry + child;
}

std::string Chunk(const std::string& name, const std::vector<std::string>& strings, const std::string& root) {
    // The magic, the name with its length, each string with its length, then 0xFFFFFFFF in a
    // length slot, then the root node.
    std::string chunk = "LUC1" + Dword(static_cast<uint32_t>(name.size())) + name;
    for (const std::string& text : strings) {
        chunk += Dword(static_cast<uint32_t>(text.size())) + text;
    }
    return chunk + Dword(0xFFFFFFFF) + root;
}

std::string SmallChunk(const std::string& name) {
    // A well-formed chunk with two strings, one indexed value and one named entry of type 3;
    // damaged chunks are placed between two of these.
    return Chunk(name, {"key", "value"}, Node(1, IndexedValue(1, "12345678"), 1, Named(3)));
}

ByteBuffer Buffer(const std::string& bytes) {
    ByteBuffer buffer;
    buffer.Attach(bytes.data(), static_cast<_dword>(bytes.size()), true);
    buffer.SetName(u"conf.bin");
    return buffer;
}

std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the file as raw bytes so the saved chunk can be compared byte for byte.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ConfigChunkTest : public ScriptTest {
protected:
    void SetUp() override {
        // The manager must exist first; the Lua below gives the loader a `__luaconf.box` that
        // wraps each tree's light userdata as `{ host = ... }`, which BoxedHost reads back.
        ScriptTest::SetUp();
        // The module reaches "<name>_host" through the globals' metatable.
        RunText("local hosts = {}\n"
                "setmetatable(_G, { hosts, __index = hosts })\n"
                "__luaconf = { box = function(host) return { host = host } end }\n");
    }

    std::vector<std::string> TreeNames() const {
        std::vector<std::string> names;
        // Trees stay in load order, including trees whose module call failed, so reading a chunk
        // twice repeats its name.
        for (const auto& tree : mManager->ConfigTrees()) {
            names.push_back(tree->Name());
        }
        return names;
    }

    // The light userdata the module boxed into the global `name`.
    void* BoxedHost(const char* name) {
        // Both values pushed here are popped before returning, so tests can still expect an empty
        // stack afterwards.
        lua_getglobal(L, name);
        void* host = nullptr;
        if (lua_istable(L, -1)) {
            lua_getfield(L, -1, "host");
            host = lua_touserdata(L, -1);
            lua_pop(L, 1);
        }
        // Pops the global; the field was already popped inside the branch.
        lua_pop(L, 1);
        return host;
    }

    // A fresh temporary folder for each test's SaveConfig output.
    std::filesystem::path mFolder = MakeTempDir("config");
};

} // namespace

TEST_F(ConfigChunkTest, ChunkRoundTripsThroughSaveConfigAndRunBuffer) {
    std::string root = Node(2, IndexedValue(1, "12345678") + IndexedChild(Empty()), 2,
                            Named(2) + Named(4, Node(1, IndexedValue(3, "abcdefgh"), 0, "")));
    std::string chunk = Chunk("settings", {"alpha", "beta", "alpha", ""}, root);
    mManager->RunBuffer(Buffer(chunk), IScriptManager::_RESULT_DISCARD);
    EXPECT_TRUE(mManager->GetLastError().IsEmpty()) << mManager->GetLastError().ToUtf8();
    // Reading chunks leaves nothing on the main state's stack.
    EXPECT_EQ(lua_gettop(L), 0);

    ASSERT_EQ(TreeNames(), std::vector<std::string>{"settings"});
    const ConfigTree* tree = mManager->ConfigTrees()[0].get();
    // The module was given this tree's own address, so the boxed host is the tree object.
    EXPECT_EQ(BoxedHost("settings"), tree);
    // The strings sit at their positions, from 2, repeats included.
    lua_State* strings = tree->Strings();
    // Four strings from position 2 onward give a top of 5.
    ASSERT_EQ(lua_gettop(strings), 5);
    EXPECT_STREQ(lua_tostring(strings, 2), "alpha");
    EXPECT_STREQ(lua_tostring(strings, 3), "beta");
    EXPECT_STREQ(lua_tostring(strings, 4), "alpha");
    EXPECT_STREQ(lua_tostring(strings, 5), "");
    const ConfigNode& node = tree->Root();
    ASSERT_EQ(node.mIndexed.size(), 2u);
    ASSERT_EQ(node.mNamed.size(), 2u);
    // Indexed entry 1 is the type-4 child, so it has a node; entry 0 is a plain value.
    EXPECT_NE(node.mIndexed[1].mChild, nullptr);
    ASSERT_NE(node.mNamed[1].mChild, nullptr);
    EXPECT_EQ(node.mNamed[1].mChild->mIndexed.size(), 1u);
    // Child nodes share the tree's one string state rather than keeping their own.
    EXPECT_EQ(node.mNamed[1].mChild->mStrings, strings);

    // Saved byte for byte; a second save appends a second chunk.
    auto path = mFolder / "settings.luc";
    String target = String::FromUtf8(path.string());
    // Asked for `_G.settings`, yet the file equals the input chunk named `settings`, so the `_G.`
    // prefix is dropped.
    ASSERT_TRUE(mManager->SaveConfig(tree, u"_G.settings", target));
    EXPECT_EQ(ReadBytes(path), chunk);
    ASSERT_TRUE(mManager->SaveConfig(tree, u"copy", target));
    std::string twice = ReadBytes(path);
    // Only the name differs; the strings, including the repeat and the empty one, and the root
    // bytes are written as read.
    EXPECT_EQ(twice, chunk + Chunk("copy", {"alpha", "beta", "alpha", ""}, root));

    // Both saved chunks are read again, adding two trees after the first: settings, settings,
    // copy.
    mManager->RunBuffer(Buffer(twice), IScriptManager::_RESULT_DISCARD);
    EXPECT_EQ(TreeNames(), (std::vector<std::string>{"settings", "settings", "copy"}));
    EXPECT_EQ(BoxedHost("copy"), mManager->ConfigTrees()[2].get());
    std::string again;
    // Write serialises a tree under a given name into a string, with the same bytes SaveConfig
    // appended to the file.
    mManager->ConfigTrees()[2]->Write("copy", again);
    EXPECT_EQ(again, twice.substr(chunk.size()));
}

TEST_F(ConfigChunkTest, EveryChunkOfABufferDefinesItsGlobal) {
    mManager->RunBuffer(Buffer(SmallChunk("first") + SmallChunk("second") + SmallChunk("third")),
                        IScriptManager::_RESULT_DISCARD);
    // Three chunks in one buffer yield three trees in buffer order.
    ASSERT_EQ(TreeNames(), (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_EQ(BoxedHost("first"), mManager->ConfigTrees()[0].get());
    EXPECT_EQ(BoxedHost("second"), mManager->ConfigTrees()[1].get());
    EXPECT_EQ(BoxedHost("third"), mManager->ConfigTrees()[2].get());
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(ConfigChunkTest, DamagedChunkIsSkippedAndTheNextIsRead) {
    // Wraps an empty node 300 times as indexed children, deeper than the reader accepts.
    std::string deep = Empty();
    for (int level = 0; level < 300; ++level) {
        deep = Node(1, IndexedChild(deep), 0, "");
    }
    struct Case {
        const char* name;
        std::string damaged;
        const char16_t* message;
    };
    // Each message names the stage that refused the chunk: name, strings or nodes.
    const Case cases[] = {
        {"name length past the end", "LUC1" + Dword(0xFFFFFF00) + "abc", u"[LS] Config chunk has no valid name"},
        {"name that is not a Lua name", SmallChunk("x=os.exit()"), u"[LS] Config chunk has no valid name"},
        {"empty name", SmallChunk(""), u"[LS] Config chunk has no valid name"},
        {"string length past the end", "LUC1" + Dword(3) + "bad" + Dword(0x7FFFFFFF) + "zz",
         u"[LS] Load config strings failed"},
        {"named count past the end", Chunk("bad", {"s"}, Node(0, "", 0x7FFFFFFF, Named(1))),
         u"[LS] Load config nodes failed"},
        {"indexed count past the end", Chunk("bad", {}, Node(1000, IndexedValue(1, "12345678"), 0, "")),
         u"[LS] Load config nodes failed"},
        {"child node cut short", Chunk("bad", {}, Node(0, "", 1, Named(4, "HDR!"))), u"[LS] Load config nodes failed"},
        {"nodes nested too deep", Chunk("bad", {}, deep), u"[LS] Load config nodes failed"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // A fresh manager per case, so that each case's trees stand alone.
        TearDown();
        // SetUp runs again after TearDown, so each case has its own manager, logs and `__luaconf`.
        SetUp();
        // Leaves only the lines this case's read produces.
        mTrace.lines.clear();
        mManager->RunBuffer(Buffer(SmallChunk("before") + test.damaged + SmallChunk("after")),
                            IScriptManager::_RESULT_DISCARD);
        // The damaged chunk makes no tree, yet reading resumes with the next chunk, so `after`
        // still loads.
        EXPECT_EQ(TreeNames(), (std::vector<std::string>{"before", "after"}));
        EXPECT_TRUE(mTrace.Contains(test.message));
        EXPECT_NE(BoxedHost("after"), nullptr);
        EXPECT_EQ(lua_gettop(L), 0);
    }
}

TEST_F(ConfigChunkTest, ChunkCutShortAtTheEndIsReported) {
    std::string last = SmallChunk("last");
    // 6 cuts inside the name length, 20 inside the length of the second string ("value"), and the
    // last cut drops one byte before the end.
    for (size_t cut : {size_t(6), size_t(20), last.size() - 1}) {
        SCOPED_TRACE(cut);
        mTrace.lines.clear();
        size_t before = mManager->ConfigTrees().size();
        mManager->RunBuffer(Buffer(SmallChunk("whole") + last.substr(0, cut)), IScriptManager::_RESULT_DISCARD);
        // The cut chunk adds no tree: exactly one more, and it is `whole`.
        ASSERT_EQ(mManager->ConfigTrees().size(), before + 1);
        EXPECT_EQ(mManager->ConfigTrees().back()->Name(), "whole");
        // A cut chunk is reported by exactly one trace line.
        EXPECT_EQ(mTrace.lines.size(), 1u);
    }
}

TEST_F(ConfigChunkTest, SaveConfigRefusesWhatItCannotWrite) {
    mManager->RunBuffer(Buffer(SmallChunk("kept")), IScriptManager::_RESULT_DISCARD);
    ASSERT_EQ(mManager->ConfigTrees().size(), 1u);
    const ConfigTree* kept = mManager->ConfigTrees()[0].get();
    // A default-made tree that this manager never loaded.
    ConfigTree foreign;
    String file = String::FromUtf8((mFolder / "out.luc").string());
    String folder = String::FromUtf8(mFolder.string());
    struct Case {
        const char* name;
        const ConfigTree* tree;
        const char16_t* global;
        String path;
        const char16_t* message;
    };
    // Each case fails at one point and must log exactly that message; `a.b` fails the same name
    // check the reader applies.
    const Case cases[] = {
        {"no tree", nullptr, u"kept", file, u"[LS] Convert config needs a conf object"},
        {"a tree this manager does not hold", &foreign, u"kept", file, u"[LS] Convert config needs a conf object"},
        {"a name the reader would refuse", kept, u"a.b", file, u"[LS] Config chunk has no valid name"},
        {"a folder for a path", kept, u"kept", folder, u"[LS] Can't create file for saving config"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        mTrace.lines.clear();
        EXPECT_FALSE(mManager->SaveConfig(test.tree, test.global, test.path));
        EXPECT_EQ(mTrace.lines, std::vector<std::u16string>{test.message});
    }
    // No case created the file, not even those that passed the tree and name checks.
    EXPECT_FALSE(std::filesystem::exists(mFolder / "out.luc"));
}

TEST_F(ConfigChunkTest, MissingModuleIsAScriptErrorAndTheTreeIsKept) {
    // Removes the module before the chunk is read.
    RunText("__luaconf = nil");
    mManager->RunBuffer(Buffer(SmallChunk("orphan")), IScriptManager::_RESULT_DISCARD);
    // The missing module surfaces as a script error naming `__luaconf`.
    EXPECT_NE(mManager->GetLastError().ToUtf8().find("__luaconf"), std::string::npos);
    // The tree is kept even though handing it to the module failed.
    EXPECT_EQ(TreeNames(), std::vector<std::string>{"orphan"});
}

} // namespace kavex::test
