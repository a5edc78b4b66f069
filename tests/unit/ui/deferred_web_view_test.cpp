// A deferred view keeps what is asked of it until it gets its engine view,
// hands all of it over in order, and then speaks for that view: events and
// `window.external` calls arrive as the deferred view's own.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ui/DeferredWebView.h"

namespace kavex::test {
namespace {

using namespace ui;

// The text of the page name calls below: CJK, an emoji and a CJK Extension B character.
const char* const _NAME = "S1 \xE5\x8C\xBA\xF0\x9F\x98\x80\xF0\xA0\xAE\xB7";

// The three named flags get slots 0 to 2; every other flag, _SITE_CONTEXT_MENU among them, shares
// slot 3.
int FlagIndex(WebSiteFlag flag) {
    return flag == _SITE_SCROLL_BARS ? 0 : flag == _SITE_PLUGINS ? 1 : flag == _SITE_SCRIPT_DIALOGS ? 2 : 3;
}

// An engine's view that writes down every call it gets.
class RecordingView : public IWebView {
public:
    // The log is only pointed to, so it must outlive this view, which the deferred view owns once
    // realized.
    explicit RecordingView(std::vector<std::string>* log) : mLog(log) {}
    // Any such entry shows the deferred view destroyed its engine view without first detaching
    // both listener and host.
    ~RecordingView() override {
        // A view must be let go by whoever speaks for it before it goes.
        if (mListener != nullptr || mHost != nullptr) mLog->push_back("destroyed while attached");
    }

    void SetListener(IWebViewListener* listener) override {
        mListener = listener;
        mLog->push_back(listener != nullptr ? "listener" : "listener none");
    }
    void SetHost(IWebHost* host) override {
        mHost = host;
        mLog->push_back(host != nullptr ? "host" : "host none");
    }
    // Navigates at once and returns done; LocationUrl then gives the URL, unlike the deferred view
    // before it is realized.
    int32_t Navigate(const String& url) override {
        mLog->push_back("navigate " + url.ToUtf8());
        mLocation = url;
        return _NAVIGATE_DONE;
    }
    String LocationUrl() const override { return mLocation; }
    // Always interactive, so a test can tell an answer from here from the deferred view's own
    // uninitialized answer.
    WebReadyState ReadyState() const override { return _READYSTATE_INTERACTIVE; }
    void Reload() override { mLog->push_back("reload"); }
    void Stop() override { mLog->push_back("stop"); }
    void ShowErrorDocument(const std::string& html, const String& failedUrl) override {
        mLog->push_back("error " + html + " " + failedUrl.ToUtf8());
    }
    void SetBackgroundColor(uint32_t rgb) override { mLog->push_back("background " + std::to_string(rgb)); }
    void SetSiteFlag(WebSiteFlag flag, bool on) override {
        // The flag value is written as a character, which is how _SITE_SCROLL_BARS shows up as
        // "flag s off" in the expected log.
        mLog->push_back(std::string("flag ") + char(flag) + (on ? " on" : " off"));
        mFlags[FlagIndex(flag)] = on;
    }
    bool SiteFlag(WebSiteFlag flag) const override { return mFlags[FlagIndex(flag)]; }
    // Ignores the name and appends one element, so a size of 1 after a call proves the call got
    // here.
    bool ReadElements(const String&, std::vector<WebElement>* out) override {
        out->push_back(WebElement{u"liburl", u"http://cdn/x", true});
        return true;
    }
    void SetPlacement(HWND host, const RECT& area) override {
        mHostWindow = host;
        mArea = area;
        mLog->push_back("place " + std::to_string(area.left) + "," + std::to_string(area.top) + "," +
                        std::to_string(area.right) + "," + std::to_string(area.bottom));
    }
    HWND HostWindow() const override { return mHostWindow; }
    RECT Placement() const override { return mArea; }
    void SetVisible(bool visible) override {
        mVisible = visible;
        mLog->push_back(visible ? "show" : "hide");
    }
    bool IsVisible() const override { return mVisible; }

