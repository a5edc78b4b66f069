// The page manager on a loopback site: the login navigation rule through
// the operator's frame pages to a quiet game URL, renavigation to the same
// URL, a quiet URL inside a frame URL, exit confirmation, the IM window and
// the video window.
#include "WebHostFixture.h"

namespace kavex::test {
namespace {

using namespace ui;

class PageManagerTest : public WebHostFixture {
protected:
    void SetUp() override {
        WebHostFixture::SetUp();
        mServer.Serve("/login", "<html><body>login</body></html>");
        mServer.Serve("/servers", "<html><body>servers</body></html>");
        mServer.Serve("/game", "<html><param name=\"libmd5\" value=\"abc\"></html>");
        mServer.Serve("/gamelogin", "<html><body>frame page under a quiet word</body></html>");
        mServer.Serve("/exit", "<html><body>bye</body></html>");
        mServer.Serve("/im", "<html><body>im</body></html>");
        mServer.Serve("/video", "<html><body>video</body></html>");
    }
    WebWindow* AddLogin() {
        // The launcher window stays hidden: while it is shown, activating it
        // places the attached page, which activates that page in turn.
        if (CreateFrame(0) == nullptr) return nullptr;
        return pageManager().addLoginPage(10, 20, 300, 200, UrlText("/login"), WebWindow::_TYPE_POPUP, false, 0);
    }
};

TEST_F(PageManagerTest, LoginWalksThroughFramePagesToTheGameUrl) {
    WebHostSettings& settings = webHostSettings();
    settings.mFrameUrls = {UrlText("/login"), UrlText("/servers")};
    settings.mQuietUrls = {String(), u"/game?"};
    WebWindow* page = AddLogin();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(pageManager().mainPage(), page);
    EXPECT_EQ(mServices.startPageUrl, Url("/login"));
    EXPECT_EQ(mServices.Mode(), _MODE_FRAME_PAGES);
    EXPECT_FALSE(IsWindowVisible(page->mHwnd)) << "a new page starts hidden";

    // Frame pages are shown once loaded and never end the stage.
    ASSERT_TRUE(Load(*page, "/login"));
    EXPECT_TRUE(IsWindowVisible(page->mHwnd));
    ASSERT_TRUE(Load(*page, "/servers"));
    EXPECT_TRUE(IsWindowVisible(page->mHwnd));
    EXPECT_EQ(mQuits, 0);

    // The game URL is quiet: the page stays hidden and the stage ends.
    ASSERT_TRUE(Load(*page, "/game?w=1024&h=768"));
    EXPECT_EQ(mQuits, 1);
    EXPECT_TRUE(settings.mGameUrlFound);
    EXPECT_EQ(pageManager().gamePage(), page);
    EXPECT_FALSE(IsWindowVisible(page->mHwnd));
    EXPECT_EQ(mServices.GameStage(), _GAME_STAGE_URL_FOUND);
    ASSERT_EQ(mServices.loadingSizeUrls.size(), 1u);
    EXPECT_EQ(mServices.loadingSizeUrls[0], Url("/game?w=1024&h=768"));
    EXPECT_EQ(mLog.Matching("[MC] Found game url").size(), 1u);

    // The stage's clean-up clears the mark; the same URL again (a reload)
    // must not be taken for the game URL a second time.
    settings.mGameUrlFound = false;
    mServices.SetGameStage(_GAME_STAGE_NONE);
    page->mReady = true;
    reload(*page);
    ASSERT_TRUE(PumpUntil([&] { return page->mReady; }));
    EXPECT_EQ(mQuits, 1);
    EXPECT_FALSE(settings.mGameUrlFound);
    EXPECT_EQ(mServices.GameStage(), _GAME_STAGE_NONE);
    EXPECT_EQ(mLog.Matching("[MC] Found game url").size(), 1u);
}

// The engine's dispatch runs from the message pump alone while a page loads,
// and stops once nothing is in flight: an idle program's pump then has no
// timer to wake it.
TEST_F(PageManagerTest, PagesLoadFromThePumpAloneAndTheIdlePumpSleeps) {
    WebWindow* page = AddLogin();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(navigate(*page, UrlText("/servers")), _NAVIGATE_OK);
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!(page->mReady && locationUrl(*page).ToUtf8() == Url("/servers")) &&
           std::chrono::steady_clock::now() < end) {
        ui::WaitMessage(50);
        Drain();
    }
    ASSERT_TRUE(page->mReady) << "the page never loaded through the pump";
    Drain();
    // Nothing is due: a wait runs its whole time and finds nothing.
    EXPECT_FALSE(ui::WaitMessage(150));
    EXPECT_FALSE(ui::WaitMessage(150));
}

TEST_F(PageManagerTest, QuietWordInsideAFrameUrlNeverEndsTheLogin) {
    WebHostSettings& settings = webHostSettings();
    settings.mFrameUrls = {UrlText("/gamelogin")};
    settings.mQuietUrls = {u"game"};
    WebWindow* page = AddLogin();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(Load(*page, "/gamelogin"));
    PumpFor(50);
    EXPECT_FALSE(IsWindowVisible(page->mHwnd)) << "quiet pages are never shown";
    EXPECT_EQ(mQuits, 0);
    EXPECT_FALSE(settings.mGameUrlFound);
    EXPECT_EQ(pageManager().gamePage(), nullptr);
}

TEST_F(PageManagerTest, FailedAndEndlessPagesOnlyLog) {
    HttpScript stall;
    stall.mStall = true;
    mServer.Script("/stall", stall);
    WebWindow* page = AddLogin();
    ASSERT_NE(page, nullptr);
    static_cast<HeadlessWebEngine*>(webEngine())->FailNavigation(UrlText("/broken"), 404);
    EXPECT_EQ(navigate(*page, UrlText("/broken")), _NAVIGATE_OK);
    ASSERT_TRUE(PumpUntil([&] { return !mLog.Matching("visit error").empty(); }));
    EXPECT_FALSE(page->mReady);
    EXPECT_FALSE(IsWindowVisible(page->mHwnd));

    navigate(*page, UrlText("/stall"));
    PumpFor(100);
    EXPECT_FALSE(page->mReady);
    EXPECT_FALSE(isDocumentComplete(*page));
    EXPECT_EQ(mQuits, 0);
}

TEST_F(PageManagerTest, ExitConfirmation) {
    ASSERT_TRUE(CreateMain());
    WebWindow* page = pageManager().showPage(mMain.mHwnd, PageManager::_MAIN_PAGE_ID, UrlText("/login"), nullptr, true);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return page->mReady; }));
    webHostSettings().mExitPrompt = u"Leave the game?";

    // With an exit URL nothing is asked: the main page goes there.
    EXPECT_TRUE(pageManager().confirmExit(mMain.mHwnd, UrlText("/exit")));
    ASSERT_TRUE(PumpUntil([&] { return locationUrl(*page).ToUtf8() == Url("/exit"); }));
    EXPECT_TRUE(mDesktop->AskedMessageBoxes().empty());

    // Without the prompt window a system box asks; No keeps the program.
    mDesktop->QueueMessageBoxAnswer(IDNO);
    EXPECT_FALSE(pageManager().confirmExit(mMain.mHwnd, String()));
    ASSERT_EQ(mDesktop->AskedMessageBoxes().size(), 1u);
    EXPECT_EQ(mDesktop->AskedMessageBoxes()[0].text.ToUtf8(), "Leave the game?");
    EXPECT_EQ(mServices.RunState(), _RUN_RUNNING);

    // With the prompt window the answer comes later, through MSG_CONFIRM.
    FrameWindow* prompt = CreateFrame(3);
    ASSERT_NE(prompt, nullptr);
    EXPECT_FALSE(pageManager().confirmExit(mMain.mHwnd, String()));
    EXPECT_EQ(mDesktop->AskedMessageBoxes().size(), 1u);
    EXPECT_TRUE(IsWindowVisible(prompt->mHwnd));
    EXPECT_EQ(webHostSettings().mPendingConfirmation, _PENDING_EXIT);
    EXPECT_EQ(mServices.RunState(), _RUN_RUNNING);
    SendMessage(mMain.mHwnd, MSG_CONFIRM, 3, 0);
    EXPECT_FALSE(IsWindowVisible(prompt->mHwnd));
    EXPECT_EQ(mServices.RunState(), _RUN_LEAVE_AFTER_STAGE);
    EXPECT_EQ(webHostSettings().mPendingConfirmation, _PENDING_NONE);
    PumpFor(10);
    EXPECT_EQ(mQuits, 1);
    // Once confirmed, closing never asks again.
    EXPECT_TRUE(pageManager().confirmExit(mMain.mHwnd, String()));
}

