// The headless web engine against a scripted loopback site: event order with
// frames, navigation errors, element pairs, window.external calls, cookies,
// and pages that never finish.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/ScriptedHttpServer.h"
#include "transfer/CookieSource.h"
#include "ui/headless/HeadlessWebEngine.h"
#include "ui/headless/HeadlessWebView.h"

namespace kavex::ui {
namespace {

using test::HttpScript;
using test::ScriptedHttpServer;
using Clock = std::chrono::steady_clock;

// Short names keep the expected event lists readable; a value outside the five listed kinds falls
// out of the switch and gives "?".
std::string KindName(WebEventKind kind) {
    switch (kind) {
    case _WEB_NAVIGATION_STARTS: return "starts";
    case _WEB_NAVIGATION_COMMITTED: return "committed";
    case _WEB_DOCUMENT_COMPLETE: return "complete";
    case _WEB_NAVIGATION_ERROR: return "error";
    case _WEB_SCRIPTS_START: return "scripts";
    }
    return "?";
}

// Records every event as "kind top|frame url [status]" and the thread it came on.
class RecordingListener : public IWebViewListener {
public:
    // Records every event and calls the optional hook. It returns true only for a start event
    // whose URL equals cancelUrl, which the engine takes as cancelling that navigation.
    bool OnWebEvent(IWebView* view, const WebEvent& event) override {
        std::string line = KindName(event.kind) + (event.frame ? " frame " : " top ") + event.url.ToUtf8();
        // Only error lines carry the status, so lines for events that succeed hold just the kind
        // and the URL.
        if (event.kind == _WEB_NAVIGATION_ERROR) {
            line += " " + std::to_string(event.status);
        }
        lines.push_back(line);
        threads.push_back(std::this_thread::get_id());
        if (onEvent) {
            onEvent(view, event);
        }
        return event.kind == _WEB_NAVIGATION_STARTS && cancelUrl == event.url.ToUtf8();
    }
    // Prefix test over all recorded lines, used as the stop condition of pump loops.
    bool Has(const std::string& prefix) const {
        for (const std::string& line : lines) {
            if (line.compare(0, prefix.size(), prefix) == 0) {
                return true;
            }
        }
        return false;
    }
    std::vector<std::string> lines;
    std::vector<std::thread::id> threads;
    std::string cancelUrl;
    // Lets a test act from inside an event, such as navigating or destroying views while the
    // engine is dispatching.
    std::function<void(IWebView*, const WebEvent&)> onEvent;
};

// The host object the program gives its pages, with the failure rules of a
// real one: name and text calls need their first argument.
class RecordingHost : public IWebHost {
public:
    // Only these four names are offered to pages; a call to any other name is recorded by the
    // engine but never reaches Invoke.
    std::vector<String> Methods() const override {
        return {u"getNewMsg", u"getGsName", u"consoleMsg", u"ismc"};
    }
    // Records every call that reaches it. ismc answers true, getGsName and consoleMsg fail without
    // arguments, and every other call succeeds with no result set.
    bool Invoke(IWebView*, const WebExternalCall& call, Variable* result) override {
        calls.push_back(call);
        if (call.method == u"ismc") {
            result->SetBool(true);
            return true;
        }
        if ((call.method == u"getGsName" || call.method == u"consoleMsg") && call.arguments.empty()) {
            return false;
        }
        return true;
    }
    std::vector<WebExternalCall> calls;
};

class HeadlessWebEngineTest : public ::testing::Test {
protected:
    // Each test gets a fresh 800 by 600 view with no parent window, already wired to the recording
    // listener and host.
    void SetUp() override {
        ASSERT_TRUE(mServer.IsRunning());
        mView = mEngine.CreateView(nullptr, RECT{0, 0, 800, 600});
        ASSERT_NE(mView, nullptr);
        mView->SetListener(&mListener);
        mView->SetHost(&mHost);
    }
    // Drops the view while the engine, listener and host it refers to are still alive.
    void TearDown() override { mView.reset(); }

