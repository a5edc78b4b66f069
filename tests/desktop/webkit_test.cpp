// Real pages in WebKitGTK: events of a navigation, window.external answered
// in the page and posted to the host from the document and a frame, <param>
// pairs of both read back, cookies, refused local files, downloads that are
// never written, new windows in the desktop's browser.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>

#include "desktop_fixture.h"
#include "support/ScriptedHttpServer.h"
#include "support/TestEnvironment.h"

namespace kavex::test {
namespace {

class RecordingHost : public IWebHost, public IWebViewListener {
public:
    std::vector<String> Methods() const override { return {u"getNewMsg", u"getGsName", u"consoleMsg", u"ismc"}; }
    bool Invoke(IWebView*, const WebExternalCall& call, Variable* result) override {
        calls.push_back(call);
        if (call.method == u"ismc") result->SetBool(true);
        if (call.method == u"getNewMsg") result->SetText(newMessage);
        if (call.method == u"getGsName" && call.arguments.empty()) return false;
        return true;
    }
    bool OnWebEvent(IWebView*, const WebEvent& event) override {
        events.push_back(event);
        return cancelStarts;
    }
    bool Called(const char16_t* method, const char16_t* argument, bool frame) const {
        for (const WebExternalCall& call : calls)
            if (call.method == method && call.frame == frame && !call.arguments.empty() &&
                call.arguments[0].GetText() == argument)
                return true;
        return false;
    }
    std::vector<WebExternalCall> calls;
    std::vector<WebEvent> events;
    bool cancelStarts = false;
    String newMessage;
};

HttpScript Html(const std::string& body) {
    HttpScript script;
    script.mBody = body;
    script.mContentType = "text/html; charset=utf-8";
    return script;
}

// A port nobody listens on any more (browsers refuse the well-known low ports outright).
int ClosedPort() {
    ScriptedHttpServer gone;
    return gone.Port();
}

class DesktopWebTest : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        mWindow = MakeWindow(0, WS_POPUP, RECT{50, 50, 650, 450});
        ShowWindow(mWindow, SW_SHOW);
        mEngine = CreateWebKitEngine();
        ASSERT_NE(mEngine, nullptr);
        mView = mEngine->CreateView(mWindow, RECT{0, 0, 600, 400});
        ASSERT_NE(mView, nullptr);
        mView->SetHost(&mHost);
        mView->SetListener(&mHost);
        mView->SetVisible(true);
    }
    void TearDown() override {
        mView.reset();
        mEngine.reset();
        DesktopTest::TearDown();
    }
    std::vector<WebElement> Params() {
        std::vector<WebElement> out;
        mView->ReadElements(u"PARAM", &out);
        return out;
    }

    ScriptedHttpServer mServer;
    HWND mWindow = nullptr;
    RecordingHost mHost;
    std::unique_ptr<IWebEngine> mEngine;
    std::unique_ptr<IWebView> mView;
};

