// The page-to-host bridge and the host message handler: window.external
// from the game page and the login page, element pairs, change server and
// the game's _WM_INVOKE commands with their argument errors.
#include "WebHostFixture.h"

namespace kavex::test {
namespace {

using namespace ui;

// Wraps the given call text in a bare document whose only content is a text/x-kavex-external
// script; the headless view records each call it runs in ExternalCalls, and several such documents
// can be joined into one page, as /bad does.
std::string ExternalPage(const std::string& calls) {
    return "<html><script type=\"text/x-kavex-external\">" + calls + "</script></html>";
}

// Adds nothing to WebHostFixture, so every test below gets a fresh desktop, engine, loopback
// server, log capture and RecordingServices from its SetUp and TearDown.
class BridgeTest : public WebHostFixture {};

TEST_F(BridgeTest, GameNameFromTheGamePageReachesTheImItemButNotFromTheLoginPage) {
    ASSERT_TRUE(CreateMain());
    // The name holds CJK, an emoji written as an escaped surrogate pair and
    // a CJK Extension B character.
    mServer.Serve("/game", ExternalPage("window.external.ismc(); getGsName(\"S1 \xE5\x8C\xBA\\uD83D\\uDE00\xF0\xA0\xAE\xB7\"); "
                                        "consoleMsg('hello')"));
    // A failed call ends its script, as an exception does: one call per script.
    mServer.Serve("/bad", ExternalPage("getGsName()") + ExternalPage("getGsName(42)") + ExternalPage("consoleMsg(null)"));
    mServer.Serve("/login", ExternalPage("getGsName(\"S2\"); getNewMsg()"));

    // The main page id makes this the game page, the one whose getGsName is expected to reach the
    // IM item.
    WebWindow* game = pageManager().showPage(mMain.mHwnd, PageManager::_MAIN_PAGE_ID, UrlText("/game"), nullptr, true);
    ASSERT_NE(game, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return game->mReady; }));
    const auto& calls = View(*game)->ExternalCalls();
    // Three entries, one each for ismc, getGsName and consoleMsg, in script order.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_TRUE(calls[0].ok);
    EXPECT_EQ(calls[0].result.Type(), Variable::_TYPE_BOOL);
    EXPECT_TRUE(calls[0].result.GetBool()) << "ismc answers true";
    ASSERT_EQ(mServices.itemUpdates.size(), 1u);
    EXPECT_EQ(mServices.itemUpdates[0].id, _CMD_IM);
    // The escaped surrogate pair arrives as one four-byte UTF-8 sequence rather than two separate
    // halves, and the raw four-byte Extension B character passes through unchanged.
    EXPECT_EQ(mServices.itemUpdates[0].text, "S1 \xE5\x8C\xBA\xF0\x9F\x98\x80\xF0\xA0\xAE\xB7");
    EXPECT_EQ(mServices.itemUpdates[0].mask, 255u);
    // RecordingServices keeps only messages at or above WM_USER, so this proves consoleMsg
    // forwarded WM_MC_WEBLOG and no other program message went to the loader.
    EXPECT_EQ(mServices.passed, std::vector<UINT>{WM_MC_WEBLOG}) << "console lines go on to the loader";

    // Missing or non-string arguments fail in the page and send nothing.
    ASSERT_TRUE(Load(*game, "/bad"));
    const auto& bad = View(*game)->ExternalCalls();
    // The view's record is not cleared by navigation: the three /game calls stay and the three
    // /bad calls follow, so only the last three entries are checked.
    ASSERT_EQ(bad.size(), 6u);
    for (size_t i = bad.size() - 3; i < bad.size(); ++i) {
        EXPECT_FALSE(bad[i].ok) << bad[i].call.method.ToUtf8();
    }
    // Still the single update from /game: none of the failed getGsName calls produced another.
    EXPECT_EQ(mServices.itemUpdates.size(), 1u);