TEST_F(PageManagerTest, ImWindowLoadsHiddenAndTheNextToggleShowsIt) {
    ASSERT_TRUE(CreateMain());
    webHostSettings().mImLook.mWidth = 300;
    webHostSettings().mImLook.mHeight = 400;
    pageManager().toggleImWindow(UrlText("/im"), u"Friends", true);
    WebWindow* im = pageManager().imWindow();
    ASSERT_NE(im, nullptr);
    EXPECT_EQ(GetWindowText(im->mHwnd).ToUtf8(), "Friends");
    ASSERT_TRUE(PumpUntil([&] { return im->mReady; }));
    EXPECT_FALSE(IsWindowVisible(im->mHwnd)) << "the IM page loads in the background";

    pageManager().toggleImWindow(String(), String(), false);
    EXPECT_TRUE(IsWindowVisible(im->mHwnd));
    pageManager().toggleImWindow(String(), String(), false);
    EXPECT_FALSE(IsWindowVisible(im->mHwnd));

    // Closing hides the IM window and clears the blinking in the main window.
    pageManager().toggleImWindow(String(), String(), false);
    mServices.blinking = true;
    SendMessage(im->mHwnd, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(im->mHwnd));
    EXPECT_FALSE(IsWindowVisible(im->mHwnd));
    EXPECT_FALSE(mServices.blinking);
}