TEST_F(DesktopWebTest, PageCallsExternalAndItsParamsAreReadFromDocumentAndFrame) {
    mServer.Script("/frame", Html("<html><body><param name='zone' value='north'>"
                                  "<script>window.external.getGsName('frame-zone');</script></body></html>"));
    mServer.Script("/", Html("<html><body><param name='server' value='s1'><param value='nameless'>"
                             "<iframe src='/frame'></iframe>"
                             "<script>window.external.consoleMsg('ismc=' + window.external.ismc());"
                             "window.external.getGsName('zone-7');"
                             "setTimeout(function(){ var p = document.createElement('param');"
                             "p.setAttribute('name','late'); p.setAttribute('value','v');"
                             "document.body.appendChild(p); }, 50);</script></body></html>"));
    ASSERT_EQ(mView->Navigate(String::FromUtf8(mServer.Url("/"))), _NAVIGATE_DONE);
    EXPECT_TRUE(mHost.events.empty()) << "events come from the pump, never from Navigate";
    ASSERT_TRUE(PumpUntil([&] { return mView->IsDocumentComplete() && Params().size() == 4; }, 20000))
        << "elements: " << Params().size();
    EXPECT_TRUE(mHost.Called(u"consoleMsg", u"ismc=true", false));
    EXPECT_TRUE(mHost.Called(u"getGsName", u"zone-7", false));
    EXPECT_TRUE(PumpUntil([&] { return mHost.Called(u"getGsName", u"frame-zone", true); }));
    for (const WebExternalCall& call : mHost.calls) {
        if (call.frame) EXPECT_EQ(call.documentUrl.ToUtf8(), mServer.Url("/frame"));
        else EXPECT_EQ(call.documentUrl.ToUtf8(), mServer.Url("/"));
        EXPECT_NE(call.method, u"ismc") << "ismc is answered in the page";
    }

    std::vector<WebElement> params = Params();
    ASSERT_EQ(params.size(), 4u);
    struct Expected {
        const char16_t* name;
        const char16_t* value;
        bool nameIsText;
    };
    const Expected expected[] = {{u"server", u"s1", true}, {u"", u"nameless", false}, {u"late", u"v", true},
                                 {u"zone", u"north", true}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(params[i].name, expected[i].name) << i;
        EXPECT_EQ(params[i].value, expected[i].value) << i;
        EXPECT_EQ(params[i].nameIsText, expected[i].nameIsText) << i;
    }

    std::vector<WebEventKind> kinds;
    for (const WebEvent& event : mHost.events) kinds.push_back(event.kind);
    EXPECT_EQ(kinds, (std::vector<WebEventKind>{_WEB_NAVIGATION_STARTS, _WEB_NAVIGATION_COMMITTED, _WEB_SCRIPTS_START,
                                                _WEB_DOCUMENT_COMPLETE}));
    EXPECT_EQ(mView->LocationUrl().ToUtf8(), mServer.Url("/"));
}

TEST_F(DesktopWebTest, PageCannotForgeBridgeMessages) {
    mServer.Script("/", Html("<html><body><script>"
                             "window.webkit.messageHandlers.kavex.postMessage({k:'call', m:'getGsName', a:['forged'],"
                             " u:'http://elsewhere/', f:false});"
                             "window.external.getGsName('real');</script></body></html>"));
    mView->Navigate(String::FromUtf8(mServer.Url("/")));
    ASSERT_TRUE(PumpUntil([&] { return mHost.Called(u"getGsName", u"real", false); }, 20000));
    Pump(200);
    EXPECT_FALSE(mHost.Called(u"getGsName", u"forged", false));
}

TEST_F(DesktopWebTest, FailuresAndRefusedAddressesReportAnError) {
    HttpScript missing = Html("<html>gone</html>");
    missing.mStatus = 404;
    mServer.Script("/missing", missing);
    int closedPort = ClosedPort();
    struct Case {
        std::string url;
        int32_t status;
    };
    const Case cases[] = {
        {mServer.Url("/missing"), 404},
        {"file:///etc/hostname", _WEB_STATUS_UNSUPPORTED_SCHEME},
        {"http://127.0.0.1:" + std::to_string(closedPort) + "/", _WEB_STATUS_CONNECT_FAILED},
    };
    for (const Case& c : cases) {
        mHost.events.clear();
        mView->Navigate(String::FromUtf8(c.url));
        ASSERT_TRUE(PumpUntil([&] { return !mHost.events.empty() && mHost.events.back().kind == _WEB_NAVIGATION_ERROR; },
                              20000))
            << c.url;
        EXPECT_EQ(mHost.events.back().status, c.status) << c.url;
        EXPECT_EQ(mHost.events.front().kind, _WEB_NAVIGATION_STARTS) << c.url;
        Pump(100);
        EXPECT_NE(mHost.events.back().kind, _WEB_DOCUMENT_COMPLETE) << c.url;
    }
}