    // The login page is a pop-up of its own: its calls change nothing.
    FrameWindow* launcher = CreateFrame(0);
    ASSERT_NE(launcher, nullptr);
    // The pop-up login page is added after frame 0 exists; its load is awaited with the fixture's
    // Load, which also checks the location URL.
    WebWindow* login = pageManager().addLoginPage(0, 0, 300, 200, UrlText("/login"), WebWindow::_TYPE_POPUP, true, 0);
    ASSERT_NE(login, nullptr);
    ASSERT_TRUE(Load(*login, "/login"));
    // Both calls, getGsName and getNewMsg, did run in the page, yet the next lines show neither an
    // item update nor blinking resulted.
    EXPECT_EQ(View(*login)->ExternalCalls().size(), 2u);
    EXPECT_EQ(mServices.itemUpdates.size(), 1u);
    EXPECT_FALSE(mServices.blinking);
}

TEST_F(BridgeTest, ImWindowShowsTheNameWithItsSuffixAndForwardsIt) {
    ASSERT_TRUE(CreateMain());
    mServer.Serve("/im", ExternalPage("getGsName('S3'); getNewMsg()"));
    // The IM look is set before toggleImWindow, so the window is created with this size and title
    // suffix.
    webHostSettings().mImLook.mWidth = 200;
    webHostSettings().mImLook.mHeight = 300;
    webHostSettings().mImLook.mTitleSuffix = u" - friends";
    pageManager().toggleImWindow(UrlText("/im"), u"IM", true);
    WebWindow* im = pageManager().imWindow();
    ASSERT_NE(im, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return im->mReady; }));
    // The window title is the name from getGsName followed by mTitleSuffix.
    EXPECT_EQ(GetWindowText(im->mHwnd).ToUtf8(), "S3 - friends");
    ASSERT_EQ(mServices.itemUpdates.size(), 1u);
    EXPECT_EQ(mServices.itemUpdates[0].text, "S3");
    EXPECT_TRUE(mServices.blinking) << "a new message in a hidden IM window blinks the IM item";
}

TEST_F(BridgeTest, ElementPairsFromTheDocumentAndItsFrames) {
    mServer.Serve("/frame", "<html><param name=\"liburl\" value=\"http://cdn/x\"><param value=\"no name\"></html>");
    mServer.Serve("/page", "<html><param name=\" libmd5\t\" value=\" 0123 \"><iframe src=\"/frame\"></iframe>"
                           "<param name=\"size\" value=\"\"></html>");
    ASSERT_TRUE(CreateMain());
    WebWindow* page = pageManager().showPage(mMain.mHwnd, 5, UrlText("/page"), nullptr, true);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return page->mReady; }));
    std::vector<std::pair<String, String>> pairs = collectElementPairs(*page, u"param");
    std::vector<std::pair<std::string, std::string>> got;
    for (auto& [name, value] : pairs) got.emplace_back(name.ToUtf8(), value.ToUtf8());
    std::vector<std::pair<std::string, std::string>> expected{
        {"libmd5", "0123"}, {"size", ""}, {"liburl", "http://cdn/x"}};
    EXPECT_EQ(got, expected);
}

// A plain test with no fixture, because pairElements works on a list of WebElement values alone,
// with no window or engine.
TEST(ElementPairs, PairingRulesAndLimits) {
    // `named` separates an element with no name at all, which is skipped, from one whose name is
    // empty, which still pairs.
    auto element = [](std::u16string name, std::u16string value, bool named = true) {
        return WebElement{String(name), String(value), named};
    };
    // Exactly the 8192-character limit, so any name or extra text pushes a pair past it.
    const std::u16string big(8192, u'v');
    struct Case {
        const char* what;
        std::vector<WebElement> elements;
        std::vector<std::pair<std::u16string, std::u16string>> pairs;
    };
    // The cases bracket the limit: a one-letter name with 8188 characters of value is kept, while
    // a lone 8192-character value is not, and once a pair fails to fit the later ones are dropped
    // too.
    const std::vector<Case> cases = {
        {"unnamed elements are skipped", {element(u"", u"x", false), element(u"a", u"1")}, {{u"a", u"1"}}},
        {"empty values still pair", {element(u"a", u""), element(u"b", u"2")}, {{u"a", u""}, {u"b", u"2"}}},
        {"an empty name pairs too", {element(u"", u"x")}, {{u"", u"x"}}},
        {"spaces and tabs trimmed", {element(u" \ta\t ", u"  1 ")}, {{u"a", u"1"}}},
        {"a line break stays inside its value", {element(u"a", u"1\n2"), element(u"b", u"3")},
         {{u"a", u"1\n2"}, {u"b", u"3"}}},
        {"a value is cut to 8192 and the rest does not fit", {element(u"", big + u"tail"), element(u"b", u"2")}, {}},
        {"what passes 8192 in all is dropped", {element(u"a", std::u16string(8000, u'v')), element(u"b", big)},
         {{u"a", std::u16string(8000, u'v')}}},
        {"pairs up to the limit are kept", {element(u"a", std::u16string(8188, u'v'))},
         {{u"a", std::u16string(8188, u'v')}}},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<String, String>> pairs = pairElements(c.elements);
        ASSERT_EQ(pairs.size(), c.pairs.size()) << c.what;
        for (size_t i = 0; i < pairs.size(); ++i) {
            // Compares the stored text directly with the expected UTF-16 strings, with no UTF-8
            // conversion in between.
            EXPECT_TRUE(pairs[i].first.View() == c.pairs[i].first) << c.what;
            EXPECT_TRUE(pairs[i].second.View() == c.pairs[i].second) << c.what;
        }
    }
}

