// The default launcher script and the default skin agree: every picture the
// script names is carried and decodes at the size its place asks for, the
// loading animation has its 24 frames, and the script compiles. The script's
// own decisions (command line, start mode, screen-size table) are checked by
// running it against a recording stand-in for `_launcher`, independent of the
// program's launcher object.
#include <gtest/gtest.h>
#include <lua.hpp>

#include <cairo.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/Memory.h"
#include "common/String.h"
#include "platform/Resources.h"
#include "script/LuaScriptManager.h"
#include "ui/Canvas.h"

namespace kavex::test {
namespace {

namespace fs = std::filesystem;

const fs::path kResources = fs::path(KAVEX_SOURCE_DIR) / "resources";

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ScriptText() { return ReadFile(kResources / "launcher.lua"); }

// Every picture name in a string literal of the script.
std::set<std::string> PicturesNamedByScript() {
    std::set<std::string> names;
    std::string text = ScriptText();
    std::regex literal("\"([A-Za-z0-9_]+\\.png)\"");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), literal); it != std::sregex_iterator(); ++it)
        names.insert((*it)[1].str());
    return names;
}

std::unique_ptr<ui::Image> EmbeddedPicture(const std::string& name) {
    ByteBuffer bytes;
    if (!LoadResource(String::FromUtf8(name), bytes)) return nullptr;
    return ui::Image::FromBytes(bytes.Data(), bytes.Size());
}

uint8_t AlphaAt(const ui::Image& image, int x, int y) {
    cairo_surface_t* s = image.FrameSurface();
    cairo_surface_flush(s);
    const unsigned char* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
    uint32_t pixel;
    std::memcpy(&pixel, row + 4 * x, 4);
    return uint8_t(pixel >> 24);
}

TEST(DefaultSkin, EveryPictureTheScriptNamesIsCarriedAndDecodes) {
    std::set<std::string> names = PicturesNamedByScript();
    // The script names about seventy pictures; a handful would mean the scan broke.
    ASSERT_GT(names.size(), 60u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // Exactly this file name in the folder the build packs...
        EXPECT_TRUE(fs::is_regular_file(kResources / name));
        // ...and in the program's embedded resources, as a picture.
        std::unique_ptr<ui::Image> image = EmbeddedPicture(name);
        ASSERT_NE(image, nullptr);
        EXPECT_GT(image->Width(), 0);
        EXPECT_GT(image->Height(), 0);
    }
}

TEST(DefaultSkin, WindowPicturesFitTheirWindows) {
    struct Case {
        const char* name;
        int width, height;
    };
    const Case cases[] = {
        {"bg.png", 1200, 780},        {"setboss_bg.png", 349, 164}, {"plugin1_bg.png", 554, 275},
        {"plugin2_bg.png", 554, 275}, {"copybg.png", 550, 275},     {"copypg1.png", 165, 14},
        {"copypg2.png", 165, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ui::Image> image = EmbeddedPicture(c.name);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->Width(), c.width);
        EXPECT_EQ(image->Height(), c.height);
    }
    // The three title band pieces and the blur strip line up: one height for
    // the band, and menu icons as tall as the blur drawn behind their text.
    std::unique_ptr<ui::Image> left = EmbeddedPicture("bg_top_l.png"), middle = EmbeddedPicture("bg_top_m.png"),
                               right = EmbeddedPicture("bg_top_r.png"), blur = EmbeddedPicture("blur.png");
    ASSERT_TRUE(left && middle && right && blur);
    EXPECT_EQ(left->Height(), middle->Height());
    EXPECT_EQ(right->Height(), middle->Height());
    for (const char* icon : {"user.png", "button_im_up.png", "BUTTON_BOSS_hover.png", "drop01.png"}) {
        SCOPED_TRACE(icon);
        std::unique_ptr<ui::Image> image = EmbeddedPicture(icon);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->Height(), blur->Height());
    }
}