// A failed navigation ends at the failed address, complete, as on the
// simulated desktop: a refresh retries that address, not the page before it.
TEST_F(DesktopWebTest, FailedNavigationEndsAtTheFailedAddressAndRefreshRetriesIt) {
    mServer.Script("/good", Html("<html><body>good</body></html>"));
    HttpScript missing = Html("<html>gone</html>");
    missing.mStatus = 404;
    mServer.Script("/missing", missing);
    int closedPort = ClosedPort();
    const std::string failures[] = {mServer.Url("/missing"), "http://127.0.0.1:" + std::to_string(closedPort) + "/"};
    for (const std::string& failed : failures) {
        mHost.events.clear();
        mView->Navigate(String::FromUtf8(mServer.Url("/good")));
        ASSERT_TRUE(PumpUntil([&] { return mView->IsDocumentComplete() && mView->LocationUrl().ToUtf8() == mServer.Url("/good"); }, 20000));
        size_t goodLoads = mServer.RequestCount("/good");
        mHost.events.clear();
        mView->Navigate(String::FromUtf8(failed));
        ASSERT_TRUE(PumpUntil([&] { return !mHost.events.empty() && mHost.events.back().kind == _WEB_NAVIGATION_ERROR; },
                              20000))
            << failed;
        EXPECT_EQ(mView->LocationUrl().ToUtf8(), failed);
        EXPECT_EQ(mView->ReadyState(), _READYSTATE_COMPLETE) << failed;
        size_t missingLoads = mServer.RequestCount("/missing");
        mHost.events.clear();
        mView->Reload();
        ASSERT_TRUE(PumpUntil([&] { return !mHost.events.empty() && mHost.events.back().kind == _WEB_NAVIGATION_ERROR; },
                              20000))
            << "refresh of " << failed;
        EXPECT_EQ(mHost.events.back().url.ToUtf8(), failed);
        EXPECT_EQ(mServer.RequestCount("/good"), goodLoads) << "the refresh went to the page before";
        if (failed == mServer.Url("/missing")) {
            EXPECT_EQ(mServer.RequestCount("/missing"), missingLoads + 1);
        }
    }
}

// The engine's processes that are this program's children and still run.
std::set<int> WebProcesses() {
    std::set<int> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const size_t close = text.rfind(')');
        if (close == std::string::npos || text.find("(WebKitWebProces") == std::string::npos) continue;
        char state = 0;
        int parent = 0;
        if (std::sscanf(text.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == ::getpid() &&
            state != 'Z')
            found.insert(std::stoi(name));
    }
    return found;
}

// A view starts its web process as soon as it is made, long before its first
// page, and says nothing of it; the first page then loads in that process
// with the events of any navigation.
TEST_F(DesktopWebTest, ANewViewStartsItsProcessAtOnceAndReportsNothingOfIt) {
    std::set<int> before;
    ASSERT_TRUE(PumpUntil([&] { return !(before = WebProcesses()).empty(); }, 20000)) << "no web process before a page";
    Pump(300);
    EXPECT_TRUE(mHost.events.empty());
    EXPECT_EQ(mView->LocationUrl(), String());
    EXPECT_EQ(mView->ReadyState(), _READYSTATE_UNINITIALIZED);
    mServer.Script("/", Html("<html><body>\u4e2d\U0001F600</body></html>"));
    const std::string url = mServer.Url("/");
    ASSERT_EQ(mView->Navigate(String::FromUtf8(url)), _NAVIGATE_DONE);
    ASSERT_TRUE(PumpUntil([&] { return mView->IsDocumentComplete(); }, 20000));
    std::vector<WebEventKind> kinds;
    for (const WebEvent& event : mHost.events) {
        kinds.push_back(event.kind);
        EXPECT_EQ(event.url.ToUtf8(), url);
    }
    EXPECT_EQ(kinds, (std::vector<WebEventKind>{_WEB_NAVIGATION_STARTS, _WEB_NAVIGATION_COMMITTED, _WEB_SCRIPTS_START,
                                                _WEB_DOCUMENT_COMPLETE}));
    EXPECT_EQ(mView->LocationUrl().ToUtf8(), url);
    for (int pid : WebProcesses()) EXPECT_TRUE(before.count(pid)) << "the page took a web process of its own";
}