TEST_F(BridgeTest, ChangeServerAsksOnlyForTheCurrentServer) {
    ASSERT_TRUE(CreateMain());
    mServer.Serve("/s1", "<html>one</html>");
    mServer.Serve("/s2", "<html>two</html>");
    WebHostSettings& settings = webHostSettings();
    // The server list maps each display name to the URL the main page is sent to when that server
    // is chosen.
    settings.mServers = {{u"One", UrlText("/s1")}, {u"Two", UrlText("/s2")}};
    settings.mCurrentServer = u"One";
    settings.mSameServerPrompt = u"Same server again?";
    WebWindow* page = pageManager().showPage(mMain.mHwnd, PageManager::_MAIN_PAGE_ID, UrlText("/s1"), nullptr, true);
    ASSERT_NE(page, nullptr);
    FrameWindow* list = CreateFrame(1);
    ASSERT_NE(list, nullptr);
    // Label 0 of frame 1 shows the current server's name; a successful change later rewrites it.
    ASSERT_TRUE(addLabel(0, 0, 0, 100, 20, u"One", String(), 0, 12, 0, 1));
    ASSERT_TRUE(addComboBox(7, 10, 30, 150, 20, String(), 0, 12, 0, 1));
    HWND combo = comboBoxControl(1, 7);
    ASSERT_NE(combo, nullptr);
    // The combo box is frame 1's control 7, which is what MSG_CS addresses with 1 and 7.
    SendMessage(combo, CB_ADDSTRING, 0, LPARAM(u"One"));
    SendMessage(combo, CB_ADDSTRING, 0, LPARAM(u"Two"));

    // The current server: asked first, and No keeps everything.
    SendMessage(combo, CB_SETCURSEL, 0, 0);
    // Queued before sending, because SendMessage runs the handler at once and the same-server
    // question is asked inside it.
    mDesktop->QueueMessageBoxAnswer(IDNO);
    SendMessage(mMain.mHwnd, MSG_CS, 1, 7);
    ASSERT_EQ(mDesktop->AskedMessageBoxes().size(), 1u);
    EXPECT_EQ(mDesktop->AskedMessageBoxes()[0].text.ToUtf8(), "Same server again?");
    EXPECT_EQ(pageManager().mainPage(), page);
    // A page change shows up as a quit counted by Drain, so zero quits after pumping proves No
    // left the page alone.
    PumpFor(10);
    EXPECT_EQ(mQuits, 0);

    // Another server: no question, a fresh page there, the label follows.
    SendMessage(combo, CB_SETCURSEL, 1, 0);
    SendMessage(mMain.mHwnd, MSG_CS, 1, 7);
    // Still one question in all: choosing another server asks nothing.
    EXPECT_EQ(mDesktop->AskedMessageBoxes().size(), 1u);
    EXPECT_EQ(settings.mCurrentServer.ToUtf8(), "Two");
    EXPECT_EQ(list->mLabels[0].mText.ToUtf8(), "Two");
    WebWindow* fresh = pageManager().mainPage();
    ASSERT_NE(fresh, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return locationUrl(*fresh).ToUtf8() == Url("/s2"); }));
    EXPECT_EQ(mQuits, 1);

    // With the prompt window the same-server question waits for MSG_CONFIRM,
    // whose answer is a refresh.
    FrameWindow* prompt = CreateFrame(3);
    ASSERT_NE(prompt, nullptr);
    SendMessage(mMain.mHwnd, MSG_CS, 1, 7);
    EXPECT_EQ(mDesktop->AskedMessageBoxes().size(), 1u);
    EXPECT_TRUE(IsWindowVisible(prompt->mHwnd));
    EXPECT_EQ(settings.mPendingConfirmation, _PENDING_REFRESH);
    // The confirmation from frame 3 turns the pending refresh into a _CMD_REFRESH menu command
    // sent through the services.
    SendMessage(mMain.mHwnd, MSG_CONFIRM, 3, 0);
    EXPECT_EQ(mServices.menuCommands, std::vector<uint32_t>{_CMD_REFRESH});

    // Selections outside the server list and unknown frames do nothing.
    SendMessage(combo, CB_ADDSTRING, 0, LPARAM(u"Three"));
    // Index 2 holds Three, which is not in mServers, and frame 6 has no combo box, so the server
    // stays Two.
    SendMessage(combo, CB_SETCURSEL, 2, 0);
    SendMessage(mMain.mHwnd, MSG_CS, 1, 7);
    SendMessage(mMain.mHwnd, MSG_CS, 6, 7);
    EXPECT_EQ(settings.mCurrentServer.ToUtf8(), "Two");
}