    // What the engine does on its own: an event, a call of the page's.
    bool Fire(WebEventKind kind, const std::string& url) {
        WebEvent event;
        event.kind = kind;
        event.url = String::FromUtf8(url);
        return mListener != nullptr && mListener->OnWebEvent(this, event);
    }
    // Returns false when no host is set; otherwise it returns the host's answer and fills result.
    bool Call(const std::string& method, const std::string& argument, Variable* result) {
        WebExternalCall call;
        call.method = String::FromUtf8(method);
        call.arguments.push_back(Variable(String::FromUtf8(argument)));
        return mHost != nullptr && mHost->Invoke(this, call, result);
    }
    std::vector<String> HostMethods() const { return mHost != nullptr ? mHost->Methods() : std::vector<String>(); }

private:
    std::vector<std::string>* mLog;
    IWebViewListener* mListener = nullptr;
    IWebHost* mHost = nullptr;
    String mLocation;
    HWND mHostWindow = nullptr;
    RECT mArea{};
    bool mVisible = false;
    // Every flag starts on, so only flags turned off show in the reads before realizing.
    bool mFlags[4] = {true, true, true, true};
};

// The program's side: the listener and the host, noting which view spoke.
class Program : public IWebViewListener, public IWebHost {
public:
    bool OnWebEvent(IWebView* view, const WebEvent& event) override {
        events.push_back({view, event.kind, event.url.ToUtf8()});
        // True only for a navigation start whose URL contains "cancel", which lets a test see the
        // listener's answer travel back through the deferred view.
        return event.kind == _WEB_NAVIGATION_STARTS && event.url.ToUtf8().find("cancel") != std::string::npos;
    }
    std::vector<String> Methods() const override { return {u"getGsName", u"ismc"}; }
    bool Invoke(IWebView* view, const WebExternalCall& call, Variable* result) override {
        // Keeps the method and its first argument; a call without arguments would throw from
        // at(0).
        calls.push_back({view, call.method.ToUtf8() + " " + call.arguments.at(0).GetText().ToUtf8()});
        *result = Variable(true);
        return true;
    }