TEST_F(DesktopWebTest, CancelledStartLoadsNothing) {
    mServer.Script("/", Html("<html><body>x</body></html>"));
    mHost.cancelStarts = true;
    mView->Navigate(String::FromUtf8(mServer.Url("/")));
    ASSERT_TRUE(PumpUntil([&] { return !mHost.events.empty(); }, 20000));
    Pump(500);
    ASSERT_EQ(mHost.events.size(), 1u);
    EXPECT_EQ(mHost.events[0].kind, _WEB_NAVIGATION_STARTS);
    EXPECT_FALSE(mView->IsDocumentComplete());
}

TEST_F(DesktopWebTest, CookiesOfThePageAreReadForItsAddress) {
    HttpScript page = Html("<html><body>logged in</body></html>");
    page.mHeaders.push_back({"Set-Cookie", "session=abc123; Path=/"});
    mServer.Script("/", page);
    mView->Navigate(String::FromUtf8(mServer.Url("/")));
    ASSERT_TRUE(PumpUntil([&] { return mView->IsDocumentComplete(); }, 20000));
    const String origin = String::FromUtf8("http://127.0.0.1:" + std::to_string(mServer.Port()));

    // Asking never turns the window thread's loop: nothing else runs meanwhile.
    bool otherWorkRan = false;
    g_idle_add(
        [](gpointer ran) -> gboolean {
            *static_cast<bool*>(ran) = true;
            return G_SOURCE_REMOVE;
        },
        &otherWorkRan);
    mEngine->CookiesFor(origin);
    bool answered = false;
    std::string cookies;
    mEngine->RequestCookies(origin, [&](const String& text) {
        answered = true;
        cookies = text.ToUtf8();
    });
    EXPECT_FALSE(otherWorkRan);
    EXPECT_FALSE(answered) << "the store answers from its own process, later";
    ASSERT_TRUE(PumpUntil([&] { return answered; }, 20000));
    EXPECT_EQ(cookies, "session=abc123");
    // The answer stays for callers that cannot wait, on any thread.
    EXPECT_EQ(mEngine->CookiesFor(origin).ToUtf8(), "session=abc123");
    EXPECT_EQ(mEngine->CookiesFor(u"file:///etc/passwd").Length(), 0u);
    bool refused = false;
    mEngine->RequestCookies(u"file:///etc/passwd", [&](const String& text) { refused = text.IsEmpty(); });
    EXPECT_TRUE(refused);
}

// A page that cannot be reached gets the program's own document in its
// place: no events for it, the failed address stays the location, and a
// retry loads the site as usual.
TEST_F(DesktopWebTest, ErrorDocumentTakesTheFailedPagesPlaceWithoutEvents) {
    int closedPort = 0;
    {
        ScriptedHttpServer gone;
        closedPort = gone.Port();
    }
    const std::string failed = "http://127.0.0.1:" + std::to_string(closedPort) + "/login";
    mView->Navigate(String::FromUtf8(failed));
    ASSERT_TRUE(PumpUntil([&] { return !mHost.events.empty() && mHost.events.back().kind == _WEB_NAVIGATION_ERROR; },
                          20000));
    const size_t eventsBefore = mHost.events.size();
    // Buttons are collected from documents loaded after the first question,
    // also one asked before any document was there.
    std::vector<WebElement> none;
    EXPECT_FALSE(mView->ReadElements(u"button", &none));
    mView->ShowErrorDocument("<html><body style='background:#806142'>"
                             "<button name='retry' value='again'>重试</button></body></html>",
                             String::FromUtf8(failed));
    std::vector<WebElement> buttons;
    ASSERT_TRUE(PumpUntil(
        [&] {
            buttons.clear();
            return mView->ReadElements(u"button", &buttons) && buttons.size() == 1;
        },
        20000));
    EXPECT_EQ(buttons[0].name.ToUtf8(), "retry");
    Pump(300);
    EXPECT_EQ(mHost.events.size(), eventsBefore) << "the error document is no navigation";
    EXPECT_EQ(mView->LocationUrl().ToUtf8(), failed);
    EXPECT_TRUE(mView->IsDocumentComplete());

    mServer.Script("/", Html("<html><body>back</body></html>"));
    mView->Navigate(String::FromUtf8(mServer.Url("/")));
    ASSERT_TRUE(PumpUntil([&] { return mHost.events.back().kind == _WEB_DOCUMENT_COMPLETE; }, 20000));
    EXPECT_EQ(mView->LocationUrl().ToUtf8(), mServer.Url("/"));
}