// Sends _WM_INVOKE as the game does; returns the result Variable.
Variable Invoke(HWND main, const char16_t* command, std::vector<Variable> arguments, bool withList = true) {
    // The list and its result live on the stack only for the SendMessage call, which returns after
    // the handler has written mResult.
    InvokeArguments list;
    // An empty array still counts as an argument list, unlike withList false, which sends a null
    // LPARAM.
    list.mArguments.MakeArray(Variable::_TYPE_NONE, 0);
    for (Variable& argument : arguments) *list.mArguments.AppendElement() = argument;
    SendMessage(main, _WM_INVOKE, WPARAM(command), withList ? LPARAM(&list) : 0);
    return list.mResult;
}

TEST_F(BridgeTest, InvokeCommandArgumentErrorsAnswerFalse) {
    ASSERT_TRUE(CreateMain());
    struct Case {
        const char16_t* command;
        std::vector<Variable> arguments;
        const char* log;
    };
    const std::vector<Case> cases = {
        {u"button", {Variable(String(u"close"))}, "[MC] Button param count error 1"},
        {u"openvideo", {Variable(1), Variable(2), Variable(3), Variable(4), Variable(String(u"t"))},
         "[MC] Openvideo / QQpay param count error 5"},
        {u"qqpay", {}, "[MC] Openvideo / QQpay param count error 0"},
        {u"qqpay2", {}, "[MC] QQpay2 param count error 0"},
        {u"launch", {}, "[MC] launch param count error 0"},
        {u"launch", {Variable(String(u"a\" \"--b"))}, "launch target refused"},
    };
    for (const Case& c : cases) {
        Variable result = Invoke(mMain.mHwnd, c.command, c.arguments);
        EXPECT_EQ(result.Type(), Variable::_TYPE_BOOL) << c.log;
        EXPECT_FALSE(result.GetBool()) << c.log;
        // Each case must log its own line exactly once; the messages differ by command name or
        // count, so the matches cannot overlap.
        EXPECT_EQ(mLog.Matching(c.log).size(), 1u) << c.log;
    }
    // None of the refused calls opened a video window or reached QqPay.
    EXPECT_EQ(pageManager().videoWindow(), nullptr);
    EXPECT_TRUE(mServices.payments.empty());
}

