// Pages added while start-up defers their views: no engine is made until the
// pump turns after realizeWebViewsSoon, and then every page still there gets
// its engine view, loads what it was sent to and talks to the program as it
// would have from the start.
#include "WebHostFixture.h"
#include "ui/DeferredWebView.h"

namespace kavex::test {
namespace {

using namespace ui;

int gEnginesMade = 0;

std::unique_ptr<IWebEngine> CountingEngine() {
    ++gEnginesMade;
    return MakeHeadlessEngine();
}

class DeferredViewsTest : public WebHostFixture {
protected:
    void SetUp() override {
        WebHostFixture::SetUp();
        gEnginesMade = 0;
        setWebEngineFactory(&CountingEngine);
    }

    static DeferredWebView* Deferred(const WebWindow& page) {
        return page.mSite ? dynamic_cast<DeferredWebView*>(page.mSite->View()) : nullptr;
    }
};

TEST_F(DeferredViewsTest, PagesGetTheirEngineViewsOnThePumpsNextTurn) {
    ASSERT_TRUE(CreateMain());
    // The page's name holds CJK, an emoji (an escaped surrogate pair) and a
    // CJK Extension B character.
    mServer.Serve("/game", "<html><script type=\"text/x-kavex-external\">window.external.ismc(); "
                           "getGsName(\"S1 \xE5\x8C\xBA\\uD83D\\uDE00\xF0\xA0\xAE\xB7\")</script></html>");
    mServer.Serve("/im", "<html><body>im</body></html>");

    deferWebViews();
    WebWindow* game = pageManager().showPage(mMain.mHwnd, PageManager::_MAIN_PAGE_ID, UrlText("/game"), nullptr, true);
    ASSERT_NE(game, nullptr);
    setSiteFlag(*game, _SITE_SCROLL_BARS, false);
    // A page that goes before the engine comes gets no view and is no trouble.
    WebWindow* gone = pageManager().showPage(mMain.mHwnd, 7, UrlText("/im"), nullptr, true);
    ASSERT_NE(gone, nullptr);
    pageManager().removePage(gone->mHwnd);

    DeferredWebView* view = Deferred(*game);
    ASSERT_NE(view, nullptr) << "a page added while deferring got an engine view at once";
    EXPECT_FALSE(view->IsRealized());
    EXPECT_EQ(gEnginesMade, 0);
    EXPECT_TRUE(locationUrl(*game).IsEmpty());
    EXPECT_FALSE(isDocumentComplete(*game));

    // Asked for soon: nothing happens before the pump turns.
    realizeWebViewsSoon();
    EXPECT_EQ(gEnginesMade, 0);
    ASSERT_TRUE(PumpUntil([&] { return game->mReady && locationUrl(*game).ToUtf8() == Url("/game"); }));
    EXPECT_EQ(gEnginesMade, 1);
    ASSERT_TRUE(view->IsRealized());
    auto* engineView = static_cast<HeadlessWebView*>(view->Engine());
    ASSERT_NE(engineView, nullptr);
    EXPECT_FALSE(engineView->SiteFlag(_SITE_SCROLL_BARS)) << "the site flag set meanwhile was not handed over";
    EXPECT_EQ(engineView->HostWindow(), game->mHwnd);

    // The page's calls reached the program through the deferred view.
    const auto& calls = engineView->ExternalCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_TRUE(calls[0].ok);
    ASSERT_EQ(mServices.itemUpdates.size(), 1u);
    EXPECT_EQ(mServices.itemUpdates[0].text, "S1 \xE5\x8C\xBA\xF0\x9F\x98\x80\xF0\xA0\xAE\xB7");

    // From now on a page gets the engine's view at once, from the same engine.
    WebWindow* im = pageManager().showPage(mMain.mHwnd, 7, UrlText("/im"), nullptr, true);
    ASSERT_NE(im, nullptr);
    EXPECT_EQ(Deferred(*im), nullptr);
    ASSERT_TRUE(PumpUntil([&] { return im->mReady; }));
    EXPECT_EQ(gEnginesMade, 1);
}

TEST_F(DeferredViewsTest, WithoutPagesNoEngineIsMade) {
    deferWebViews();
    realizeWebViewsSoon();
    PumpFor(50);
    EXPECT_EQ(gEnginesMade, 0);
    // Nor when the only page went before the pump turned.
    ASSERT_TRUE(CreateMain());
    deferWebViews();
    WebWindow* gone = pageManager().showPage(mMain.mHwnd, 7, UrlText("/none"), nullptr, true);
    ASSERT_NE(gone, nullptr);
    pageManager().removePage(gone->mHwnd);
    realizeWebViewsSoon();
    PumpFor(50);
    EXPECT_EQ(gEnginesMade, 0);
}

} // namespace
} // namespace kavex::test