// A new view (a page made anew on a refresh) shows the colour it was given
// until its slow page paints, never white.
TEST_F(DesktopWebTest, SlowPageShowsTheGivenColourBeforeItPaints) {
    mView->SetBackgroundColor(0x806142);
    // The web process is up once a first (empty) document completed; until
    // then nothing of the view is on the screen at all.
    mView->Navigate(u"about:blank");
    ASSERT_TRUE(PumpUntil([&] { return mView->IsDocumentComplete(); }, 20000));
    HttpScript slow = Html("<html><body style='background:#00ff00'>late</body></html>");
    slow.mDelayMs = 8000;
    mServer.Script("/", slow);
    mView->Navigate(String::FromUtf8(mServer.Url("/")));
    ASSERT_TRUE(PumpUntil([&] { return WindowPixel(mWindow, 300, 200) == 0xFF806142u; }, 7000))
        << std::hex << WindowPixel(mWindow, 300, 200);
    ASSERT_TRUE(PumpUntil([&] { return WindowPixel(mWindow, 300, 200) == 0xFF00FF00u; }, 20000))
        << std::hex << WindowPixel(mWindow, 300, 200);
}

// CJK, an emoji and a CJK Extension B character cross the bridge both ways
// and come back from the page's elements unchanged.
TEST_F(DesktopWebTest, EveryCharacterCrossesTheBridgeAndTheElements) {
    const std::string rich = "\xE6\xB8\xB8\xE5\xAE\xA2\xF0\x9F\x98\x80\xF0\xA0\xAE\xB7\xC3\xA9"; // 游客😀𠮷é
    const String wide = String::FromUtf8(rich);
    ASSERT_EQ(wide.Length(), 7u) << "two surrogate pairs";
    mHost.newMessage = wide;
    mServer.Script("/", Html("<html><head><meta charset='utf-8'></head><body><param name='nick' value='" + rich +
                             "'><script>window.external.consoleMsg('" + rich + "');"
                             "window.external.getGsName('\xE5\x8C\xBA\\uD83D\\uDE00\xF0\xA0\xAE\xB7');"
                             // The host's answers arrive after the call: the page sees the last one.
                             "window.external.getNewMsg(); setTimeout(function() {"
                             "window.external.consoleMsg('echo ' + window.external.getNewMsg()); }, 500);"
                             "</script></body></html>"));
    mView->Navigate(String::FromUtf8(mServer.Url("/")));
    ASSERT_TRUE(PumpUntil([&] { return mView->IsDocumentComplete() && mHost.calls.size() >= 5; }, 20000))
        << "calls: " << mHost.calls.size();
    EXPECT_TRUE(mHost.Called(u"consoleMsg", wide.Text(), false));
    EXPECT_TRUE(mHost.Called(u"getGsName", u"\u533A\xD83D\xDE00\xD842\xDFB7", false));
    EXPECT_TRUE(mHost.Called(u"consoleMsg", (String(u"echo ") + wide).Text(), false)) << "the host's answer";
    std::vector<WebElement> params = Params();
    ASSERT_EQ(params.size(), 1u);
    EXPECT_EQ(params[0].name, u"nick");
    EXPECT_EQ(params[0].value, wide);
}