// The launcher window and the plug-in windows are layered: their corners
// must really be transparent and their middle opaque.
TEST(DefaultSkin, LayeredBackgroundsHaveTransparentCornersAndOpaqueMiddles) {
    for (const char* name : {"bg.png", "plugin1_bg.png", "plugin2_bg.png"}) {
        SCOPED_TRACE(name);
        std::unique_ptr<ui::Image> image = EmbeddedPicture(name);
        ASSERT_NE(image, nullptr);
        int w = image->Width(), h = image->Height();
        EXPECT_EQ(AlphaAt(*image, 0, 0), 0);
        EXPECT_EQ(AlphaAt(*image, w - 1, 0), 0);
        EXPECT_EQ(AlphaAt(*image, 0, h - 1), 0);
        EXPECT_EQ(AlphaAt(*image, w - 1, h - 1), 0);
        EXPECT_EQ(AlphaAt(*image, w / 2, h / 2), 255);
    }
    // Windows painted without alpha get fully opaque pictures.
    for (const char* name : {"setboss_bg.png", "copybg.png"}) {
        SCOPED_TRACE(name);
        std::unique_ptr<ui::Image> image = EmbeddedPicture(name);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(AlphaAt(*image, 0, 0), 255);
        EXPECT_EQ(AlphaAt(*image, image->Width() - 1, image->Height() - 1), 255);
    }
}

TEST(DefaultSkin, LoadingAnimationHasTwentyFourFrames) {
    EXPECT_TRUE(fs::is_regular_file(kResources / "IDR_LOADING"));
    std::unique_ptr<ui::Image> image = EmbeddedPicture("IDR_LOADING");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->FrameCount(), 24u);
    EXPECT_GT(image->Width(), 0);
}

TEST(DefaultScript, IsUtf8WithByteOrderMarkAndCompiles) {
    ByteBuffer bytes;
    ASSERT_TRUE(LoadResource(u"launcher.lua", bytes));
    ASSERT_GE(bytes.Size(), 3u);
    EXPECT_EQ(bytes.Data()[0], 0xEF);
    EXPECT_EQ(bytes.Data()[1], 0xBB);
    EXPECT_EQ(bytes.Data()[2], 0xBF);
    LuaScriptManager manager;
    bytes.SetName(u"launcher.lua");
    EXPECT_NE(manager.CompileBuffer(bytes), 0) << manager.GetLastError().ToUtf8();
}

// ---------------------------------------------------------------------------
// The script run against a recording `_launcher`
// ---------------------------------------------------------------------------

// Methods of `_launcher`: a call of any other name is a typing error that the
// program would report as a script error.
const char* const kLauncherMethods[] = {
    "newFrameWin", "resize", "setBackground", "setupRegion", "setBackgroundLogo", "setCustomTitleBarBackground",
    "setCustomTitleBarIcon", "setCustomMenuBarMargins", "setCustomMenuTextColor", "setMinSize", "setLoadingSize",
    "enableSystemButton", "enableMaxButton", "enableMinButton", "setGameMargins", "addCloseButton",
    "addMinimizeButton", "addUserButton", "addComboBox", "addLabel", "addCheckBox", "addHotkeyBox",
    "addProgressBar", "addGameMenu", "addURLMenu", "addRefreshMenu", "addClearMenu", "addShortcutMenu",
    "addCustomURLMenu", "addCustomGameMenu", "addCustomUserMenu", "addCustomDropDownMenu", "addCustomIMMenu",
    "addCustomBossMenu", "addCustomRefreshMenu", "addCustomCleanMenu", "addCustomCloseButton",
    "addCustomMaxButton", "addCustomRestoreButton", "addCustomMinButton", "addCustomTrayButton", "addWebWindow",
    "gotoURL", "setFrameURLs", "setQuietURLs", "setExitURL", "setLogoffURL", "setKickFunc", "browse",
    "setIMParams", "setIMTitleBg", "setIMCloseButton", "setVideoParams", "setVideoTitleBg",
    "setVideoCloseButton", "setInfoServer", "createTencentClient", "startGame", "setLoader", "startLoader",
    "checkMC", "setupPlugin", "installPreloadPack", "abort", "copyTo", "deleteFile", "createShortcut",
    "installApp", "uninstallApp", "cleanCache", "setCleanCachePrompt", "setPrompts", "reportChannel",
    "download", "getMACAddress", "getIniValue", "setEnvironment", "sendMsg",
};

// The stand-in: read-only properties come from `given`, writes are recorded
// as "name = value", method calls as "name(arg, ...)"; user buttons record
// their onClick functions, which the harness then clicks in order.
const char* const kRecorder = R"lua(
local given, methods = ...
local log, buttons = {}, {}
local function show(v)
    if type(v) == "string" then return string.format("%q", v) end
    return tostring(v)
