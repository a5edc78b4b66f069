// The kavex program on a real X display, as a player meets it: its embedded
// default script and skin, driven from outside with xdotool and watched
// through the X server. The launcher window's transparent skin shows and
// lets through what lies below; a skin button runs its script action; a drag
// on the skin moves the window; in the game stage the boss hot key hides and
// restores the program, the main window maximises to the work area from
// its caption button and by a double-click on its title band, and it is
// sized from its edges down to its minimum size.
//
// The tests run bare and under a window manager. On a bare display the test
// itself stands in for the part of one the program reads (the work area).
// Either way it keeps a desktop window of a known colour below everything,
// so that transparency can be seen.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/PngPicture.h"
#include "support/ScriptedHttpServer.h"
#include "support/TestEnvironment.h"
#include "VanishingWindows.h"

// After the test framework: Xlib defines macros its templates would trip over.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace kavex::test {
namespace {

namespace fs = std::filesystem;

// Generous: a loaded machine starts WebKit slowly.
constexpr int _APPEAR_MS = 30000;
constexpr int _REACT_MS = 15000;

// What lies below the program's windows.
constexpr unsigned long _BACKDROP_RGB = 0x00C000;

// The default script's minimum size of the main window.
constexpr int _MAIN_MIN_W = 970, _MAIN_MIN_H = 700;

// The default script's launcher window: 1200 x 780, centred on the screen.
constexpr int _LAUNCHER_W = 1200, _LAUNCHER_H = 780;
// Its "official web site" button, whose onClick browses the site's address
// (http://127.0.0.1:8765/): the address reaches the system's opener, which
// the test replaces with a script that writes it down.
constexpr int _WEB_BUTTON_X = 632, _WEB_BUTTON_Y = 222, _WEB_BUTTON_W = 110, _WEB_BUTTON_H = 35;
constexpr const char* _WEB_SITE = "http://127.0.0.1:8765/";
// Places of the skin that the script covers with buttons and the login page.
struct Area {
    int x, y, w, h;
    bool Holds(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};
// The login page, a window of its own over the launcher.
constexpr Area _LOGIN_PAGE = {446, 284, 680, 370};
const Area _COVERED[] = {
    {1146, 148, 56, 45}, {1106, 132, 40, 38}, {978, 692, 76, 29}, {632, 222, 470, 35}, _LOGIN_PAGE,
};

// Boss key Control+Alt+B as the settings file stores it: the hot-key value
// (low byte the key, second byte HOTKEYF_CONTROL | HOTKEYF_ALT), then 1 for enabled.
constexpr unsigned char _BOSS_KEY_FILE[8] = {'B', 0x06, 0, 0, 1, 0, 0, 0};

// A work area smaller than the screen, as a panel along the bottom would leave.
constexpr long _WORK_AREA[4] = {0, 0, 1280, 984};

struct Box {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Box&) const = default;
};

std::string Describe(const Box& b) {
    return std::to_string(b.x) + "," + std::to_string(b.y) + " " + std::to_string(b.w) + "x" + std::to_string(b.h);
}

bool PollUntil(const std::function<bool()>& done, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A picture of the program's skin, straight from the source tree.
fs::path SkinFile(const char* name) { return fs::path(KAVEX_SOURCE_DIR) / "resources" / name; }

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        mDisplay = XOpenDisplay(nullptr);
        ASSERT_NE(mDisplay, nullptr) << "no X display: run through tests/desktop/run-under-xvfb.sh";
        WatchWindowsThrough(mDisplay);
        mRoot = DefaultRootWindow(mDisplay);
        // A window of a known colour below all others, as a desktop's
        // background is: without a window manager, windows mapped later
        // stack above it; a window manager keeps a desktop window below
        // every window it manages (an unmanaged window would stay above
        // the frames it stacks).
        XSetWindowAttributes attributes{};
        attributes.background_pixel = _BACKDROP_RGB;
        mBackdrop = XCreateWindow(mDisplay, mRoot, 0, 0, DisplayWidth(mDisplay, 0), DisplayHeight(mDisplay, 0), 0,
                                  CopyFromParent, InputOutput, CopyFromParent, CWBackPixel, &attributes);
        Atom type = XInternAtom(mDisplay, "_NET_WM_WINDOW_TYPE", False);
        Atom desktop = XInternAtom(mDisplay, "_NET_WM_WINDOW_TYPE_DESKTOP", False);
        XChangeProperty(mDisplay, mBackdrop, type, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&desktop), 1);
        XSizeHints place{};
        place.flags = USPosition | USSize;
        place.width = DisplayWidth(mDisplay, 0);
        place.height = DisplayHeight(mDisplay, 0);
        XSetWMNormalHints(mDisplay, mBackdrop, &place);
        XMapWindow(mDisplay, mBackdrop);
        XSync(mDisplay, False);
        // A window manager frames it and then shows it.
        PollUntil(
            [&] {
                XWindowAttributes shown;
                return XGetWindowAttributes(mDisplay, mBackdrop, &shown) && shown.map_state == IsViewable;
            },
            _REACT_MS);