TEST_F(BridgeTest, InvokeCommands) {
    ASSERT_TRUE(CreateMain());
    mServer.Serve("/video", "<html>video</html>");
    mServer.Serve("/again", "<html>again</html>");
    mServer.Serve("/exit", "<html>exit</html>");
    WebHostSettings& settings = webHostSettings();
    WebWindow* page = pageManager().showPage(mMain.mHwnd, PageManager::_MAIN_PAGE_ID, String(), nullptr, true);
    ASSERT_NE(page, nullptr);

    Invoke(mMain.mHwnd, u"logindone", {});
    EXPECT_TRUE(settings.mLoginDone);

    // maxwin is expected to clear loading mode as well as maximize the main window.
    mMain.mLoadingMode = true;
    Invoke(mMain.mHwnd, u"maxwin", {});
    EXPECT_FALSE(mMain.mLoadingMode);
    EXPECT_TRUE(IsZoomed(mMain.mHwnd));

    Invoke(mMain.mHwnd, u"button", {Variable(String(u"close")), Variable(String(u"hide"))});
    Invoke(mMain.mHwnd, u"button", {Variable(String(u"close")), Variable(String(u"show"))});
    Invoke(mMain.mHwnd, u"button", {Variable(String(u"other")), Variable(String(u"hide"))});
    // Three calls but two updates: the button named other is ignored, hide sends mask 0 with no
    // text, and show sends mask 255.
    ASSERT_EQ(mServices.itemUpdates.size(), 2u);
    EXPECT_EQ(mServices.itemUpdates[0].id, _CMD_CLOSE);
    EXPECT_FALSE(mServices.itemUpdates[0].hasText);
    EXPECT_EQ(mServices.itemUpdates[0].mask, 0u);
    EXPECT_EQ(mServices.itemUpdates[1].mask, 255u);
    Invoke(mMain.mHwnd, u"button", {Variable(String(u"close")), Variable(String(u"reg"))});
    EXPECT_TRUE(settings.mCloseRegistered);
    Invoke(mMain.mHwnd, u"button", {Variable(String(u"close")), Variable(String(u"unreg"))});
    EXPECT_FALSE(settings.mCloseRegistered);

    // Numbers of any kind become int32, truncated toward zero.
    Variable video = Invoke(mMain.mHwnd, u"openvideo",
                            {Variable(20.9), Variable(int32_t(70)), Variable(String(u"x")), Variable(150),
                             Variable(String(u"Clip")), Variable(UrlText("/video")), Variable(true)});
    EXPECT_TRUE(video.GetBool());
    // Traced: 20.9 becomes 20, 70 stays 70, the string x becomes 0 and 150 stays 150, followed by
    // the title Clip.
    EXPECT_EQ(mLog.Matching("[MC] Openvideo / QQpay: 20,70,0,150,Clip,").size(), 1u);
    ASSERT_NE(pageManager().videoWindow(), nullptr);

    Variable pay = Invoke(mMain.mHwnd, u"qqpay2", {Variable(String(u"order=1"))});
    // The result is whatever QqPay returned; RecordingServices always answers true.
    EXPECT_TRUE(pay.GetBool());
    EXPECT_EQ(mServices.payments, std::vector<std::string>{"order=1"});

    Invoke(mMain.mHwnd, u"unknown", {});
    // An unknown command goes to PassToLoader as _WM_INVOKE, which RecordingServices records
    // because it lies at or above WM_USER.
    EXPECT_EQ(mServices.passed, std::vector<UINT>{_WM_INVOKE});

    // "refresh" without an argument list, or with an empty one, changes nothing.
    Invoke(mMain.mHwnd, u"refresh", {}, false);
    Invoke(mMain.mHwnd, u"refresh", {});
    PumpFor(10);
    EXPECT_EQ(mQuits, 0);
    // With a URL argument the main page navigates there, and the one quit that follows is counted.
    Invoke(mMain.mHwnd, u"refresh", {Variable(UrlText("/again"))});
    ASSERT_TRUE(PumpUntil([&] { return locationUrl(*page).ToUtf8() == Url("/again"); }));
    EXPECT_EQ(mQuits, 1);

    // The kick function (empty unless set) logs off to the exit URL.
    settings.mExitUrl = UrlText("/exit");
    // A null command is the kick call, which sends the page to mExitUrl and logs the logoff once.
    Invoke(mMain.mHwnd, nullptr, {});
    ASSERT_TRUE(PumpUntil([&] { return locationUrl(*page).ToUtf8() == Url("/exit"); }));
    EXPECT_EQ(mQuits, 2);
    EXPECT_EQ(mLog.Matching("[MC] Logoff to").size(), 1u);
}

} // namespace
} // namespace kavex::test