end
local props = {}
for k, v in pairs(given) do props[k] = v end
local launcher = setmetatable({}, {
    __index = function(_, key)
        if props[key] ~= nil then return props[key] end
        if not methods[key] then error("unknown launcher member " .. key, 2) end
        return function(self, ...)
            local parts = {}
            for i = 1, select("#", ...) do parts[i] = show((select(i, ...))) end
            log[#log + 1] = key .. "(" .. table.concat(parts, ", ") .. ")"
            if key == "getMACAddress" then return "00-1A-2B-3C-4D-5E" end
            if key == "addUserButton" then
                local button = {}
                buttons[#buttons + 1] = button
                return button
            end
            return self
        end
    end,
    __newindex = function(_, key, value)
        props[key] = value
        log[#log + 1] = key .. " = " .. show(value)
    end,
})
_launcher = launcher
return function(chunk)
    chunk()
    for i, button in ipairs(buttons) do
        log[#log + 1] = "click " .. i
        if button.onClick then button.onClick() end
    end
    return table.concat(log, "\n")
end
)lua";

struct Start {
    std::string cmd = "";
    std::string exeName = "kavex";
    int screenWidth = 1920, screenHeight = 1080;
    // Lua run first in the same state, as config.lua is.
    std::string config = "";
};

// Runs the default script in a fresh state and returns the recorded lines.
std::vector<std::string> RunScript(const Start& start) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    std::string script = ScriptText();
    EXPECT_EQ(luaL_loadbuffer(L, kRecorder, std::strlen(kRecorder), "recorder"), 0);
    lua_newtable(L); // given
    lua_pushstring(L, start.cmd.c_str());
    lua_setfield(L, -2, "cmd");
    lua_pushstring(L, start.exeName.c_str());
    lua_setfield(L, -2, "exeName");
    lua_pushinteger(L, start.screenWidth);
    lua_setfield(L, -2, "screenWidth");
    lua_pushinteger(L, start.screenHeight);
    lua_setfield(L, -2, "screenHeight");
    lua_newtable(L); // methods
    for (const char* name : kLauncherMethods) {
        lua_pushboolean(L, 1);
        lua_setfield(L, -2, name);
    }
    EXPECT_EQ(lua_pcall(L, 2, 1, 0), 0) << lua_tostring(L, -1);
    if (!start.config.empty()) {
        EXPECT_EQ(luaL_loadbuffer(L, start.config.data(), start.config.size(), "=config.lua"), 0);
        EXPECT_EQ(lua_pcall(L, 0, 0, 0), 0) << lua_tostring(L, -1);
    }
    EXPECT_EQ(luaL_loadbuffer(L, script.data(), script.size(), "=launcher.lua"), 0) << lua_tostring(L, -1);
    std::vector<std::string> lines;
    if (lua_pcall(L, 1, 1, 0) != 0) {
        ADD_FAILURE() << lua_tostring(L, -1);
    } else {
        std::istringstream log(lua_tostring(L, -1));
        for (std::string line; std::getline(log, line);) lines.push_back(line);
    }
    lua_close(L);
    return lines;
}

bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

bool HasPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
    for (const std::string& line : lines)
        if (line.rfind(prefix, 0) == 0) return true;
    return false;
}

const std::string kSite = "http://127.0.0.1:8765/";
const std::string kLoginPage = "addWebWindow(446, 284, 680, 370, \"" + kSite + "login.html\", 2, true, 0)";

// Buttons are stretched into their rectangles; a picture of another size
// would be drawn distorted. The rectangles are those the script passes.
TEST(DefaultSkin, ButtonPicturesHaveTheSizeOfTheirRectangles) {
    std::regex call("add(?:Close|Minimize|User)Button\\((\\d+), (\\d+), (\\d+), (\\d+), "
                    "\"([^\"]+)\", \"([^\"]+)\", \"([^\"]+)\"");
    int buttons = 0;
    for (const std::string& line : RunScript({})) {
        std::smatch m;
        if (!std::regex_search(line, m, call)) continue;
        ++buttons;
        int w = std::stoi(m[3]), h = std::stoi(m[4]);
        for (int i = 5; i <= 7; ++i) {
            std::string name = m[i];
            SCOPED_TRACE(name);
            std::unique_ptr<ui::Image> image = EmbeddedPicture(name);
            ASSERT_NE(image, nullptr);
            EXPECT_EQ(image->Width(), w);
            EXPECT_EQ(image->Height(), h);
        }
    }
    // Launcher: close, minimise and five user buttons; server list: two;
    // boss window: two; plug-in windows: four; copying window: one.
    EXPECT_EQ(buttons, 16);
}

TEST(DefaultScript, CommandLineAndStartMode) {
    struct Case {
        const char* what;
        Start start;
        std::vector<std::string> present;
        std::vector<std::string> absent; // line prefixes
    };
    const std::string shortcut = "createShortcut(\"Kavex 演示游戏\")";
    const Case cases[] = {
        {"plain start", {}, {shortcut, kLoginPage, "checkMC(\"" + kSite + "files/kavex\", \"" + kSite +
                                                       "files/kavex.md5\")", "setExitURL(\"" + kSite + "servers.html\")"},
         {"abort", "startGame", "passArgs", "fileName"}},
        {"no shortcut", {"/noshortcut"}, {"passArgs = \"/noshortcut\"", kLoginPage}, {"createShortcut"}},
        {"no shortcut in capitals", {"/NoShortcut"}, {"passArgs = \"/noshortcut\"", kLoginPage},
         {"createShortcut", "startGame"}},
        {"register only", {"/regserver"}, {shortcut, "abort()"}, {"addWebWindow", "setLoader", "resize"}},
        {"register only, no shortcut", {"/noshortcut /regserver"}, {"abort()"}, {"createShortcut", "addWebWindow"}},
        {"copy over", {" /copy /home/p/.local/share/kavex/kavex"},
         {"copyTo(\" /home/p/.local/share/kavex/kavex\")", kLoginPage}, {"startGame", "deleteFile"}},
        {"delete old copy", {" /delete /tmp/kavex-old /noshortcut"},
         {"deleteFile(\" /tmp/kavex-old \")", kLoginPage}, {"startGame", "copyTo", "createShortcut"}},
        {"own page as argument", {kSite + "servers.html?zone=3 more words"},
         {"addWebWindow(446, 284, 680, 370, \"" + kSite + "servers.html?zone=3\", 2, true, 0)",
          "setFrameURLs(\"" + kSite + "login.html\", \"" + kSite + "logout.html\", \"" + kSite + "servers.html\", \"\")"},
         {"startGame", "checkMC"}},
        {"own page after a switch", {"/noshortcut " + kSite + "login.html"}, {kLoginPage}, {"startGame"}},
        {"game address as argument", {"http://game.example/play?id=7"},
         {"startGame(\"http://game.example/play?id=7\")"}, {"addWebWindow", "checkMC"}},
        {"short argument ignored", {"ab"}, {kLoginPage}, {"startGame"}},
        {"download suffix", {"", "kavex-summer"},
         {"addWebWindow(446, 284, 680, 370, \"" + kSite + "download.html?channel=summer\", 2, true, 0)"},
         {"fileName"}},
        {"download suffix with .exe and a copy number", {"", "kavex-summer[2].exe"},
         {"addWebWindow(446, 284, 680, 370, \"" + kSite + "download.html?channel=summer\", 2, true, 0)"}, {}},
        {"download suffix is encoded", {"", "kavex-a&b c"},
         {"addWebWindow(446, 284, 680, 370, \"" + kSite + "download.html?channel=a%26b%20c\", 2, true, 0)"}, {}},
        {"channel build", {"", "kavex_0123456789012"},
         {"addWebWindow(446, 284, 680, 370, \"" + kSite +
              "login.html?eno=0123456789&mac=00-1A-2B-3C-4D-5E\", 2, true, 0)",
          "fileName = \"KavexDemo_0123456789\""},
         {}},
        {"channel build saved twice by a browser", {"", "kavex_0123456789012[1].exe"},
         {"fileName = \"KavexDemo_0123456789\""}, {}},
        {"bracket group alone", {"", "kavex[1]"}, {kLoginPage}, {"fileName"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> lines = RunScript(c.start);
        for (const std::string& line : c.present) EXPECT_TRUE(Has(lines, line)) << line;
        for (const std::string& prefix : c.absent) EXPECT_FALSE(HasPrefix(lines, prefix)) << prefix;
    }
}

TEST(DefaultScript, RegisterOnlyMakesTheShortcutBeforeAborting) {
    std::vector<std::string> lines = RunScript({"/regserver"});
    // title, appName and useCurrentPath come first.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[3].rfind("createShortcut(", 0), 0u);
    EXPECT_EQ(lines[4], "abort()");
}

TEST(DefaultScript, MainWindowSizeFollowsTheScreenArea) {
    struct Case {
        int screenWidth, screenHeight, width, height;
    };
    const Case cases[] = {
        {1920, 1080, 1350, 850}, {1366, 768, 1350, 850}, {1680, 1050, 1350, 850}, {1024, 768, 1000, 700},
        // 1152 x 864 is not in the table: the unlisted size.
        {800, 600, 800, 500},    {1154, 864, 1000, 800}, {1152, 864, 1000, 700},  {1280, 1024, 1100, 900},
        {1280, 960, 1100, 900},  {1280, 720, 1150, 650}, {1360, 768, 1150, 650},  {2560, 1440, 1000, 700},
        {0, 0, 700, 550},        {1920, 0, 700, 550},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.screenWidth) + "x" + std::to_string(c.screenHeight));
        Start start;
        start.screenWidth = c.screenWidth;
        start.screenHeight = c.screenHeight;
        std::vector<std::string> lines = RunScript(start);
        // The last width and height written are the ones the main window gets.
        std::string width, height;
        for (const std::string& line : lines) {
            if (line.rfind("width = ", 0) == 0) width = line.substr(8);
            if (line.rfind("height = ", 0) == 0) height = line.substr(9);
        }
        EXPECT_EQ(width, std::to_string(c.width));
        EXPECT_EQ(height, std::to_string(c.height));
    }
}

TEST(DefaultScript, LaysOutTheLauncherCentredWithButtonsThatAct) {
    std::vector<std::string> lines = RunScript({});
    EXPECT_TRUE(Has(lines, "resize(360, 150, 1200, 780, 0)"));
    EXPECT_TRUE(Has(lines, "setBackground(\"bg.png\", 0)"));
    EXPECT_TRUE(Has(lines, "newFrameWin(1, \"选择服务器\", 830, 465, 260, 150, 2)"));
    EXPECT_TRUE(Has(lines, "setBackground(\"servers_bg.png\", 1)"));
    EXPECT_TRUE(Has(lines, "newFrameWin(2, \"老板键\", 785, 458, 349, 164, 2)"));
    EXPECT_TRUE(Has(lines, "newFrameWin(6, \"Kavex 演示游戏\", 685, 402, 550, 275, 1)"));
    EXPECT_TRUE(Has(lines, "setLoader(\"kavex3d.lod\")"));
    EXPECT_TRUE(Has(lines, "setQuietURLs(\"\", \"" + kSite + "game.html\")"));
    EXPECT_TRUE(Has(lines, "setupPlugin(\"" + kSite + "files/kavex-plugin-setup\")"));
    // The user buttons in creation order: clean, four site links, the server
    // list's change (frame 1, drop-down list 0), boss OK, plug-in install.
    const std::vector<std::string> clicks = {
        "cleanCache()",
        "browse(\"" + kSite + "\")",
        "browse(\"" + kSite + "pay.html\")",
        "browse(\"" + kSite + "forum.html\")",
        "browse(\"" + kSite + "help.html\")",
        "sendMsg(1124, 1, 0)",
        "sendMsg(1126, 2, 0)",
        "sendMsg(1129, 4, 0)",
    };
    for (size_t i = 0; i < clicks.size(); ++i) {
        auto click = std::find(lines.begin(), lines.end(), "click " + std::to_string(i + 1));
        ASSERT_NE(click, lines.end());
        ASSERT_NE(click + 1, lines.end());
        EXPECT_EQ(*(click + 1), clicks[i]);
    }
    EXPECT_FALSE(Has(lines, "click 9"));
}

// The server information is the site's own: the default script asks for it
// only when its settings name an information server, which a config.lua next
// to the program may do without editing the script.
TEST(DefaultScript, InformationServerOnlyWhenASettingNamesIt) {
    EXPECT_FALSE(HasPrefix(RunScript({}), "setInfoServer"));

    Start configured;
    configured.config = "operatorSettings = { infoServerURL = \"http://127.0.0.1:8765/info?sid={sid}\", "
                        "title = 42, noSuchSetting = \"x\" }";
    std::vector<std::string> lines = RunScript(configured);
    EXPECT_TRUE(Has(lines, "setInfoServer(\"http://127.0.0.1:8765/info?sid={sid}\", \"sid\", \"\", \"status\", "
                           "\"ok\", \"\")"));
    // A value of the wrong kind keeps the default.
    EXPECT_TRUE(Has(lines, "title = \"Kavex 演示游戏\""));
}

} // namespace
} // namespace kavex::test