        mWork = MakeTempDir("program");
        mKavexFolder = fs::path(std::getenv("XDG_DATA_HOME")) / "kavex";
        fs::create_directories(mKavexFolder);
        // The trace log is written, for a look after a failure.
        std::ofstream(mKavexFolder / "mc.cfg") << "mclog\n";
        // The system's opener, replaced: it writes down what it was asked to open.
        fs::create_directories(mWork / "bin");
        mOpened = mWork / "opened.txt";
        fs::path opener = mWork / "bin" / "xdg-open";
        std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$*\" >> " << ShellQuote(mOpened.string()) << "\n";
        fs::permissions(opener, fs::perms::owner_all);
    }

    void TearDown() override {
        if (mPid > 0) {
            if (HasFailure()) SaveScreenshot();
            Stop();
        }
        if (mDisplay != nullptr) {
            if (mWmCheck != 0) XDestroyWindow(mDisplay, mWmCheck);
            XDestroyWindow(mDisplay, mBackdrop);
            XCloseDisplay(mDisplay);
        }
    }

    // Starts kavex with the desktop backend in its own process group (the
    // web engine's helper processes go with it at the end).
    void Start(const std::vector<std::string>& arguments) {
        std::string program = std::string(KAVEX_BINARY_DIR) + "/kavex";
        std::string path = (mWork / "bin").string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
        std::string output = (mWork / "kavex.out").string();
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<char*> raw;
        for (std::string& item : argv) raw.push_back(item.data());
        raw.push_back(nullptr);
        mPid = fork();
        ASSERT_GE(mPid, 0);
        if (mPid == 0) {
            setpgid(0, 0);
            if (chdir(mWork.c_str()) != 0) _exit(126);
            int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out >= 0) {
                dup2(out, 1);
                dup2(out, 2);
            }
            setenv("PATH", path.c_str(), 1);
            setenv("KAVEX_BACKEND", "gtk", 1);
            execv(program.c_str(), raw.data());
            _exit(127);
        }
        setpgid(mPid, mPid);
    }

    bool Running() {
        if (mPid <= 0) return false;
        int status = 0;
        if (waitpid(mPid, &status, WNOHANG) == mPid) {
            mExit = status;
            mPid = -mPid;
            return false;
        }
        return true;
    }

    void Stop() {
        if (!Running()) return;
        pid_t pid = mPid;
        kill(-pid, SIGTERM);
        if (!PollUntil([&] { return !Running(); }, _REACT_MS)) {
            kill(-pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        // Helpers of the web engine that outlived the program.
        kill(-pid, SIGKILL);
        mPid = 0;
    }

    std::string Diagnostics() { return "program output:\n" + ReadText(mWork / "kavex.out"); }

    void SaveScreenshot() {
        const char* folder = std::getenv("KAVEX_SCREENSHOT_DIR");
        if (folder == nullptr || *folder == '\0') return;
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        fs::create_directories(folder);
        std::string file = std::string(folder) + "/program-" + info->name() + ".png";
        std::string command = "import -window root " + ShellQuote(file) + " 2>/dev/null";
        if (std::system(command.c_str()) != 0) return;
    }

    // Whether the window belongs to the program (_NET_WM_PID).
    bool Ours(::Window window) {
        Atom pidAtom = XInternAtom(mDisplay, "_NET_WM_PID", False);
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        bool ours = false;
        if (XGetWindowProperty(mDisplay, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                               &data) == Success &&
            data != nullptr)
            ours = items == 1 && format == 32 && pid_t(*reinterpret_cast<unsigned long*>(data)) == std::abs(mPid);
        if (data != nullptr) XFree(data);
        return ours;
    }

    // The first window at or below `window`, `depth` levels down at most,
    // that `match` accepts; 0 when none.
    ::Window FindWithin(::Window window, int depth, const std::function<bool(::Window)>& match) {
        if (match(window)) return window;
        if (depth == 0) return 0;
        ::Window rootReturn = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        ::Window found = 0;
        if (XQueryTree(mDisplay, window, &rootReturn, &parent, &children, &count))
            for (unsigned int i = 0; i < count && found == 0; ++i) found = FindWithin(children[i], depth - 1, match);
        if (children != nullptr) XFree(children);
        return found;
    }

    // The program's window at or below `window` (a window manager's frame
    // holds the program's window a level or two down); 0 when none.
    ::Window OursWithin(::Window window, int depth) {
        return FindWithin(window, depth, [&](::Window w) { return Ours(w); });
    }

    // The program's shown top-level windows, bottom to top, as the X server
    // has them, with their place on the screen; with or without a window
    // manager framing them.
    std::vector<std::pair<::Window, Box>> ShownWindows() {
        std::vector<std::pair<::Window, Box>> shown;
        ::Window rootReturn = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        XSync(mDisplay, False);
        if (!XQueryTree(mDisplay, mRoot, &rootReturn, &parent, &children, &count)) return shown;
        for (unsigned int i = 0; i < count; ++i) {
            XWindowAttributes attributes;
            // GTK's input-only helper windows show nothing.
            if (!XGetWindowAttributes(mDisplay, children[i], &attributes) || attributes.map_state != IsViewable ||
                attributes.c_class != InputOutput)
                continue;
            ::Window ours = OursWithin(children[i], 2);
            if (ours == 0 || !XGetWindowAttributes(mDisplay, ours, &attributes) || attributes.map_state != IsViewable)
                continue;
            int x = 0, y = 0;
            ::Window child = 0;
            XTranslateCoordinates(mDisplay, ours, mRoot, 0, 0, &x, &y, &child);
            shown.emplace_back(ours, Box{x, y, attributes.width, attributes.height});
        }
        if (children != nullptr) XFree(children);
        return shown;
    }

    // Waits for a shown window of the program that `wanted` accepts.
    std::optional<Box> WaitForWindow(const std::function<bool(const Box&)>& wanted, int timeoutMs = _APPEAR_MS,
                                     ::Window* id = nullptr) {
        std::optional<Box> found;
        PollUntil(
            [&] {
                for (const auto& [window, box] : ShownWindows())
                    if (wanted(box)) {
                        found = box;
                        if (id != nullptr) *id = window;
                    }
                return found.has_value() || !Running();
            },
            timeoutMs);
        return found;
    }

    // The program's shown windows, for a failure's message.
    std::string DescribeShown() {
        std::string all;
        for (const auto& [window, box] : ShownWindows()) all += (all.empty() ? "" : "; ") + Describe(box);
        return all.empty() ? "no window" : all;
    }

    std::optional<Box> WaitForLauncher() {
        return WaitForWindow([](const Box& b) { return b.w == _LAUNCHER_W && b.h == _LAUNCHER_H; });
    }

    // 0xRRGGBB on the screen.
    uint32_t ScreenPixel(int x, int y) {
        XImage* image = XGetImage(mDisplay, mRoot, x, y, 1, 1, AllPlanes, ZPixmap);
        if (image == nullptr) return 0xDEADBEEF;
        uint32_t pixel = uint32_t(XGetPixel(image, 0, 0)) & 0xFFFFFF;
        XDestroyImage(image);
        return pixel;
    }

    // The client window a window manager's frame holds a level or two down
    // (the one it marked with WM_STATE); `top` itself when it holds none,
    // as without a window manager or for an unmanaged window.
    ::Window ClientWithin(::Window top) {
        Atom state = XInternAtom(mDisplay, "WM_STATE", False);
        ::Window client = FindWithin(top, 2, [&](::Window window) {
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            const bool marked = XGetWindowProperty(mDisplay, window, state, 0, 0, False, AnyPropertyType, &type,
                                                   &format, &items, &after, &data) == Success &&
                                type != None;
            if (data != nullptr) XFree(data);
            return marked;
        });
        return client != 0 ? client : top;
    }

    // The top-level window under the screen point, as the pointer finds it
    // (input passes through windows whose input shape leaves the point
    // out); the client window when a window manager's frame holds it.
    ::Window WindowAt(int x, int y) {
        Xdo("mousemove " + std::to_string(x) + " " + std::to_string(y));
        ::Window rootReturn = 0, child = 0;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned int mask = 0;
        XQueryPointer(mDisplay, mRoot, &rootReturn, &child, &rx, &ry, &wx, &wy, &mask);
        return child != 0 ? ClientWithin(child) : 0;
    }

    static void Xdo(const std::string& arguments) {
        std::string command = "xdotool " + arguments;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    // Stands in for the part of a window manager that publishes the work
    // area: a supporting window and _NET_WORKAREA on the root window.
    void PublishWorkArea() {
        mWmCheck = XCreateSimpleWindow(mDisplay, mRoot, -10, -10, 1, 1, 0, 0, 0);
        Atom check = XInternAtom(mDisplay, "_NET_SUPPORTING_WM_CHECK", False);
        Atom supported = XInternAtom(mDisplay, "_NET_SUPPORTED", False);
        Atom workArea = XInternAtom(mDisplay, "_NET_WORKAREA", False);
        Atom currentDesktop = XInternAtom(mDisplay, "_NET_CURRENT_DESKTOP", False);
        Atom name = XInternAtom(mDisplay, "_NET_WM_NAME", False);
        Atom utf8 = XInternAtom(mDisplay, "UTF8_STRING", False);
        for (::Window w : {mRoot, mWmCheck})
            XChangeProperty(mDisplay, w, check, XA_WINDOW, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&mWmCheck), 1);
        XChangeProperty(mDisplay, mWmCheck, name, utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>("test"), 4);
        Atom hints[] = {workArea, currentDesktop};
        XChangeProperty(mDisplay, mRoot, supported, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(hints), 2);
        long desktop = 0;
        XChangeProperty(mDisplay, mRoot, currentDesktop, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&desktop), 1);
        XChangeProperty(mDisplay, mRoot, workArea, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(_WORK_AREA), 4);
        XSync(mDisplay, False);
    }

    void WriteBossKey() {
        fs::path data = mKavexFolder / "KavexDemo";
        fs::create_directories(data);
        std::ofstream(data / "mcconfig.ini", std::ios::binary)
            .write(reinterpret_cast<const char*>(_BOSS_KEY_FILE), sizeof(_BOSS_KEY_FILE));
    }

    // Starts the program with the address of a game page of this server:
    // the default script takes an address that is not one of the operator's
    // pages for the game, and the game stage opens the main window once the
    // page names its loader.
    void StartGame() {
        std::string loader = mServer.Url("/kavex3d.lod");
        HttpScript page;
        page.mContentType = "text/html; charset=utf-8";
        page.mBody = "<html><body style='background:#336699'><object type='application/x-kavex-game'>"
                     "<param name='libmd5' value='0123456789abcdef0123456789abcdef'>"
                     "<param name='liburl' value='" + loader + "'></object></body></html>";
        mServer.Script("/game.html", page);
        HttpScript missing;
        missing.mStatus = 404;
        mServer.Script("/kavex3d.lod", missing);
        Start({"/noshortcut", mServer.Url("/game.html")});
    }

    Display* mDisplay = nullptr;
    ::Window mRoot = 0, mBackdrop = 0, mWmCheck = 0;
    fs::path mWork, mKavexFolder, mOpened;
    pid_t mPid = 0;
    int mExit = 0;
    ScriptedHttpServer mServer;
};