// The desktop's opener replaced by a script that writes down what it was
// asked to open, for the process's remaining tests.
std::filesystem::path OpenerLog() {
    static const std::filesystem::path log = [] {
        std::filesystem::path folder = MakeTempDir("opener");
        std::filesystem::create_directories(folder / "bin");
        std::filesystem::path opener = folder / "bin" / "xdg-open";
        std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" << (folder / "opened.txt").string() << "'\n";
        std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
        std::string path = (folder / "bin").string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
        setenv("PATH", path.c_str(), 1);
        return folder / "opened.txt";
    }();
    return log;
}

std::string Opened() {
    std::ifstream in(OpenerLog());
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every file below the test's home whose name holds `part`.
std::vector<std::string> FilesNamed(const std::string& part) {
    std::vector<std::string> found;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(TestHome(), error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        if (it->path().filename().string().find(part) != std::string::npos) found.push_back(it->path().string());
    return found;
}

// A page's files are never written by the program: a file in a frame (a
// third party's, say) is refused, a file the player or the program asked for
// at the top goes to the desktop's browser; the page ends no visit in error.
TEST_F(DesktopWebTest, DownloadsAreNeverWrittenAndOnlyTheAskedForOnesReachTheBrowser) {
    std::filesystem::remove(OpenerLog());
    HttpScript file;
    file.mBody = "saved by nobody";
    file.mContentType = "application/octet-stream";
    file.mHeaders.emplace_back("Content-Disposition", "attachment; filename=\"kavex-attachment.bin\"");
    mServer.Script("/kavex-attachment.bin", file);
    HttpScript endless;
    endless.mBodySize = int64_t(1) << 40;
    endless.mContentType = "application/zip";
    mServer.Script("/kavex-endless.zip", endless);
    mServer.Script("/login.html", Html("<html><body>login<iframe src='/kavex-attachment.bin'></iframe>"
                                       "<iframe src='/kavex-endless.zip'></iframe></body></html>"));
    mView->Navigate(String::FromUtf8(mServer.Url("/login.html")));
    ASSERT_TRUE(PumpUntil([&] { return mView->IsDocumentComplete(); }, 30000));
    ASSERT_TRUE(PumpUntil([&] { return mServer.RequestCount("/kavex-attachment.bin") > 0; }, 10000));
    Pump(1500);
    EXPECT_EQ(Opened(), "") << "a frame's download reached the browser";

    // The program loads a file's address at the top: the browser gets it.
    mHost.events.clear();
    mView->Navigate(String::FromUtf8(mServer.Url("/kavex-attachment.bin")));
    EXPECT_TRUE(PumpUntil([&] { return Opened().find("/kavex-attachment.bin") != std::string::npos; }, 10000));
    Pump(500);
    EXPECT_EQ(Opened(), mServer.Url("/kavex-attachment.bin") + "\n");
    for (const WebEvent& event : mHost.events) EXPECT_NE(event.kind, _WEB_NAVIGATION_ERROR) << event.url.ToUtf8();
    EXPECT_TRUE(FilesNamed("kavex-attachment").empty()) << FilesNamed("kavex-attachment").front();
    EXPECT_TRUE(FilesNamed("kavex-endless").empty()) << FilesNamed("kavex-endless").front();
}

// A page's new window (a link with a target, window.open from a click) would
// replace the page with no way back: it opens in the desktop's browser and
// the page stays.
TEST_F(DesktopWebTest, NewWindowsOpenInTheDesktopBrowser) {
    std::filesystem::remove(OpenerLog());
    mServer.Script("/away.html", Html("<html><body>away</body></html>"));
    mServer.Script("/popup.html", Html("<html><body>popup</body></html>"));
    mServer.Script("/page.html",
                   Html("<html><body style='margin:0'>"
                        "<a id='link' href='/away.html' target='_blank' style='display:block;width:600px;height:100px;"
                        "background:#8080ff'>away</a>"
                        "<div id='open' style='width:600px;height:100px;background:#80ff80' "
                        "onclick=\"window.open('/popup.html')\">open</div></body></html>"));
    std::string page = mServer.Url("/page.html");
    mView->Navigate(String::FromUtf8(page));
    ASSERT_TRUE(PumpUntil([&] { return mView->IsDocumentComplete(); }, 30000));
    Pump(500);
    RECT window;
    ASSERT_TRUE(GetWindowRect(mWindow, &window));
    Xdo("mousemove " + PointArgs(window.left + 300, window.top + 50) + " click 1");
    EXPECT_TRUE(PumpUntil([&] { return Opened().find("/away.html") != std::string::npos; }, 10000)) << Opened();
    Xdo("mousemove " + PointArgs(window.left + 300, window.top + 150) + " click 1");
    EXPECT_TRUE(PumpUntil([&] { return Opened().find("/popup.html") != std::string::npos; }, 10000)) << Opened();
    Pump(500);
    EXPECT_EQ(Opened(), mServer.Url("/away.html") + "\n" + mServer.Url("/popup.html") + "\n");
    EXPECT_EQ(mView->LocationUrl().ToUtf8(), page);
    EXPECT_EQ(mServer.RequestCount("/away.html"), 0u);
}

// A page taken from a large window while hidden and shown again in a small
// one (the game page going back to the launcher's pop-up as the server list)
// lays itself out for its new place, not the former one.
TEST_F(DesktopWebTest, PageMovedWhileHiddenLaysOutForItsNewPlace) {
    mServer.Script("/", Html("<html><body><script>"
                             "function tell() { window.external.consoleMsg(window.innerWidth + 'x' + window.innerHeight); }"
                             "window.addEventListener('resize', tell); tell();</script></body></html>"));
    mView->Navigate(String::FromUtf8(mServer.Url("/")));
    auto layout = [&] {
        std::string size;
        for (const WebExternalCall& call : mHost.calls)
            if (call.method == u"consoleMsg" && !call.arguments.empty()) size = call.arguments[0].GetText().ToUtf8();
        return size;
    };
    ASSERT_TRUE(PumpUntil([&] { return layout() == "600x400"; }, 20000)) << layout();
    HWND game = MakeWindow(0, WS_POPUP, RECT{0, 0, 1200, 900});
    ShowWindow(game, SW_SHOW);
    mView->SetPlacement(game, RECT{0, 0, 1200, 900});
    ASSERT_TRUE(PumpUntil([&] { return layout() == "1200x900"; })) << layout();
    mView->SetVisible(false);
    ShowWindow(game, SW_HIDE);
    mView->SetPlacement(mWindow, RECT{20, 20, 320, 220});
    mView->SetVisible(true);
    EXPECT_TRUE(PumpUntil([&] { return layout() == "300x200"; })) << layout();
}

// A desktop whose caret does not blink gets a still caret in pages too, as a
// blink so slow that it never comes (WebKit would service a caret that may
// not blink on every frame once the page drew again); a blinking caret stays
// as the desktop has it.
TEST_F(DesktopTest, PagesKeepAStillCaretStillAndABlinkingOneAsItIs) {
    GtkSettings* settings = gtk_settings_get_default();
    ASSERT_NE(settings, nullptr);
    struct Case {
        gboolean blink;
        gboolean pageBlink;
        gint pageTime;
    };
    for (const Case& c : {Case{TRUE, TRUE, 1000}, Case{FALSE, TRUE, G_MAXINT}}) {
        g_object_set(settings, "gtk-cursor-blink", c.blink, "gtk-cursor-blink-time", 1000, nullptr);
        auto engine = CreateWebKitEngine();
        ASSERT_NE(engine, nullptr);
        gboolean blink = !c.pageBlink;
        gint time = 0;
        g_object_get(settings, "gtk-cursor-blink", &blink, "gtk-cursor-blink-time", &time, nullptr);
        EXPECT_EQ(blink, c.pageBlink) << "desktop blink " << c.blink;
        EXPECT_EQ(time, c.pageTime) << "desktop blink " << c.blink;
    }
    g_object_set(settings, "gtk-cursor-blink", TRUE, "gtk-cursor-blink-time", 1200, nullptr);
}

} // namespace
} // namespace kavex::test