// Without the title band's IM item to hang from, the IM window opens near
// the top right corner of the primary monitor, wherever that monitor lies.
TEST_F(PageManagerTest, ImWindowWithoutItsItemOpensAtThePrimaryMonitorsCorner) {
    mDesktop->SetMonitors({{RECT{1920, 0, 3200, 1024}, RECT{1920, 0, 3200, 984}},
                           {RECT{0, 0, 1920, 1080}, RECT{0, 0, 1920, 1040}}});
    ASSERT_TRUE(CreateMain());
    webHostSettings().mImLook.mWidth = 300;
    webHostSettings().mImLook.mHeight = 400;
    pageManager().toggleImWindow(UrlText("/im"), u"IM", true);
    WebWindow* im = pageManager().imWindow();
    ASSERT_NE(im, nullptr);
    RECT rect;
    ASSERT_TRUE(GetWindowRect(im->mHwnd, &rect));
    EXPECT_EQ(rect.left, 3200 - 300 - 30);
    EXPECT_EQ(rect.top, 60);
}

TEST_F(PageManagerTest, VideoWindowStaysInsideTheMainWindow) {
    ASSERT_TRUE(CreateMain(100, 100, 800, 600));
    RECT main;
    GetWindowRect(mMain.mHwnd, &main);
    ASSERT_TRUE(pageManager().openVideoWindow(50, 80, 200, 150, u"Video", UrlText("/video"), false));
    WebWindow* video = pageManager().videoWindow();
    ASSERT_NE(video, nullptr);
    EXPECT_TRUE(IsWindowVisible(video->mHwnd));
    EXPECT_TRUE(video->mTopmost);
    RECT rect;
    GetWindowRect(video->mHwnd, &rect);
    EXPECT_EQ(rect.left, main.left + 50);
    EXPECT_EQ(rect.top, main.top + 80);

    // Dragged past the right and top edges it stops at them (50 pixels
    // below the top), then follows the main window with that offset.
    SetWindowPos(video->mHwnd, nullptr, main.right + 100, main.top - 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    GetWindowRect(video->mHwnd, &rect);
    EXPECT_EQ(rect.left, main.right - 200);
    EXPECT_EQ(rect.top, main.top + 50);
    MoveWindow(mMain.mHwnd, 300, 200, main.Width(), main.Height(), true);
    RECT moved, follow;
    GetWindowRect(mMain.mHwnd, &moved);
    GetWindowRect(video->mHwnd, &follow);
    EXPECT_EQ(follow.left - moved.left, rect.left - main.left);
    EXPECT_EQ(follow.top - moved.top, rect.top - main.top);

    // Deactivating the main window takes topmost away, activating gives it back.
    SendMessage(mMain.mHwnd, WM_ACTIVATE, WA_INACTIVE, 0);
    EXPECT_FALSE(video->mTopmost);
    SendMessage(mMain.mHwnd, WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_TRUE(video->mTopmost);

    // A second open shows the existing window; an empty URL opens nothing.
    EXPECT_TRUE(pageManager().openVideoWindow(0, 0, 10, 10, u"Other", UrlText("/video"), false));
    EXPECT_EQ(pageManager().videoWindow(), video);
    EXPECT_FALSE(pageManager().openVideoWindow(0, 0, 10, 10, u"Other", String(), false));
}

TEST_F(PageManagerTest, SwitchLocationWithRestartMakesAFreshMainPage) {
    ASSERT_TRUE(CreateMain());
    webHostSettings().mFrameUrls = {UrlText("/servers")};
    WebWindow* page = pageManager().showPage(mMain.mHwnd, PageManager::_MAIN_PAGE_ID, UrlText("/login"), nullptr, true);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return page->mReady; }));
    pageManager().setGamePage(page);

    pageManager().switchLocation(UrlText("/servers"), true);
    WebWindow* fresh = pageManager().mainPage();
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(locationUrl(*fresh).IsEmpty()) << "a fresh browser, not the old one";
    EXPECT_EQ(pageManager().gamePage(), nullptr);
    EXPECT_EQ(GetParent(fresh->mHwnd), mMain.mHwnd);
    EXPECT_EQ(mServices.Mode(), _MODE_FRAME_PAGES);
    ASSERT_TRUE(PumpUntil([&] { return locationUrl(*fresh).ToUtf8() == Url("/servers"); }));
    EXPECT_EQ(pageManager().pages().size(), 1u);
}