TEST_F(ProgramTest, LauncherSkinShowsWhatLiesBelowWhereItIsTransparent) {
    PngPicture skin(SkinFile("bg.png"));
    ASSERT_TRUE(skin.Valid());
    ASSERT_EQ(skin.Width(), _LAUNCHER_W);
    ASSERT_EQ(skin.Height(), _LAUNCHER_H);
    Start({"/noshortcut"});
    ::Window launcherId = 0;
    std::optional<Box> launcher =
        WaitForWindow([](const Box& b) { return b.w == _LAUNCHER_W && b.h == _LAUNCHER_H; }, _APPEAR_MS, &launcherId);
    ASSERT_TRUE(launcher) << Diagnostics();
    // Centred on the screen by the default script.
    EXPECT_EQ(launcher->x, (DisplayWidth(mDisplay, 0) - _LAUNCHER_W) / 2);
    EXPECT_EQ(launcher->y, DisplayHeight(mDisplay, 0) / 2 - _LAUNCHER_H / 2);

    // Every 23rd pixel of the skin outside buttons and page: fully
    // transparent ones show the backdrop and let the pointer through to it,
    // opaque ones show the skin's own colour and take the pointer.
    int transparent = 0, opaque = 0;
    std::vector<std::string> wrong;
    auto sample = [&](int x, int y) {
        for (const Area& area : _COVERED)
            if (area.Holds(x, y)) return;
        uint32_t argb = skin.At(x, y);
        uint32_t alpha = argb >> 24;
        if (alpha != 0 && alpha != 0xFF) return;
        uint32_t expected = 0xFF000000 | (alpha == 0 ? uint32_t(_BACKDROP_RGB) : (argb & 0xFFFFFF));
        uint32_t shown = ScreenPixel(launcher->x + x, launcher->y + y) | 0xFF000000;
        if (ChannelDistance(shown, expected) > 8) {
            char line[96];
            std::snprintf(line, sizeof line, "(%d,%d) alpha %u: 0x%08x on screen, 0x%08x expected", x, y, alpha, shown,
                          expected);
            wrong.push_back(line);
        }
        (alpha == 0 ? transparent : opaque)++;
    };
    // The window shows its skin a moment after it is mapped.
    PollUntil(
        [&] {
            wrong.clear();
            transparent = opaque = 0;
            for (int y = 5; y < _LAUNCHER_H; y += 23)
                for (int x = 5; x < _LAUNCHER_W; x += 23) sample(x, y);
            return wrong.empty();
        },
        _REACT_MS);
    EXPECT_GT(transparent, 50);
    EXPECT_GT(opaque, 500);
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " pixels differ, first " << wrong.front();

    // Input: a transparent corner of the skin and an opaque middle.
    struct Probe {
        int x, y;
        bool throughToBackdrop;
    };
    const Probe probes[] = {{3, 3, true}, {_LAUNCHER_W - 3, 3, true}, {300, 720, false}};
    for (const Probe& probe : probes) {
        ASSERT_EQ(skin.At(probe.x, probe.y) >> 24, probe.throughToBackdrop ? 0u : 0xFFu);
        ::Window under = WindowAt(launcher->x + probe.x, launcher->y + probe.y);
        EXPECT_EQ(under, probe.throughToBackdrop ? mBackdrop : launcherId) << "at " << probe.x << "," << probe.y;
    }
}