    struct Event {
        IWebView* view;
        WebEventKind kind;
        std::string url;
    };
    struct Call {
        IWebView* view;
        std::string text;
    };
    std::vector<Event> events;
    std::vector<Call> calls;
};

// Two distinct handle values, so the test can tell which one the view reports.
const HWND _HOST = reinterpret_cast<HWND>(uintptr_t(0x51));
const HWND _OTHER_HOST = reinterpret_cast<HWND>(uintptr_t(0x52));

TEST(DeferredWebView, KeepsWhatIsAskedAndHandsItOverInOrder) {
    Program program;
    // The engine view's calls are written down until the deferred view is gone.
    std::vector<std::string> log;
    // The placement given here is replaced below; only the later one is handed over.
    DeferredWebView view(_HOST, RECT{0, 0, 10, 10});
    view.SetListener(&program);
    view.SetHost(&program);
    view.SetSiteFlag(_SITE_SCROLL_BARS, false);
    // Turned off and back on: the expected log has no context-menu entry, so this flag is never
    // handed over.
    view.SetSiteFlag(_SITE_CONTEXT_MENU, false);
    view.SetSiteFlag(_SITE_CONTEXT_MENU, true);
    // std::to_string prints decimal, so 0x806142 shows in the log as 8413506.
    view.SetBackgroundColor(0x806142);
    view.SetPlacement(_OTHER_HOST, RECT{446, 284, 1126, 654});
    view.SetVisible(true);
    // Reported as done even though nothing loads until an engine view arrives.
    EXPECT_EQ(view.Navigate(String::FromUtf8(std::string("http://127.0.0.1/login?name=") + _NAME)), _NAVIGATE_DONE);

    // Meanwhile it reads as a view that has loaded nothing.
    EXPECT_FALSE(view.IsRealized());
    EXPECT_TRUE(view.LocationUrl().IsEmpty());
    EXPECT_EQ(view.ReadyState(), _READYSTATE_UNINITIALIZED);
    std::vector<WebElement> elements{WebElement{u"stale", u"", true}};
    // Before realizing, the read fails and empties the stale list instead of leaving it.
    EXPECT_FALSE(view.ReadElements(u"param", &elements));
    EXPECT_TRUE(elements.empty());
    // Settings already asked for are answered from what the view kept: the flag, the host window
    // and visibility.
    EXPECT_FALSE(view.SiteFlag(_SITE_SCROLL_BARS));
    EXPECT_EQ(view.HostWindow(), _OTHER_HOST);
    EXPECT_TRUE(view.IsVisible());

    auto engine = std::make_unique<RecordingView>(&log);
    RecordingView* engineView = engine.get();
    // Hands over, in order: listener, host, changed flags, background, placement, visibility, and
    // the navigation last, so the page loads with everything set.
    view.Realize(std::move(engine));
    const std::vector<std::string> expected{
        "listener", "host", "flag s off", "background 8413506", "place 446,284,1126,654", "show",
        std::string("navigate http://127.0.0.1/login?name=") + _NAME};
    EXPECT_EQ(log, expected);
    // The deferred view owns the engine view now; Engine gives only a plain pointer to it.
    EXPECT_EQ(view.Engine(), engineView);

    // From now on the engine's view answers and takes every call.
    EXPECT_EQ(view.LocationUrl().ToUtf8(), std::string("http://127.0.0.1/login?name=") + _NAME);
    EXPECT_EQ(view.ReadyState(), _READYSTATE_INTERACTIVE);
    // The list was emptied above, so the one element comes from the engine view.
    ASSERT_TRUE(view.ReadElements(u"param", &elements));
    EXPECT_EQ(elements.size(), 1u);
    log.clear();
    view.Stop();
    view.Reload();
    view.SetVisible(false);
    EXPECT_EQ(log, (std::vector<std::string>{"stop", "reload", "hide"}));
    EXPECT_FALSE(view.IsVisible());

    // The engine view's events and the page's calls arrive as this view's own.
    EXPECT_TRUE(engineView->Fire(_WEB_NAVIGATION_STARTS, "http://127.0.0.1/cancel"));
    EXPECT_FALSE(engineView->Fire(_WEB_DOCUMENT_COMPLETE, "http://127.0.0.1/login"));
    ASSERT_EQ(program.events.size(), 2u);
    // Both events carry the deferred view, not engineView.
    EXPECT_EQ(program.events[0].view, &view);
    EXPECT_EQ(program.events[1].view, &view);
    EXPECT_EQ(program.events[1].kind, _WEB_DOCUMENT_COMPLETE);
    Variable result;
    ASSERT_TRUE(engineView->Call("getGsName", _NAME, &result));
    ASSERT_EQ(program.calls.size(), 1u);
    EXPECT_EQ(program.calls[0].view, &view);
    EXPECT_EQ(program.calls[0].text, std::string("getGsName ") + _NAME);
    // The engine view asks the deferred view for the host's methods and gets the program's list.
    EXPECT_EQ(engineView->HostMethods(), (std::vector<String>{u"getGsName", u"ismc"}));

    // Letting go of the program reaches the engine's view.
    view.SetListener(nullptr);
    EXPECT_FALSE(engineView->Fire(_WEB_DOCUMENT_COMPLETE, "http://127.0.0.1/login"));
    EXPECT_EQ(program.events.size(), 2u);
}

// What becomes of the load asked for before the engine's view exists.
TEST(DeferredWebView, TheLastLoadAskedForIsTheOneMade) {
    struct Case {
        const char* what;
        void (*ask)(DeferredWebView&);
        // The engine view's calls after the first two log entries.
        std::vector<std::string> made;
        std::string location;
        WebReadyState state;
    };
    const Case cases[] = {
        {"a stop drops the navigation",
         [](DeferredWebView& v) {
             // A stop before realizing drops the waiting navigation, so nothing is loaded.
             v.Navigate(u"http://127.0.0.1/a");
             v.Stop();
         },
         {},
         "",
         _READYSTATE_UNINITIALIZED},
        {"a second navigation replaces the first",
         [](DeferredWebView& v) {
             v.Navigate(u"http://127.0.0.1/a");
             v.Navigate(u"http://127.0.0.1/b");
         },
         {"navigate http://127.0.0.1/b"},
         "",
         _READYSTATE_UNINITIALIZED},
        {"an error document shows at once at its address",
         [](DeferredWebView& v) {
             // The error document replaces the navigation and takes effect before realizing: its
             // URL becomes the location and the state becomes complete.
             v.Navigate(u"http://127.0.0.1/a");
             v.ShowErrorDocument("<p>\xE6\x97\xA0\xE6\xB3\x95</p>", u"http://127.0.0.1/a");
         },
         {"error <p>\xE6\x97\xA0\xE6\xB3\x95</p> http://127.0.0.1/a"},
         "http://127.0.0.1/a",
         _READYSTATE_COMPLETE},
        {"a reload of the error document loads its address",
         [](DeferredWebView& v) {
             // Reloading the error document becomes a navigation to its address; the location then
             // reads empty again, as for any waiting navigation.
             v.ShowErrorDocument("<p>x</p>", u"http://127.0.0.1/a");
             v.Reload();
         },
         {"navigate http://127.0.0.1/a"},
         "",
         _READYSTATE_UNINITIALIZED},
        {"a stop keeps the error document",
         [](DeferredWebView& v) {
             v.ShowErrorDocument("<p>x</p>", u"http://127.0.0.1/a");
             v.Stop();
         },
         {"error <p>x</p> http://127.0.0.1/a"},
         "http://127.0.0.1/a",
         _READYSTATE_COMPLETE},
        {"a reload with nothing asked loads nothing",
         [](DeferredWebView& v) { v.Reload(); },
         {},
         "",
         _READYSTATE_UNINITIALIZED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> log;
        DeferredWebView view(_HOST, RECT{0, 0, 10, 10});
        c.ask(view);
        EXPECT_EQ(view.LocationUrl().ToUtf8(), c.location);
        EXPECT_EQ(view.ReadyState(), c.state);
        view.Realize(std::make_unique<RecordingView>(&log));
        // No listener or host was set, so the first calls are the place and visibility.
        ASSERT_GE(log.size(), 2u);
        // Skips the place and visibility entries and compares what was loaded.
        EXPECT_EQ(std::vector<std::string>(log.begin() + 2, log.end()), c.made);
    }
}

TEST(DeferredWebView, WithoutAnEngineViewItLoadsNothingAndGoesQuietly) {
    Program program;
    {
        std::vector<std::string> log;
        DeferredWebView view(_HOST, RECT{0, 0, 10, 10});
        view.SetListener(&program);
        view.Navigate(u"http://127.0.0.1/a");
        // A null engine view still counts as realized, but loading fails with _NAVIGATE_NO_VIEW,
        // and the location stays empty.
        view.Realize(nullptr);
        EXPECT_TRUE(view.IsRealized());
        EXPECT_EQ(view.Engine(), nullptr);
        EXPECT_EQ(view.Navigate(u"http://127.0.0.1/b"), _NAVIGATE_NO_VIEW);
        EXPECT_TRUE(view.LocationUrl().IsEmpty());
        // Only the first hand-over counts.
        view.Realize(std::make_unique<RecordingView>(&log));
        EXPECT_EQ(view.Engine(), nullptr);
        EXPECT_TRUE(log.empty());
    }
    // A realized view lets go of its engine view before that goes.
    std::vector<std::string> log;
    // Watches the token from Alive(), which expires when the view is destroyed.
    std::weak_ptr<bool> alive;
    {
        DeferredWebView view(_HOST, RECT{0, 0, 10, 10});
        alive = view.Alive();
        view.SetListener(&program);
        view.SetHost(&program);
        view.Realize(std::make_unique<RecordingView>(&log));
        EXPECT_FALSE(alive.expired());
    }
    EXPECT_TRUE(alive.expired());
    ASSERT_GE(log.size(), 2u);
    // The last two calls detach listener and host, so no "destroyed while attached" entry follows
    // them.
    EXPECT_EQ(std::vector<std::string>(log.end() - 2, log.end()), (std::vector<std::string>{"listener none", "host none"}));
    // No event was fired in this test, so the program never heard from either view.
    EXPECT_TRUE(program.events.empty());
}

} // namespace
} // namespace kavex::test
