// Where the keyboard goes on a real display: a window holding a game's
// render area beside a web page. The window the core focuses is the one
// GTK gives the keys to, whatever the page or GTK did before: typing into
// the render area, then into the page after a click on it, then into the
// render area again after a click there, and again after the window was
// hidden and shown (as the boss key does).
#include <memory>
#include <string>

#include "desktop_fixture.h"
#include "support/ScriptedHttpServer.h"

namespace kavex::test {
namespace {

constexpr const char16_t* _KEYS_CLASS = u"KavexDesktopKeys";

// The characters the render area received, in order.
std::u16string& RenderTyped() {
    static std::u16string typed;
    return typed;
}
HWND& RenderWindow() {
    static HWND render = nullptr;
    return render;
}

// A child window that takes the keyboard when clicked, as the game's render
// window and the page windows do; the render area writes down its characters.
LRESULT KeysProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_MOUSEACTIVATE:
        SetFocus(hwnd);
        return MA_ACTIVATE;
    case WM_CHAR:
        if (hwnd == RenderWindow()) RenderTyped() += char16_t(wParam);
        return 0;
    default:
        return RecordingProc(hwnd, message, wParam, lParam);
    }
}

// The page writes down every key it gets through window.external.
class PageHost : public IWebHost, public IWebViewListener {
public:
    std::vector<String> Methods() const override { return {u"consoleMsg"}; }
    bool Invoke(IWebView*, const WebExternalCall& call, Variable*) override {
        if (call.method == u"consoleMsg" && !call.arguments.empty()) typed += call.arguments[0].GetText();
        return true;
    }
    bool OnWebEvent(IWebView*, const WebEvent& event) override {
        if (event.kind == _WEB_DOCUMENT_COMPLETE) complete = true;
        return false;
    }
    String typed;
    bool complete = false;
};

class DesktopFocusTest : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        RegisterClass(_KEYS_CLASS, 0, &KeysProc);
        RenderTyped().clear();
        mTop = MakeWindow(0, WS_POPUP, RECT{60, 60, 660, 460});
        mRender = CreateWindowEx(0, _KEYS_CLASS, u"render", WS_CHILD | WS_VISIBLE, 0, 0, 300, 400, mTop);
        RenderWindow() = mRender;
        mPage = CreateWindowEx(0, _KEYS_CLASS, u"page", WS_CHILD | WS_VISIBLE, 300, 0, 300, 400, mTop);
        ASSERT_NE(mRender, nullptr);
        ASSERT_NE(mPage, nullptr);
        // The render area is a native X window the loader draws into.
        ASSERT_NE(GetWindowBackend()->NativeWindowId(mRender), 0u);
        ShowWindow(mTop, SW_SHOW);
        mEngine = CreateWebKitEngine();
        ASSERT_NE(mEngine, nullptr);
        mView = mEngine->CreateView(mPage, RECT{0, 0, 300, 400});
        ASSERT_NE(mView, nullptr);
        mView->SetHost(&mHost);
        mView->SetListener(&mHost);
        mView->SetVisible(true);
        HttpScript page;
        page.mContentType = "text/html; charset=utf-8";
        page.mBody = "<html><body style='margin:0;background:#c0c0ff;height:100%'>"
                     "<input id='field' style='width:280px'>"
                     "<script>addEventListener('keypress', function (e) {"
                     "  window.external.consoleMsg(e.key); }, true);</script></body></html>";
        mServer.Script("/page.html", page);
        mView->Navigate(String::FromUtf8(mServer.Url("/page.html")));
        ASSERT_TRUE(PumpUntil([&] { return mHost.complete; }, 30000)) << "the page did not load";
        Pump(300);
    }
    void TearDown() override {
        mView.reset();
        mEngine.reset();
        DesktopTest::TearDown();
    }

    // Types one letter at the display and waits until one side has it.
    void Type(const char* letter) {
        size_t render = RenderTyped().size(), page = mHost.typed.Length();
        Xdo(std::string("key ") + letter);
        PumpUntil([&] { return RenderTyped().size() > render || mHost.typed.Length() > page; }, 5000);
        Pump(200);
    }
    void ClickAt(int x, int y) {
        Xdo("mousemove " + PointArgs(x, y) + " click 1");
        Pump(500);
    }
    std::string Render() const { return String(RenderTyped().c_str()).ToUtf8(); }
    std::string Page() const { return mHost.typed.ToUtf8(); }

    ScriptedHttpServer mServer;
    HWND mTop = nullptr, mRender = nullptr, mPage = nullptr;
    PageHost mHost;
    std::unique_ptr<IWebEngine> mEngine;
    std::unique_ptr<IWebView> mView;
};