TEST_F(ProgramTest, SkinButtonRunsItsScriptActionAndADragOnTheSkinMovesTheWindow) {
    Start({"/noshortcut"});
    std::optional<Box> launcher = WaitForLauncher();
    ASSERT_TRUE(launcher) << Diagnostics();
    auto clickWebButton = [&](const Box& at) {
        int x = at.x + _WEB_BUTTON_X + _WEB_BUTTON_W / 2, y = at.y + _WEB_BUTTON_Y + _WEB_BUTTON_H / 2;
        Xdo("mousemove " + std::to_string(x) + " " + std::to_string(y));
        // The button lights up under the pointer before it is pressed, as a player's would.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        Xdo("click 1");
    };
    // The skin paints within a moment of the window appearing; the button answers from then on.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    clickWebButton(*launcher);
    ASSERT_TRUE(PollUntil([&] { return ReadText(mOpened).find(_WEB_SITE) != std::string::npos; }, _REACT_MS))
        << "opened: " << ReadText(mOpened) << "\n" << Diagnostics();
    EXPECT_EQ(ReadText(mOpened), std::string(_WEB_SITE) + "\n") << "one click, one address";

    // Pressed on an opaque place of the skin that is no button, dragged, released.
    PngPicture skin(SkinFile("bg.png"));
    ASSERT_TRUE(skin.Valid());
    const int grabX = 300, grabY = 720;
    ASSERT_EQ(skin.At(grabX, grabY) >> 24, 0xFFu);
    int x = launcher->x + grabX, y = launcher->y + grabY;
    Xdo("mousemove " + std::to_string(x) + " " + std::to_string(y) + " mousedown 1");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (int step = 1; step <= 6; ++step) {
        Xdo("mousemove " + std::to_string(x - step * 10) + " " + std::to_string(y - step * 15));
        std::this_thread::sleep_for(std::chrono::milliseconds(80));
    }
    Xdo("mouseup 1");
    Box moved{launcher->x - 60, launcher->y - 90, _LAUNCHER_W, _LAUNCHER_H};
    std::optional<Box> now = WaitForWindow([&](const Box& b) { return b == moved; }, _REACT_MS);
    ASSERT_TRUE(now) << "launcher window at " << Describe(WaitForLauncher().value_or(Box{})) << ", expected "
                     << Describe(moved);

    // The release ended the drag: the button answers at its new place.
    std::filesystem::remove(mOpened);
    clickWebButton(*now);
    EXPECT_TRUE(PollUntil([&] { return ReadText(mOpened).find(_WEB_SITE) != std::string::npos; }, _REACT_MS))
        << Diagnostics();
}

