#include "PackCheck.h"

#include <algorithm>
#include <cctype>

#include <lua.hpp>

#include "common/Compression.h"
#include "common/Memory.h"

namespace kavex::tool {

namespace {

// The pictures start-up and the windows load by their own names, whatever
// the scripts say: the program's icon and title logo, the loading animation.
constexpr const char* _PROGRAM_PICTURES[] = {"icon.png", "logo.png", "IDR_LOADING"};
constexpr const char* _PICTURE_EXTENSIONS[] = {".png", ".gif", ".jpg", ".jpeg", ".bmp"};
// The scripts the program runs.
constexpr const char* _SCRIPTS[] = {"config.lua", "launcher.lua"};

std::string Lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

bool EndsWith(const std::string& text, const char* end) {
    const size_t n = std::char_traits<char>::length(end);
    return text.size() >= n && text.compare(text.size() - n, n, end) == 0;
}

bool IsPicture(const std::string& lowerName) {
    for (const char* extension : _PICTURE_EXTENSIONS) {
        if (EndsWith(lowerName, extension)) return true;
    }
    return lowerName.rfind("idr_", 0) == 0 && lowerName.find('.') == std::string::npos;
}

bool IsScript(const std::string& lowerName) { return EndsWith(lowerName, ".lua"); }

// The bytes of a script as the program runs them.
std::string ScriptText(const uint8_t* data, size_t size) {
    ByteBuffer buffer;
    if (size > 0 && buffer.Attach(data, _dword(size), true) && DecompressBuffer(buffer)) {
        std::string text(reinterpret_cast<const char*>(buffer.Data()), buffer.Size());
        if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
        return text;
    }
    return std::string(reinterpret_cast<const char*>(data), size);
}

} // namespace

std::string CompileError(const std::string& name, const uint8_t* data, size_t size) {
    const std::string text = ScriptText(data, size);
    lua_State* lua = luaL_newstate();
    if (lua == nullptr) return name + ": no memory to compile it";
    const std::string chunkName = "=" + name;
    std::string error;
    if (luaL_loadbuffer(lua, text.data(), text.size(), chunkName.c_str()) != 0) {
        const char* message = lua_tostring(lua, -1);
        error = message != nullptr ? message : name + ": does not compile";
    }
    lua_close(lua);
    return error;
}

PackCheckReport CheckPack(const std::vector<resource_format::BlobEntry>& pack,
                          const std::vector<resource_format::BlobEntry>& builtin) {
    PackCheckReport report;
    // Every script the pack brings must compile: the program would log the
    // error and start with half a layout.
    std::string scripts;
    bool packHas[2] = {false, false};
    for (const auto& entry : pack) {
        const std::string lower = Lower(entry.name);
        if (!IsScript(lower)) continue;
        const std::string error = CompileError(std::string(entry.name), entry.data, entry.size);
        if (!error.empty()) report.mErrors.push_back("script does not compile: " + error);
        scripts += Lower(ScriptText(entry.data, entry.size));
        for (size_t i = 0; i < 2; ++i) packHas[i] = packHas[i] || lower == _SCRIPTS[i];
    }
    // The program's own scripts name the pictures when the pack does not
    // replace them.
    for (const auto& entry : builtin) {
        const std::string lower = Lower(entry.name);
        for (size_t i = 0; i < 2; ++i) {
            if (lower == _SCRIPTS[i] && !packHas[i]) scripts += Lower(ScriptText(entry.data, entry.size));
        }
    }
    for (const auto& entry : pack) {
        const std::string lower = Lower(entry.name);
        if (!IsPicture(lower)) continue;
        bool used = std::any_of(std::begin(_PROGRAM_PICTURES), std::end(_PROGRAM_PICTURES),
                                [&](const char* name) { return Lower(name) == lower; });
        // Scripts name pictures in string literals; resource names match
        // without regard to case.
        used = used || scripts.find("\"" + lower + "\"") != std::string::npos ||
               scripts.find("'" + lower + "'") != std::string::npos;
        if (!used) {
            report.mWarnings.push_back(std::string(entry.name) +
                                       ": no script names this picture and the program does not use it "
                                       "(a misspelt name, or a folder in its name?)");
        }
    }
    return report;
}

} // namespace kavex::tool