TEST_F(DesktopFocusTest, KeysGoToTheWindowTheCoreFocusesThroughClicksAndHiding) {
    RECT top;
    ASSERT_TRUE(GetWindowRect(mTop, &top));
    SetFocus(mRender);
    Pump(300);
    Type("a");
    EXPECT_EQ(Render(), "a") << "page got: " << Page();

    // A click into the page's field: the page has the keyboard.
    ClickAt(top.left + 300 + 100, top.top + 10);
    EXPECT_EQ(GetFocus(), mPage);
    Type("b");
    EXPECT_EQ(Page(), "b") << "render area got: " << Render();

    // A click on the render area: the keys are the game's again.
    ClickAt(top.left + 150, top.top + 200);
    EXPECT_EQ(GetFocus(), mRender);
    Type("c");
    EXPECT_EQ(Render(), "ac") << "page got: " << Page();

    // Hidden and shown again, the window gives the keys back to the render area.
    ShowWindow(mTop, SW_HIDE);
    Pump(500);
    ShowWindow(mTop, SW_SHOW);
    Pump(800);
    EXPECT_EQ(GetFocus(), mRender) << "top " << mTop << " page " << mPage;
    Type("d");
    EXPECT_EQ(Render(), "acd") << "page got: " << Page();

    // The core sends the page the keys: showing a page focuses its window.
    SetFocus(mPage);
    Pump(300);
    Type("e");
    EXPECT_EQ(Page(), "be") << "render area got: " << Render();
}

// Backspace, Left and Right are kept from the browser's own handling in a
// page (they would scroll it away from the game or go back), while the
// page's fields still get them; the core sees the page's keys too.
TEST_F(DesktopFocusTest, PageKeepsLeftRightAndBackspaceFromTheBrowserButNotFromItsFields) {
    HttpScript page;
    page.mContentType = "text/html; charset=utf-8";
    page.mBody = "<html><body style='margin:0;width:4000px;background:#c0ffc0'>"
                 "<input id='field' style='position:fixed;left:150px;top:10px;width:100px'>"
                 "<script>addEventListener('keyup', function (e) {"
                 "  window.external.consoleMsg('[' + scrollX + ':' + document.getElementById('field').value + ']');"
                 "}, true);</script></body></html>";
    mServer.Script("/wide.html", page);
    mHost.complete = false;
    mView->Navigate(String::FromUtf8(mServer.Url("/wide.html")));
    ASSERT_TRUE(PumpUntil([&] { return mHost.complete; }, 30000));
    Pump(300);
    RECT top;
    ASSERT_TRUE(GetWindowRect(mTop, &top));
    // On the page itself: the arrows do not scroll it.
    ClickAt(top.left + 300 + 50, top.top + 200);
    ASSERT_EQ(GetFocus(), mPage);
    mHost.typed = String();
    for (const char* key : {"Right", "Right", "Left", "Right"}) Type(key);
    EXPECT_EQ(Page(), "[0:][0:][0:][0:]");
    // In its field: typing and Backspace edit as usual.
    ClickAt(top.left + 300 + 160, top.top + 15);
    mHost.typed = String();
    for (const char* key : {"a", "b", "BackSpace", "Left"}) Type(key);
    EXPECT_EQ(Page(), "[0:a][0:ab][0:a][0:a]");
    EXPECT_EQ(Render(), "") << "the render area got the page's keys";
}

// A pop-up page owned by the launcher (the login page) gives its owner the
// focus when activated, as the page windows do; a click into its field
// still gives the page the keyboard, as the browser control takes it itself.
LRESULT PopupPageProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_MOUSEACTIVATE) {
        if (HWND owner = GetParent(hwnd)) SetFocus(owner);
        return MA_ACTIVATE;
    }
    return RecordingProc(hwnd, message, wParam, lParam);
}

TEST_F(DesktopFocusTest, ClickIntoAnOwnedPopupPageGivesItTheKeyboard) {
    RegisterClass(u"KavexDesktopPopupPage", 0, &PopupPageProc);
    HWND popup = CreateWindowEx(0, u"KavexDesktopPopupPage", u"login", WS_POPUP, 700, 100, 300, 200, mTop);
    ASSERT_NE(popup, nullptr);
    ShowWindow(popup, SW_SHOW);
    mView->SetPlacement(popup, RECT{0, 0, 300, 200});
    Pump(800);
    SetFocus(mRender);
    Pump(300);
    ClickAt(700 + 100, 100 + 10);
    EXPECT_EQ(GetFocus(), popup);
    Type("q");
    EXPECT_EQ(Page(), "q") << "render area got: " << Render();
}

} // namespace
} // namespace kavex::test