// Every page, the floating ones included, shows the skin's colour until it
// paints, never white: the colour set now, or given to pages made before.
TEST_F(PageManagerTest, PagesShowTheSkinColourBeforeTheyPaint) {
    pageManager().takeSkinColour(0xFF806142);
    ASSERT_TRUE(CreateMain());
    WebWindow* page = pageManager().showPage(mMain.mHwnd, 5, String(), nullptr, true);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(View(*page)->BackgroundColor(), 0x806142u);
    pageManager().toggleImWindow(UrlText("/im"), u"IM", false);
    ASSERT_NE(pageManager().imWindow(), nullptr);
    EXPECT_EQ(View(*pageManager().imWindow())->BackgroundColor(), 0x806142u);
    setPageBackground(*page, 0x11223344);
    EXPECT_EQ(View(*page)->BackgroundColor(), 0x223344u);

    // A skin colour set later reaches the pages already made; white, the
    // frame's own default, gives the dark default instead of a white flash.
    pageManager().takeSkinColour(0x123456);
    EXPECT_EQ(View(*page)->BackgroundColor(), 0x123456u);
    pageManager().takeSkinColour(0xFFFFFF);
    EXPECT_EQ(View(*page)->BackgroundColor(), _DEFAULT_PAGE_BACKGROUND);
}

} // namespace
} // namespace kavex::test
