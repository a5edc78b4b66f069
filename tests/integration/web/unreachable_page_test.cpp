// A site that cannot be reached: the login page shows the program's own
// page in its place, with a retry button, tries again by itself after
// growing pauses, and loads the site once it answers again.
#include "WebHostFixture.h"
#include "launcher/web/UnreachablePage.h"

namespace kavex::test {
namespace {

using namespace ui;

class UnreachablePageTest : public WebHostFixture {
protected:
    void SetUp() override {
        WebHostFixture::SetUp();
        setUnreachableRetryPauses(150, 500);
    }
    void TearDown() override {
        setUnreachableRetryPauses(3000, 60000);
        WebHostFixture::TearDown();
    }
    // The retry button of the page shown now, or none.
    std::vector<WebElement> Buttons(WebWindow& page) {
        std::vector<WebElement> buttons;
        View(page)->ReadElements(u"button", &buttons);
        return buttons;
    }
    std::vector<uint32_t> Pauses() {
        std::vector<uint32_t> pauses;
        for (const std::string& line : mLog.Matching("retry in ")) {
            const size_t at = line.rfind("retry in ") + 9;
            pauses.push_back(uint32_t(std::stoul(line.substr(at))));
        }
        return pauses;
    }
};

TEST_F(UnreachablePageTest, ShowsItsOwnPageRetriesWithGrowingPausesAndLoadsOnceTheSiteAnswers) {
    // The site breaks off every answer four times, then serves the page.
    HttpScript broken;
    broken.mBody = std::string(4096, 'x');
    broken.mContentType = "text/html";
    broken.mCloseAfter = 0;
    broken.mTimes = 4;
    HttpScript page;
    page.mBody = "<html><body><form><input name=\"user\" value=\"\"></form></body></html>";
    page.mContentType = "text/html";
    mServer.Script("/frame/login", {broken, page});
    // An address the page must show as text, not as markup.
    const std::string address = Url("/frame/login?from=<b>\"x\"&n=青龙");

    FrameWindow* launcher = CreateFrame(0);
    ASSERT_NE(launcher, nullptr);
    ShowWindow(launcher->mHwnd, SW_SHOW);
    WebWindow* login = pageManager().addLoginPage(10, 10, 300, 200, String::FromUtf8(address),
                                                  WebWindow::_TYPE_POPUP, true, 0);
    ASSERT_NE(login, nullptr);
    navigate(*login, String::FromUtf8(address));

    // The first failure: the page says so in its place, shown, with a retry
    // button for the same address, and the location stays that address.
    ASSERT_TRUE(PumpUntil([&] { return !Buttons(*login).empty(); })) << mLog.All();
    EXPECT_TRUE(IsWindowVisible(login->mHwnd));
    std::vector<WebElement> buttons = Buttons(*login);
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(buttons[0].name.ToUtf8(), "retry");
    EXPECT_EQ(buttons[0].value.ToUtf8(), address);
    EXPECT_EQ(locationUrl(*login).ToUtf8(), address);

    // Then it loads the site by itself once the site answers again.
    ASSERT_TRUE(PumpUntil(
        [&] { return login->mReady && Buttons(*login).empty() && mServer.RequestCount("/frame/login") == 5; }, 10000))
        << mLog.All();
    std::vector<WebElement> inputs;
    View(*login)->ReadElements(u"input", &inputs);
    ASSERT_EQ(inputs.size(), 1u);
    EXPECT_EQ(inputs[0].name.ToUtf8(), "user");
    // Each failure waited longer than the one before, up to the limit.
    EXPECT_EQ(Pauses(), (std::vector<uint32_t>{150, 300, 500, 500})) << mLog.All();

    // Loaded, the page forgets the failures: nothing more is tried, and the
    // next failure starts again with the shortest pause.
    PumpFor(700);
    EXPECT_EQ(mServer.RequestCount("/frame/login"), 5u);
    mServer.Script("/frame/login", broken);
    navigate(*login, String::FromUtf8(address));
    ASSERT_TRUE(PumpUntil([&] { return Pauses().size() == 5; })) << mLog.All();
    EXPECT_EQ(Pauses().back(), 150u);
}

TEST_F(UnreachablePageTest, ANewAddressEndsTheRetriesAndAnAnsweringServerIsNoFailure) {
    HttpScript refused;
    refused.mCloseAfter = 0;
    refused.mBody = "xxxx";
    mServer.Script("/down", refused);
    // A server that answers with an error status was reached: its own page stands.
    HttpScript missing;
    missing.mStatus = 404;
    missing.mBody = "<html><body>not here</body></html>";
    missing.mContentType = "text/html";
    mServer.Script("/missing", missing);
    mServer.Serve("/up", "<html><body>up</body></html>");

    ASSERT_TRUE(CreateMain());
    WebWindow* page = pageManager().showPage(mMain.mHwnd, 7, UrlText("/down"), nullptr, true);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return !Buttons(*page).empty(); }));
    ASSERT_TRUE(Load(*page, "/up"));
    PumpFor(600);
    EXPECT_EQ(mServer.RequestCount("/down"), 1u) << "the retry of the old address was dropped";

    navigate(*page, UrlText("/missing"));
    ASSERT_TRUE(PumpUntil([&] { return mServer.RequestCount("/missing") == 1; }));
    PumpFor(400);
    EXPECT_TRUE(Buttons(*page).empty());
    EXPECT_EQ(mServer.RequestCount("/missing"), 1u);
}

// The page is the program's text with the address put in safely.
TEST(UnreachablePageText, TheAddressIsTextAndThePauseIsShown) {
    const std::string html = unreachablePageHtml(u"http://h/a?x=<script>&y=\"z\"{{seconds}}", 12);
    EXPECT_EQ(html.find("<script>&y"), std::string::npos);
    EXPECT_NE(html.find("http://h/a?x=&lt;script&gt;&amp;y=&quot;z&quot;{{seconds}}"), std::string::npos);
    EXPECT_NE(html.find("12"), std::string::npos);
    EXPECT_NE(html.find("name=\"retry\""), std::string::npos);
}

} // namespace
} // namespace kavex::test