TEST_F(ProgramTest, BossHotKeyHidesTheProgramAndASecondPressRestoresIt) {
    WriteBossKey();
    StartGame();
    ::Window mainId = 0;
    auto isMain = [](const Box& b) { return b.w > _LAUNCHER_W - 200 && b.h > _LAUNCHER_H && b.w != _LAUNCHER_W; };
    std::optional<Box> main = WaitForWindow(isMain, _APPEAR_MS, &mainId);
    ASSERT_TRUE(main) << Diagnostics();
    // The game stage has the hot key from the main window's creation on.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Xdo("key ctrl+alt+b");
    EXPECT_TRUE(PollUntil([&] { return ShownWindows().empty(); }, _REACT_MS))
        << ShownWindows().size() << " windows still shown";
    // With the lock keys on the key still works.
    Xdo("key Num_Lock key ctrl+alt+b key Num_Lock");
    std::optional<Box> back = WaitForWindow([&](const Box& b) { return b == *main; }, _REACT_MS);
    EXPECT_TRUE(back) << "main window was " << Describe(*main);
    EXPECT_TRUE(Running());
}

TEST_F(ProgramTest, MainWindowMaximisesToTheWorkAreaFromItsCaption) {
    PublishWorkArea();
    StartGame();
    // Maximised, the sizing frame lies just outside the work area, and the
    // desktop shows what of it lies on the monitor (1280 x 1024 here). A
    // window manager keeps a maximised window to the work area it knows
    // itself (the whole screen: no panel reserves a strut here).
    const int frame = 4;
    const Box maximised = std::getenv("KAVEX_DESKTOP_WM") != nullptr && *std::getenv("KAVEX_DESKTOP_WM") != 0
                              ? Box{0, 0, 1280, 1024}
                              : Box{int(_WORK_AREA[0]), int(_WORK_AREA[1]), int(_WORK_AREA[2]),
                                    int(_WORK_AREA[3]) + frame};
    auto isMain = [](const Box& b) { return b.w > _LAUNCHER_W - 200 && b.h > _LAUNCHER_H && b.w != _LAUNCHER_W; };
    // The page that names the game opens in the main window at the
    // script's size for the screen.
    std::optional<Box> normal = WaitForWindow([&](const Box& b) { return isMain(b) && !(b == maximised); });
    ASSERT_TRUE(normal) << Diagnostics();
    // The window shows its title band a moment after it is mapped.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    // The caption buttons sit right to left from the top-right corner, inset
    // by the frame, 2 pixels apart, 32 x 24 each: close, then maximise or
    // restore in the same place, then minimise.
    auto clickMaximiseOrRestore = [&](const Box& at) {
        // A maximised window's frame lies past the screen's edges.
        const int inset = at == maximised ? 0 : frame;
        int x = at.x + at.w - inset - 2 - 34 - 16, y = at.y + inset + 12;
        Xdo("mousemove " + std::to_string(x) + " " + std::to_string(y));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        Xdo("click 1");
    };
    // The middle of the title band holds no menu item.
    auto doubleClickTitle = [&](const Box& at) {
        Xdo("mousemove " + std::to_string(at.x + at.w / 2) + " " + std::to_string(at.y + (at == maximised ? 0 : frame) + 10));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        Xdo("click --repeat 2 --delay 100 1");
    };
    struct Step {
        const char* what;
        std::function<void(const Box&)> act;
        Box expected;
    };
    const Step steps[] = {
        {"maximise button", clickMaximiseOrRestore, maximised},
        {"restore button", clickMaximiseOrRestore, *normal},
        {"double-click on the title band", doubleClickTitle, maximised},
        {"double-click on the maximised title band", doubleClickTitle, *normal},
    };
    Box current = *normal;
    for (const Step& step : steps) {
        step.act(current);
        std::optional<Box> after = WaitForWindow([&](const Box& b) { return b == step.expected; }, _REACT_MS);
        ASSERT_TRUE(after) << step.what << ": main window at " << Describe(WaitForWindow(isMain, 0).value_or(Box{}))
                           << ", expected " << Describe(step.expected);
        current = *after;
        // The pointer leaves the caption before the next step.
        Xdo("mousemove 640 600");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
}

TEST_F(ProgramTest, MainWindowResizesFromItsEdgesDownToItsMinimumSize) {
    StartGame();
    auto isMain = [](const Box& b) { return b.w > _LAUNCHER_W - 200 && b.h > _LAUNCHER_H && b.w != _LAUNCHER_W; };
    std::optional<Box> start = WaitForWindow(isMain);
    ASSERT_TRUE(start) << "shown: " << DescribeShown() << "\n" << Diagnostics();
    // The window shows its frame a moment after it is mapped.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_GT(start->w - 120, _MAIN_MIN_W) << "the left-edge step below must reach the minimum width";

    // Each step presses on the sizing frame (the outermost pixel of the
    // border), drags and releases; the next step starts from where the last
    // one left the window. No window manager runs here, so the program
    // follows the pointer itself.
    struct Point {
        int x, y;
    };
    struct Step {
        const char* what;
        std::function<Point(const Box&)> grab;
        int dx, dy;
        std::function<Box(const Box&)> expected;
    };
    const Step steps[] = {
        {"right edge inwards", [](const Box& b) { return Point{b.x + b.w - 1, b.y + b.h / 2}; }, -120, 0,
         [](const Box& b) { return Box{b.x, b.y, b.w - 120, b.h}; }},
        {"bottom edge inwards", [](const Box& b) { return Point{b.x + b.w / 2, b.y + b.h - 1}; }, 0, -80,
         [](const Box& b) { return Box{b.x, b.y, b.w, b.h - 80}; }},
        // Past the minimum width: the window stops there, its right edge stays.
        {"left edge inwards past the minimum", [](const Box& b) { return Point{b.x, b.y + b.h / 2}; }, 150, 0,
         [](const Box& b) { return Box{b.x + b.w - _MAIN_MIN_W, b.y, _MAIN_MIN_W, b.h}; }},
        {"bottom-right corner out and up past the minimum",
         [](const Box& b) { return Point{b.x + b.w - 1, b.y + b.h - 1}; }, 50, -400,
         [](const Box& b) { return Box{b.x, b.y, b.w + 50, _MAIN_MIN_H}; }},
        {"top edge outwards", [](const Box& b) { return Point{b.x + b.w / 3, b.y}; }, 0, -40,
         [](const Box& b) { return Box{b.x, b.y - 40, b.w, b.h + 40}; }},
    };
    Box current = *start;
    for (const Step& step : steps) {
        Point at = step.grab(current);
        Box expected = step.expected(current);
        Xdo("mousemove " + std::to_string(at.x) + " " + std::to_string(at.y) + " mousedown 1");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        for (int part = 1; part <= 4; ++part) {
            Xdo("mousemove " + std::to_string(at.x + step.dx * part / 4) + " " +
                std::to_string(at.y + step.dy * part / 4));
            std::this_thread::sleep_for(std::chrono::milliseconds(80));
        }
        Xdo("mouseup 1");
        std::optional<Box> after = WaitForWindow([&](const Box& b) { return b == expected; }, _REACT_MS);
        ASSERT_TRUE(after) << step.what << ": shown " << DescribeShown() << ", expected " << Describe(expected);
        current = *after;
        // The pointer rests in the page before the next step.
        Xdo("mousemove " + std::to_string(current.x + current.w / 2) + " " + std::to_string(current.y + current.h / 2));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
}

// Started again while it runs, the program brings its launcher window above
// what covers it and the second start leaves without a window of its own.
TEST_F(ProgramTest, ASecondStartRaisesTheRunningCopyAndLeaves) {
    Start({"/noshortcut"});
    ::Window launcherId = 0;
    std::optional<Box> launcher =
        WaitForWindow([](const Box& b) { return b.w == _LAUNCHER_W && b.h == _LAUNCHER_H; }, _APPEAR_MS, &launcherId);
    ASSERT_TRUE(launcher) << Diagnostics();
    // The program is started once its login page shows in the launcher:
    // until then, the windows it shows take the activation and come to the
    // front, as a program starting does.
    const Box page{launcher->x + _LOGIN_PAGE.x, launcher->y + _LOGIN_PAGE.y, _LOGIN_PAGE.w, _LOGIN_PAGE.h};
    ASSERT_TRUE(WaitForWindow([&](const Box& b) { return b == page; }))
        << DescribeShown() << "\n" << Diagnostics();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    // Another program's window over an opaque part of the skin, placed
    // where it asks to be (a window manager frames it around that place,
    // gives it the focus and stacks it on top).
    XSetWindowAttributes attributes{};
    attributes.background_pixel = 0x0000C0;
    ::Window cover = XCreateWindow(mDisplay, mRoot, launcher->x + 250, launcher->y + 690, 100, 60, 0, CopyFromParent,
                                   InputOutput, CopyFromParent, CWBackPixel, &attributes);
    XSizeHints place{};
    place.flags = USPosition | USSize;
    place.x = launcher->x + 250;
    place.y = launcher->y + 690;
    place.width = 100;
    place.height = 60;
    XSetWMNormalHints(mDisplay, cover, &place);
    XMapRaised(mDisplay, cover);
    XSync(mDisplay, False);
    const int midX = launcher->x + 300, midY = launcher->y + 720;
    ASSERT_TRUE(PollUntil([&] { return WindowAt(midX, midY) == cover; }, _REACT_MS))
        << "under the pointer: 0x" << std::hex << WindowAt(midX, midY) << ", cover 0x" << cover << ", launcher 0x"
        << launcherId << std::dec << "; shown: " << DescribeShown() << "\n" << Diagnostics();

    const auto began = std::chrono::steady_clock::now();
    pid_t second = fork();
    ASSERT_GE(second, 0);
    if (second == 0) {
        if (chdir(mWork.c_str()) != 0) _exit(126);
        int out = open((mWork / "second.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        setenv("KAVEX_BACKEND", "gtk", 1);
        const std::string program = std::string(KAVEX_BINARY_DIR) + "/kavex";
        execl(program.c_str(), program.c_str(), "/noshortcut", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = -1;
    const bool ended = PollUntil([&] { return waitpid(second, &status, WNOHANG) == second; }, _APPEAR_MS);
    if (!ended) {
        kill(second, SIGKILL);
        waitpid(second, nullptr, 0);
    }
    ASSERT_TRUE(ended) << "the second start ran on\n" << ReadText(mWork / "second.out");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(_APPEAR_MS));

    EXPECT_TRUE(PollUntil([&] { return WindowAt(midX, midY) == launcherId; }, _REACT_MS))
        << "the running copy's launcher window stayed below\n" << Diagnostics();
    EXPECT_TRUE(Running()) << Diagnostics();
    XDestroyWindow(mDisplay, cover);
    XSync(mDisplay, False);
}

// The same program on a desktop scaled by two (this suite runs with
// GDK_SCALE=2 on a 2560 x 1600 screen, 1280 x 800 logical pixels): the
// launcher window is centred in logical pixels and shows twice the pixels
// each way, its skin stretched smoothly, its transparent places still let
// the pointer through, and its buttons answer where the player sees them.
using HiDpiProgramTest = ProgramTest;

TEST_F(HiDpiProgramTest, LauncherShowsAtTwiceItsSizeAndItsButtonsAnswerAtTheirScaledPlaces) {
    constexpr int _SCALE = 2;
    PngPicture skin(SkinFile("bg.png"));
    ASSERT_TRUE(skin.Valid());
    Start({"/noshortcut"});
    ::Window launcherId = 0;
    std::optional<Box> launcher = WaitForWindow(
        [](const Box& b) { return b.w == _LAUNCHER_W * _SCALE && b.h == _LAUNCHER_H * _SCALE; }, _APPEAR_MS,
        &launcherId);
    ASSERT_TRUE(launcher) << DescribeShown() << "\n" << Diagnostics();
    const int logicalW = DisplayWidth(mDisplay, 0) / _SCALE, logicalH = DisplayHeight(mDisplay, 0) / _SCALE;
    EXPECT_EQ(launcher->x, (logicalW - _LAUNCHER_W) / 2 * _SCALE);
    EXPECT_EQ(launcher->y, (logicalH / 2 - _LAUNCHER_H / 2) * _SCALE);

    // Skin pixels in flat places (the picture's neighbours agree, so a
    // smooth stretch keeps the colour), sampled at both device pixels of
    // their logical pixel's diagonal. They are read from the window itself:
    // a compositor keeps the screen's pixels to itself.
    auto flat = [&](int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (skin.At(x + dx, y + dy) != skin.At(x, y)) return false;
        return true;
    };
    int checked = 0;
    std::vector<std::string> wrong;
    PollUntil(
        [&] {
            wrong.clear();
            checked = 0;
            XImage* shown = XGetImage(mDisplay, launcherId, 0, 0, unsigned(launcher->w), unsigned(launcher->h),
                                      AllPlanes, ZPixmap);
            if (shown == nullptr) {
                wrong.push_back("the window's pixels cannot be read");
                return false;
            }
            for (int y = 6; y < _LAUNCHER_H - 1; y += 29)
                for (int x = 6; x < _LAUNCHER_W - 1; x += 29) {
                    bool covered = false;
                    for (const Area& area : _COVERED) covered = covered || area.Holds(x, y);
                    const uint32_t alpha = skin.At(x, y) >> 24;
                    if (covered || !flat(x, y) || alpha != 0xFF) continue;
                    for (int d = 0; d < _SCALE; ++d) {
                        const uint32_t pixel =
                            uint32_t(XGetPixel(shown, x * _SCALE + d, y * _SCALE + d) & 0xFFFFFF) | 0xFF000000;
                        if (ChannelDistance(pixel, skin.At(x, y)) > 8) {
                            char line[96];
                            std::snprintf(line, sizeof line, "(%d,%d)+%d: 0x%08x shown, 0x%08x expected", x, y, d,
                                          pixel, skin.At(x, y));
                            wrong.push_back(line);
                        }
                    }
                    ++checked;
                }
            XDestroyImage(shown);
            return wrong.empty();
        },
        _REACT_MS);
    EXPECT_GT(checked, 100);
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " pixels differ, first " << wrong.front();

    // Input: a transparent corner lets the pointer through, the opaque
    // middle takes it, both at their scaled places.
    ASSERT_EQ(skin.At(3, 3) >> 24, 0u);
    EXPECT_EQ(WindowAt(launcher->x + 3 * _SCALE, launcher->y + 3 * _SCALE), mBackdrop);
    EXPECT_EQ(WindowAt(launcher->x + 300 * _SCALE, launcher->y + 720 * _SCALE), launcherId);

    // The "official web site" button, pressed where it shows.
    const int x = launcher->x + (_WEB_BUTTON_X + _WEB_BUTTON_W / 2) * _SCALE;
    const int y = launcher->y + (_WEB_BUTTON_Y + _WEB_BUTTON_H / 2) * _SCALE;
    Xdo("mousemove " + std::to_string(x) + " " + std::to_string(y));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Xdo("click 1");
    EXPECT_TRUE(PollUntil([&] { return ReadText(mOpened).find(_WEB_SITE) != std::string::npos; }, _REACT_MS))
        << "opened: " << ReadText(mOpened) << "\n" << Diagnostics();
}

} // namespace
} // namespace kavex::test