    HeadlessWebView* Headless() { return static_cast<HeadlessWebView*>(mView.get()); }

    // Pumps the engine as the message pump would, until `done` or the
    // watchdog's time is up; false on the watchdog.
    bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
        Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!done()) {
            if (Clock::now() > end) {
                return false;
            }
            // Sleeps only when nothing was dispatched, so a burst of events is drained without
            // delay.
            if (mEngine.DispatchPending() == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        return true;
    }
    // Always runs until the timeout, since its condition never becomes true; the false result is
    // ignored.
    void PumpFor(int milliseconds) { PumpUntil([] { return false; }, milliseconds); }
    bool LoadAndWait(const std::string& url) {
        mView->Navigate(String::FromUtf8(url));
        // Waits for either ending of a top navigation, so a failing load returns here instead of
        // running into the watchdog.
        return PumpUntil([&] { return mListener.Has("complete top") || mListener.Has("error top"); });
    }

    ScriptedHttpServer mServer;
    HeadlessWebEngine mEngine;
    RecordingListener mListener;
    RecordingHost mHost;
    std::unique_ptr<IWebView> mView;
};

TEST_F(HeadlessWebEngineTest, EventsOfAPageWithTwoFramesComeInTheRealOrderOnThePumpThread) {
    // The second frame uses a relative src in single quotes, resolved against /page to /f2.
    mServer.Serve("/page", "<html><body><iframe src=\"/f1\"></iframe><frame src='f2'></body></html>");
    mServer.Serve("/f1", "<p>one</p>");
    mServer.Serve("/f2", "<p>two</p>");
    std::atomic<int> wakes{0};
    // Counts how often the engine asks to be pumped; the test only requires that it asks at least
    // once.
    mEngine.SetWakeFunction([&] { ++wakes; });

    const std::string page = mServer.Url("/page");
    mView->Navigate(String::FromUtf8(page));
    // Navigate only queues work; every event arrives later through DispatchPending.
    EXPECT_TRUE(mListener.lines.empty()) << "events must not come from inside Navigate";
    EXPECT_EQ(mView->ReadyState(), _READYSTATE_LOADING);
    ASSERT_TRUE(PumpUntil([&] { return mListener.Has("complete top"); }));

    // Each frame goes from start to complete before the next frame starts, and the top document
    // completes last.
    std::vector<std::string> expected = {
        "starts top " + page,
        "committed top " + page,
        "scripts top " + page,
        "starts frame " + mServer.Url("/f1"),
        "committed frame " + mServer.Url("/f1"),
        "scripts frame " + mServer.Url("/f1"),
        "complete frame " + mServer.Url("/f1"),
        "starts frame " + mServer.Url("/f2"),
        "committed frame " + mServer.Url("/f2"),
        "scripts frame " + mServer.Url("/f2"),
        "complete frame " + mServer.Url("/f2"),
        "complete top " + page,
    };
    EXPECT_EQ(mListener.lines, expected);
    // Events must be delivered on the thread calling DispatchPending, which here is the test
    // thread.
    for (std::thread::id id : mListener.threads) {
        EXPECT_EQ(id, std::this_thread::get_id());
    }
    EXPECT_GT(wakes.load(), 0);
    EXPECT_TRUE(mView->IsDocumentComplete());
    EXPECT_EQ(mView->LocationUrl().ToUtf8(), page);
}

TEST_F(HeadlessWebEngineTest, FramesBeyondTheFifthAreNotLoaded) {
    std::string html;
    // Seven iframes, each holding one param, so the element count also shows how many frames
    // loaded.
    for (int i = 1; i <= 7; ++i) {
        std::string path = "/f" + std::to_string(i);
        mServer.Serve(path, "<param name=\"n" + std::to_string(i) + "\" value=\"v\">");
        html += "<iframe src=\"" + path + "\"></iframe>";
    }
    mServer.Serve("/page", html);
    ASSERT_TRUE(LoadAndWait(mServer.Url("/page")));
    // Frames beyond the fifth are never requested: /f5 is requested once and /f6 not at all.
    EXPECT_EQ(mServer.RequestCount("/f5"), 1u);
    EXPECT_EQ(mServer.RequestCount("/f6"), 0u);
    std::vector<WebElement> elements;
    ASSERT_TRUE(mView->ReadElements(u"param", &elements));
    // ReadElements also collects from loaded frames, one param from each of the five.
    EXPECT_EQ(elements.size(), 5u);
}

TEST_F(HeadlessWebEngineTest, FailedNavigationsReportStartsThenErrorWithTheirStatus) {
    int refusedPort = 0;
    {
        ScriptedHttpServer gone;
        refusedPort = gone.Port();
    }
    HttpScript notFound;
    notFound.mStatus = 404;
    notFound.mBody = "missing";
    mServer.Script("/missing", notFound);
    // Redirects to file: and javascript: URLs must be refused rather than followed.
    mServer.Redirect("/to-file", "file:///etc/passwd");
    mServer.Redirect("/to-script", "javascript:alert(1)");
    mServer.Serve("/forced", "<p>never fetched</p>");
    // FailNavigation makes this URL fail with 500 without contacting the server, as the zero
    // request count at the end confirms.
    mEngine.FailNavigation(String::FromUtf8(mServer.Url("/forced")), 500);

    struct Case {
        std::string url;
        int32_t status;
    };
    const std::vector<Case> cases = {
        {mServer.Url("/missing"), 404},
        {"http://127.0.0.1:" + std::to_string(refusedPort) + "/", _WEB_STATUS_CONNECT_FAILED},
        {mServer.Url("/to-file"), _WEB_STATUS_REDIRECT_REFUSED},
        {mServer.Url("/to-script"), _WEB_STATUS_REDIRECT_REFUSED},
        {"file:///etc/passwd", _WEB_STATUS_UNSUPPORTED_SCHEME},
        {"not a url", _WEB_STATUS_UNSUPPORTED_SCHEME},
        {mServer.Url("/forced"), 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        mListener.lines.clear();
        ASSERT_TRUE(LoadAndWait(c.url));
        // Every failure gives exactly a start event and an error event, with no committed, scripts
        // or complete events.
        std::vector<std::string> expected = {"starts top " + c.url, "error top " + c.url + " " + std::to_string(c.status)};
        EXPECT_EQ(mListener.lines, expected);
        // Even after an error the document counts as complete and can be read, yielding no
        // elements.
        EXPECT_TRUE(mView->IsDocumentComplete());
        std::vector<WebElement> elements;
        EXPECT_TRUE(mView->ReadElements(u"p", &elements));
        EXPECT_TRUE(elements.empty());
    }
    EXPECT_EQ(mServer.RequestCount("/forced"), 0u);
}

TEST_F(HeadlessWebEngineTest, AFailedFrameDoesNotStopItsPage) {
    HttpScript notFound;
    notFound.mStatus = 404;
    notFound.mBody = "gone";
    mServer.Script("/bad", notFound);
    mServer.Serve("/good", "<param name=\"g\" value=\"1\">");
    mServer.Serve("/page", "<iframe src=\"/bad\"></iframe><iframe src=\"/good\"></iframe>");
    ASSERT_TRUE(LoadAndWait(mServer.Url("/page")));
    // The 404 frame reports only start and error, then the second frame loads normally and the top
    // still completes.
    std::vector<std::string> expected = {
        "starts top " + mServer.Url("/page"),   "committed top " + mServer.Url("/page"),
        "scripts top " + mServer.Url("/page"),  "starts frame " + mServer.Url("/bad"),
        "error frame " + mServer.Url("/bad") + " 404",
        "starts frame " + mServer.Url("/good"), "committed frame " + mServer.Url("/good"),
        "scripts frame " + mServer.Url("/good"), "complete frame " + mServer.Url("/good"),
        "complete top " + mServer.Url("/page"),
    };
    EXPECT_EQ(mListener.lines, expected);
}

TEST_F(HeadlessWebEngineTest, CancellingAtStartSkipsTheFetch) {
    mServer.Serve("/page", "<iframe src=\"/skip\"></iframe><iframe src=\"/keep\"></iframe>");
    mServer.Serve("/skip", "x");
    mServer.Serve("/keep", "y");
    // Returning true from the start event of /skip cancels that frame before any request is made.
    mListener.cancelUrl = mServer.Url("/skip");
    ASSERT_TRUE(LoadAndWait(mServer.Url("/page")));
    EXPECT_EQ(mServer.RequestCount("/skip"), 0u);
    EXPECT_EQ(mServer.RequestCount("/keep"), 1u);
    EXPECT_EQ(mListener.lines.back(), "complete top " + mServer.Url("/page"));

    // A cancelled top navigation leaves the page that was there.
    mListener.lines.clear();
    mListener.cancelUrl = mServer.Url("/keep");
    mView->Navigate(String::FromUtf8(mServer.Url("/keep")));
    ASSERT_TRUE(PumpUntil([&] { return !mListener.lines.empty(); }));
    // Pumping for another 100 ms shows that no further events follow the cancelled start.
    PumpFor(100);
    EXPECT_EQ(mListener.lines, std::vector<std::string>{"starts top " + mServer.Url("/keep")});
    EXPECT_EQ(mView->LocationUrl().ToUtf8(), mServer.Url("/page"));
    EXPECT_TRUE(mView->IsDocumentComplete());
}

TEST_F(HeadlessWebEngineTest, AboutBlankLoadsWithoutNetworkAndANewNavigationReplacesAPendingOne) {
    mServer.Serve("/first", "first");
    // There is no pumping between the two calls, so the about:blank navigation replaces the
    // pending one before /first is fetched.
    mView->Navigate(String::FromUtf8(mServer.Url("/first")));
    mView->Navigate(u"about:blank");
    ASSERT_TRUE(PumpUntil([&] { return mListener.Has("complete top"); }));
    std::vector<std::string> expected = {"starts top about:blank", "committed top about:blank",
                                         "scripts top about:blank", "complete top about:blank"};
    EXPECT_EQ(mListener.lines, expected);
    EXPECT_EQ(mServer.RequestCount("/first"), 0u);
}

TEST_F(HeadlessWebEngineTest, ElementPairsComeFromTheDocumentAndItsFrames) {
    std::vector<WebElement> elements;
    // Before any navigation there is no document, so ReadElements returns false rather than an
    // empty list.
    EXPECT_FALSE(mView->ReadElements(u"param", &elements)) << "no document yet";
    // The markup covers the parser's edge cases: a commented-out param, uppercase tag and
    // attribute names, an entity in a value, an unquoted value, a param without a name, one
    // without a value, a param inside script text, another tag with the same attributes, and a
    // value left open at the end of the document.
    mServer.Serve("/game",
                  "<!-- <param name=\"commented\" value=\"out\"> -->\n"
                  "<PARAM NAME=\"libmd5\" VALUE=\"abc&amp;def\">\n"
                  "<param name=size value=1024x768>\n"
                  "<param value=\"nameless\">\n"
                  "<param name=\"empty\">\n"
                  "<script>var s = '<param name=\"inscript\" value=\"x\">';</script>\n"
                  "<iframe src=\"/inner\"></iframe>\n"
                  "<input name=\"other\" value=\"tag\">\n"
                  "<param name=\"broken\" value=\"unterminated");
    // The frame's param uses single quotes and a numeric character reference in its value.
    mServer.Serve("/inner", "<param name='liburl' value='http://cdn/&#x4E2D;'>");
    ASSERT_TRUE(LoadAndWait(mServer.Url("/game")));

    // The tag name is matched regardless of case: "Param" finds both param and PARAM.
    ASSERT_TRUE(mView->ReadElements(u"Param", &elements));
    struct Expect {
        std::u16string name;
        std::u16string value;
        bool nameIsText;
    };
    // The commented, scripted and input entries are absent. A nameless param gives an empty name
    // with nameIsText false, and the frame's param comes after all of the document's own, even
    // those that follow the iframe in the markup.
    const std::vector<Expect> expected = {
        {u"libmd5", u"abc&def", true}, {u"size", u"1024x768", true},          {u"", u"nameless", false},
        {u"empty", u"", true},         {u"broken", u"unterminated", true}, {u"liburl", u"http://cdn/\u4E2D", true},
    };
    ASSERT_EQ(elements.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(elements[i].name.View(), expected[i].name);
        EXPECT_EQ(elements[i].value.View(), expected[i].value);
        EXPECT_EQ(elements[i].nameIsText, expected[i].nameIsText);
    }
}

TEST_F(HeadlessWebEngineTest, ExternalCallsReachTheHostFromPageAndFrames) {
    // Four external scripts on the page and one in the frame: calls by bare name and through
    // window.external, a failing call that ends its script, non-string arguments followed by an
    // unknown name, and an unterminated call that produces no record.
    mServer.Serve("/page",
                  "<script type=\"text/x-kavex-external\">\n"
                  "  getGsName(\"S1 Dragon\"); consoleMsg('hello \\u4E2D')\n"
                  "  window.external.ismc() // asks whether it runs inside the client\n"
                  "</script>\n"
                  "<script type=\"text/x-kavex-external\">consoleMsg(); consoleMsg('never')</script>\n"
                  "<script type=\"text/x-kavex-external\">consoleMsg(42, true, null); noSuchMethod(1)</script>\n"
                  "<script type=\"text/x-kavex-external\">consoleMsg('syntax error'</script>\n"
                  "<iframe src=\"/frame\"></iframe>");
    mServer.Serve("/frame", "<script type='text/x-kavex-external'>getNewMsg()</script>");
    ASSERT_TRUE(LoadAndWait(mServer.Url("/page")));

    const std::vector<ExternalCallRecord>& records = Headless()->ExternalCalls();
    // Seven records: three from the first script, one from the second because its failure skips
    // consoleMsg('never'), two from the third, none from the syntax error, and one from the frame.
    ASSERT_EQ(records.size(), 7u);
    EXPECT_EQ(records[0].call.method, u"getGsName");
    ASSERT_EQ(records[0].call.arguments.size(), 1u);
    EXPECT_EQ(records[0].call.arguments[0].GetText(), u"S1 Dragon");
    EXPECT_EQ(records[1].call.arguments[0].GetText(), u"hello \u4E2D");
    EXPECT_EQ(records[2].call.method, u"ismc");
    EXPECT_TRUE(records[2].ok);
    EXPECT_EQ(records[2].result.TypeCode(), Variable::_TYPE_BOOL);
    EXPECT_TRUE(records[2].result.GetBool());
    // The missing argument fails the call and ends its script, as an exception would.
    EXPECT_EQ(records[3].call.method, u"consoleMsg");
    EXPECT_TRUE(records[3].call.arguments.empty());
    EXPECT_FALSE(records[3].ok);
    // Non-string arguments reach the host as they are.
    ASSERT_EQ(records[4].call.arguments.size(), 3u);
    EXPECT_EQ(records[4].call.arguments[0].TypeCode(), Variable::_TYPE_INT32);
    EXPECT_EQ(records[4].call.arguments[0].GetInt32(), 42);
    EXPECT_EQ(records[4].call.arguments[1].TypeCode(), Variable::_TYPE_BOOL);
    EXPECT_TRUE(records[4].call.arguments[2].IsNone());
    EXPECT_TRUE(records[4].ok);
    // Unknown names never reach the host.
    EXPECT_EQ(records[5].call.method, u"noSuchMethod");
    EXPECT_FALSE(records[5].ok);
    EXPECT_EQ(records[6].call.method, u"getNewMsg");
    // Calls from a frame carry the frame flag and the frame's own URL as documentUrl.
    EXPECT_TRUE(records[6].call.frame);
    EXPECT_EQ(records[6].call.documentUrl.ToUtf8(), mServer.Url("/frame"));

    // The host saw one call fewer than the engine recorded: the unknown noSuchMethod.
    ASSERT_EQ(mHost.calls.size(), 6u);
    EXPECT_FALSE(mHost.calls[0].frame);
}

TEST_F(HeadlessWebEngineTest, WithoutAHostEveryExternalCallFails) {
    // With no host attached, even ismc, which the host would answer, is recorded as failed.
    mView->SetHost(nullptr);
    mServer.Serve("/page", "<script type=\"text/x-kavex-external\">ismc()</script>");
    ASSERT_TRUE(LoadAndWait(mServer.Url("/page")));
    ASSERT_EQ(Headless()->ExternalCalls().size(), 1u);
    EXPECT_FALSE(Headless()->ExternalCalls()[0].ok);
}

TEST_F(HeadlessWebEngineTest, CookiesSetByTheServerGoBackAndCanBeReadForAUrl) {
    HttpScript login;
    login.mBody = "<p>logged in</p>";
    login.mHeaders = {{"Set-Cookie", "sid=abc123; Path=/; HttpOnly"},
                      {"Set-Cookie", "area=north; Path=/zone"},
                      {"Set-Cookie", "foreign=1; Domain=example.com; Path=/"},
                      {"Set-Cookie", "gone=1; Path=/; Max-Age=0"}};
    mServer.Script("/login", login);
    HttpScript hop;
    hop.mStatus = 302;
    hop.mLocation = "/login";
    hop.mBody = "moved";
    // A cookie set on the 302 answer must be stored even though its body is discarded, and sent on
    // the request that follows the redirect.
    hop.mHeaders = {{"Set-Cookie", "hop=yes; Path=/"}};
    mServer.Script("/start", hop);
    mServer.Serve("/game", "<p>game</p>");
    mServer.Serve("/zone/map", "<p>map</p>");

    ASSERT_TRUE(LoadAndWait(mServer.Url("/start")));
    // After the redirect the view's location is the target, /login.
    EXPECT_EQ(mView->LocationUrl().ToUtf8(), mServer.Url("/login"));
    ASSERT_EQ(mServer.RequestCount("/login"), 1u);
    EXPECT_EQ(mServer.Requests("/login")[0].Header("Cookie"), "hop=yes");

    mListener.lines.clear();
    ASSERT_TRUE(LoadAndWait(mServer.Url("/game")));
    // area is not sent to /game because its path is /zone; sid is sent despite HttpOnly, which
    // does not keep a cookie out of requests.
    EXPECT_EQ(mServer.Requests("/game")[0].Header("Cookie"), "hop=yes; sid=abc123");
    mListener.lines.clear();
    ASSERT_TRUE(LoadAndWait(mServer.Url("/zone/map")));
    // Under /zone all three stored cookies apply.
    EXPECT_EQ(mServer.Requests("/zone/map")[0].Header("Cookie"), "area=north; hop=yes; sid=abc123");

    EXPECT_EQ(mEngine.CookiesFor(u"http://127.0.0.1").ToUtf8(), "hop=yes; sid=abc123");
    EXPECT_TRUE(mEngine.CookiesFor(u"http://localhost").IsEmpty());

    // Installed as the program's cookie source, the engine answers the
    // server information request's cookie reading.
    ICookieSource* previous = SetCookieSource(&mEngine);
    // /serverinfo lies outside /zone, so area is again excluded.
    String viaSource = CookiesForUrl(String::FromUtf8(mServer.Url("/serverinfo?x=1")));
    SetCookieSource(previous);
    EXPECT_EQ(viaSource.ToUtf8(), "hop=yes; sid=abc123");
}

TEST_F(HeadlessWebEngineTest, AStalledPageNeverBlocksThePumpAndCanBeStopped) {
    HttpScript stall;
    stall.mStall = true;
    // mStallMs = -1 stalls without end, so the page can only end by Stop or a timeout.
    stall.mStallMs = -1;
    mServer.Script("/stall", stall);

    mView->Navigate(String::FromUtf8(mServer.Url("/stall")));
    Clock::time_point end = Clock::now() + std::chrono::milliseconds(400);
    std::chrono::milliseconds longest{0};
    while (Clock::now() < end) {
        Clock::time_point before = Clock::now();
        // The longest single DispatchPending call must stay under 100 ms even though the page
        // never answers.
        mEngine.DispatchPending();
        longest = std::max(longest, std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - before));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_LT(longest.count(), 100);
    EXPECT_EQ(mListener.lines, std::vector<std::string>{"starts top " + mServer.Url("/stall")});
    EXPECT_FALSE(mView->IsDocumentComplete());

    // Stop resets the view to uninitialized at once; the engine's fetch then winds down while the
    // engine is pumped.
    mView->Stop();
    EXPECT_EQ(mView->ReadyState(), _READYSTATE_UNINITIALIZED);
    ASSERT_TRUE(PumpUntil([&] { return mEngine.RunningFetches() == 0; }));
    EXPECT_EQ(mListener.lines.size(), 1u) << "a stopped navigation reports nothing more";
}

TEST_F(HeadlessWebEngineTest, AStalledPageFailsWithATimeout) {
    HttpScript stall;
    stall.mStall = true;
    stall.mStallMs = -1;
    mServer.Script("/stall", stall);
    // A 300 ms timeout turns the endless stall into an error with _WEB_STATUS_TIMEOUT.
    mEngine.SetTimeout(300);
    ASSERT_TRUE(LoadAndWait(mServer.Url("/stall")));
    EXPECT_EQ(mListener.lines.back(), "error top " + mServer.Url("/stall") + " " + std::to_string(_WEB_STATUS_TIMEOUT));
}

TEST_F(HeadlessWebEngineTest, ListenersMayNavigateAndDestroyOtherViewsFromEvents) {
    mServer.Serve("/one", "<p>1</p>");
    mServer.Serve("/two", "<p>2</p>");
    // A second view with no listener; its load of /one is still pending when it is destroyed from
    // inside an event of the first view.
    std::unique_ptr<IWebView> other = mEngine.CreateView(nullptr, RECT{});
    other->Navigate(String::FromUtf8(mServer.Url("/one")));
    bool navigated = false;
    // On the first scripts event the hook destroys the other view and starts a new top navigation
    // on the view being dispatched; the flag keeps the second load's scripts event from doing it
    // again.
    mListener.onEvent = [&](IWebView* view, const WebEvent& event) {
        if (event.kind == _WEB_SCRIPTS_START && !navigated) {
            navigated = true;
            other.reset();
            view->Navigate(String::FromUtf8(mServer.Url("/two")));
        }
    };
    mView->Navigate(String::FromUtf8(mServer.Url("/one")));
    ASSERT_TRUE(PumpUntil([&] { return mListener.Has("complete top"); }));
    // The /one load is replaced after its scripts event and never reports complete; /two then
    // delivers all four events.
    std::vector<std::string> expected = {"starts top " + mServer.Url("/one"), "committed top " + mServer.Url("/one"),
                                         "scripts top " + mServer.Url("/one"), "starts top " + mServer.Url("/two"),
                                         "committed top " + mServer.Url("/two"), "scripts top " + mServer.Url("/two"),
                                         "complete top " + mServer.Url("/two")};
    EXPECT_EQ(mListener.lines, expected);
    EXPECT_EQ(other, nullptr);
}

} // namespace
} // namespace kavex::ui
