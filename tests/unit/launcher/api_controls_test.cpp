// The controls, menus and chrome methods of `_launcher`: frame widgets with
// their script buttons, native menu entries, custom menu-bar items with
// their server-information bindings, and caption buttons.
#include "api_fixture.h"
#include "launcher/windows/FrameWindow.h"
#include "launcher/windows/FrameControls.h"
#include "launcher/windows/TitleBarItem.h"
#include "ui/Window.h"

namespace kavex::test {
namespace {

// Every test starts with frame window 2, named 'boss', at 0,0 and 200 by 100, so widget calls have
// a real frame to target.
class ApiControlsTest : public ApiTest {
protected:
    void SetUp() override {
        ApiTest::SetUp();
        Run("_launcher:newFrameWin(2, 'boss', 0, 0, 200, 100, 1)");
    }
    // Dereferences slot 2 of the frame table without a check. It relies on SetUp having created
    // that frame.
    static FrameWindow& Frame() { return *frameWindowTable().Get(2); }
};

// addUserButton takes x, y, width, height, three pictures, a cursor choice and a frame index. With
// x 1 and width 30 the right edge is 31.
TEST_F(ApiControlsTest, UserButtonsLiveOnInTheirFrameAndCallTheScript) {
    Run("clicks = 0;"
        "local b = _launcher:addUserButton(1, 2, 30, 20, 'a.png', 'b.png', 'c.png', 1, 2);"
        "kind = b.typeid .. b.typestr;"
        "b.onClick = function() clicks = clicks + 1 end");
    EXPECT_EQ(RunText("return kind"), "30_LauncherButton");
    ASSERT_EQ(Frame().mButtons.size(), 1u);
    const FrameButton& button = Frame().mButtons[0];
    EXPECT_EQ(button.mKind, FrameButton::_KIND_USER);
    EXPECT_EQ(button.mRect.mX2, 31);
    EXPECT_EQ(button.CursorId(), ui::IDC_HAND);
    // The script dropped its variable; the frame's reference keeps the button.
    mManager->CollectGarbage();
    static_cast<KavexLauncherButton*>(button.mScriptButton)->Click();
    EXPECT_EQ(RunText("return clicks"), "1");

    // Cursor values other than 1 show the arrow.
    Run("_launcher:addUserButton(40, 2, 30, 20, 'a.png', 'b.png', 'c.png', 2, 2)");
    EXPECT_EQ(Frame().mButtons.at(1).CursorId(), ui::IDC_ARROW);
}

TEST_F(ApiControlsTest, UserButtonOnAMissingFrameIsNil) {
    // Index 7 and index 3 have no frame, and 4294967295 is the largest unsigned 32-bit value. Each
    // one returns nil instead of a button.
    for (const char* index : {"7", "3", "4294967295"}) {
        const std::string call =
            std::string("return _launcher:addUserButton(1, 2, 3, 4, 'a.png', 'b.png', 'c.png', 1, ") + index + ")";
        EXPECT_EQ(RunText("local b = (function() " + call + " end)(); return b == nil"), "true") << index;
    }
    // Indexing the nil result raises a Lua error.
    EXPECT_NE(RunFailing("local b = _launcher:addUserButton(1, 2, 3, 4, 'a', 'b', 'c', 1, 7); b.onClick = print")
                  .find("attempt to index"),
              std::string::npos);
}

// Each widget method returns _launcher, so the calls chain. The boss key is set on the state
// first, because the check box and hot-key box read it when they are made.
TEST_F(ApiControlsTest, FrameWidgetsTakeTheirArgumentsInOrder) {
    State().mBossKeyEnabled = true;
    State().mBossKey = 0x241;
    Run("_launcher:addCloseButton(180, 2, 16, 16, 'a.png', 'b.png', 'c.png', 2)"
        ":addMinimizeButton(160, 2, 16, 16, 'a.png', 'b.png', 'c.png', 2)"
        ":addLabel(5, 10, 11, 50, 12, 'text', 'Sans', 0xFF0000, 14, 1, 2)"
        ":addCheckBox(0, 20, 30, 15, 15, 2)"
        ":addHotkeyBox(0, 40, 30, 100, 26, 'Sans', 0xFFF064, 12, 0xFFFF00, 2)"
        ":addComboBox(3, 40, 60, 100, 20, 'Sans', 0x123456, 13, 7, 2)"
        ":addProgressBar(0, 5, 80, 100, 10, 'Sans', 0xFFFFFF, 9, 2, 'a.png', 'b.png', 2)");
    FrameWindow& frame = Frame();
    ASSERT_EQ(frame.mButtons.size(), 2u);
    EXPECT_EQ(frame.mButtons[0].mKind, FrameButton::_KIND_CLOSE);
    EXPECT_EQ(frame.mButtons[1].mKind, FrameButton::_KIND_MINIMIZE);
    ASSERT_EQ(frame.mLabels.size(), 1u);
    // The label arguments are id, x, y, width, height, text, font, colour, size, align and frame
    // index.
    const FrameLabel& label = frame.mLabels[0];
    EXPECT_EQ(label.mId, 5);
    EXPECT_EQ(label.mText.ToUtf8(), "text");
    EXPECT_EQ(label.mColor, 0xFF0000u);
    EXPECT_EQ(label.mSize, 14);
    EXPECT_EQ(label.mAlign, 1);
    // The check box and the hot-key box start from the saved boss key.
    EXPECT_TRUE(isChecked(2, 0));
    EXPECT_EQ(getHotkey(2, 0), 0x241u);
    ASSERT_EQ(frame.mComboBoxes.size(), 1u);
    EXPECT_EQ(frame.mComboBoxes[0].mId, 3);
    EXPECT_EQ(frame.mComboBoxes[0].mSize, 13);
    EXPECT_EQ(frame.mComboBoxes[0].mColor2, 7u);
    ASSERT_EQ(frame.mProgressBars.size(), 1u);
    EXPECT_EQ(frame.mProgressBars[0].mAlign, 2);
    EXPECT_NE(frame.mProgressBars[0].mImageRest, nullptr);

    // Bad frame indexes add nothing anywhere.
    Run("_launcher:addCloseButton(1, 1, 1, 1, 'a.png', 'a.png', 'a.png', 8)"
        ":addLabel(1, 1, 1, 1, 1, 'x', 'y', 0, 0, 0, 9):addCheckBox(1, 1, 1, 1, 1, 5)"
        ":addProgressBar(1, 1, 1, 1, 1, '', 0, 0, 0, 'a.png', 'a.png', 7)");
    EXPECT_EQ(frame.mButtons.size(), 2u);
    EXPECT_EQ(frame.mLabels.size(), 1u);
    EXPECT_EQ(frame.mCheckBoxes.size(), 1u);
}

// addGameMenu gets id 1000 and addURLMenu keeps the id it is given. The URL entry asking for 1001
// is left out, while the one asking for 1000 is kept. Refresh, clear and shortcut get 1001, 1003
// and 1002, and the shortcut's name goes in the url field. Entries keep the order they were added.
TEST_F(ApiControlsTest, NativeMenuEntriesKeepTheirIdsTextsAndUrls) {
    Run("_launcher:addGameMenu('game', 0, false):addURLMenu(5, 'home', 'http://a/', 0, true)"
        ":addURLMenu(1001, 'taken', 'http://b/', 0, false):addURLMenu(1000, 'edge', 'http://c/', 0, false)"
        ":addRefreshMenu('refresh', 7, true):addClearMenu('clear'):addShortcutMenu('shortcut', 'My Game')");
    const std::vector<MenuEntry>& entries = registeredMenuEntries();
    struct Expected {
        int32_t id;
        const char* text;
        const char* url;
        int32_t bitmap;
        bool right;
    } expected[] = {
        {1000, "game", "", 0, false},        {5, "home", "http://a/", 0, true}, {1000, "edge", "http://c/", 0, false},
        {1001, "refresh", "", 7, true},      {1003, "clear", "", 0, false},     {1002, "shortcut", "My Game", 0, false},
    };
    ASSERT_EQ(entries.size(), std::size(expected));
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].id, expected[i].id) << i;
        EXPECT_EQ(entries[i].text.ToUtf8(), expected[i].text) << i;
        EXPECT_EQ(entries[i].url.ToUtf8(), expected[i].url) << i;
        EXPECT_EQ(entries[i].bitmap, expected[i].bitmap) << i;
        EXPECT_EQ(entries[i].rightJustify, expected[i].right) << i;
        EXPECT_FALSE(entries[i].custom) << i;
    }
}

// The first argument puts an item on the right when true. Only the URL item keeps the id it is
// given, and each other kind has a fixed id. The user, drop-down and IM items get show mask 0, and
// the rest get 255.
TEST_F(ApiControlsTest, CustomMenuItemsGoLeftOrRightWithTheirIdsMasksAndBindings) {
    Run("_launcher:addCustomURLMenu(false, 1, 12, 'http://u/', 'a.png', 'b.png', 'c.png', 'Home', 3, 'b.png')"
        ":addCustomGameMenu(true, 2, 'a.png', 'b.png', 'c.png', 'Game', 4)"
        ":addCustomUserMenu(true, 3, 'a.png', 'b.png', 'c.png', 'User', 'uname', 'ulogout', 5, 'c.png')"
        ":addCustomDropDownMenu(false, 4, 'a.png', 'b.png', 'c.png', 'cur', 'name', 'url')"
        ":addCustomIMMenu(true, 5, 'a.png', 'b.png', 'c.png', 'VIP', 'imurl', 'imflag', 6, 'a.png', 'b.png')"
        ":addCustomBossMenu(false, 6, 'a.png', 'b.png', 'c.png', 'Boss', 7, 'a.png')"
        ":addCustomRefreshMenu(false, 7, 'a.png', 'b.png', 'c.png', 'Refresh', 8, 'a.png')"
        ":addCustomCleanMenu(true, 8, 'a.png', 'missing.png', 'c.png', 'Clean')");
    const MainWindow& window = State().mMainWindow;
    struct Expected {
        bool right;
        int32_t id;
        uint8_t mask;
        const char* url;
        const char* text;
        int32_t offset;
        bool hasBlur;
    } expected[] = {
        {false, 12, 255, "http://u/", "Home", 3, true}, {true, 1000, 255, "", "Game", 4, false},
        {true, 1015, 0, "", "User", 5, true},           {false, 1014, 0, "", "", 0, false},
        {true, 1012, 0, "", "VIP", 6, true},            {false, 1017, 255, "", "Boss", 7, true},
        {false, 1001, 255, "", "Refresh", 8, true},     {true, 1003, 255, "", "Clean", 0, false},
    };
    // Separate counters walk the left and right lists, because the table mixes items from both
    // sides in call order.
    size_t left = 0, right = 0;
    for (const Expected& e : expected) {
        const auto& items = e.right ? window.mRightItems : window.mLeftItems;
        const size_t index = e.right ? right++ : left++;
        ASSERT_LT(index, items.size()) << e.id;
        const TitleBarItem& item = *items[index];
        EXPECT_EQ(item.id, e.id);
        EXPECT_EQ(item.showMask, e.mask) << e.id;
        EXPECT_EQ(item.url.ToUtf8(), e.url) << e.id;
        EXPECT_EQ(item.text.ToUtf8(), e.text) << e.id;
        EXPECT_EQ(item.textOffsetY, e.offset) << e.id;
        EXPECT_EQ(item.blurImage != nullptr, e.hasBlur) << e.id;
        EXPECT_NE(item.imageNormal, nullptr) << e.id;
    }
    EXPECT_EQ(window.mLeftItems.size(), left);
    EXPECT_EQ(window.mRightItems.size(), right);
    // A missing picture leaves that look empty; the item is still there.
    EXPECT_EQ(window.mRightItems.back()->imageHover, nullptr);
    // The right items, in order, are Game, User, VIP and Clean, so index 2 is the IM item.
    EXPECT_NE(window.mRightItems[2]->blurHoverImage, nullptr); // the IM item's

    // Every item registered a custom entry with its id and URL and no text.
    const std::vector<MenuEntry>& entries = registeredMenuEntries();
    ASSERT_EQ(entries.size(), std::size(expected));
    EXPECT_EQ(entries[0].url.ToUtf8(), "http://u/");
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].id, expected[i].id);
        EXPECT_TRUE(entries[i].custom);
        EXPECT_TRUE(entries[i].text.IsEmpty());
    }

    // Bindings 1..8; the drop-down menu had only three of its four keys, so
    // binding 5 (server extra) stays empty and binding 6 (server URL) takes the third.
    const char* bindings[] = {"uname", "ulogout", "cur", "name", "", "url", "imurl", "imflag"};
    for (size_t i = 0; i < std::size(bindings); ++i) {
        EXPECT_EQ(State().mMenuBindings[i].ToUtf8(), bindings[i]) << "binding " << i + 1;
    }
}

// The first max button names a missing picture and is dropped. The other five are sorted by their
// order argument: tray 0, min 1, max 2, restore 2 and close 3. The two order-2 buttons keep their
// call order and get masks 254 and 253. Text passed in, such as 'x', is not kept.
TEST_F(ApiControlsTest, CaptionButtonsNeedAllThreePicturesAndSortByOrder) {
    Run("_launcher:addCustomMaxButton(2, 'a.png', 'missing.png', 'c.png', '')"
        ":addCustomCloseButton(3, 'a.png', 'b.png', 'c.png', 'x')"
        ":addCustomMaxButton(2, 'a.png', 'b.png', 'c.png', '')"
        ":addCustomRestoreButton(2, 'a.png', 'b.png', 'c.png', '')"
        ":addCustomMinButton(1, 'a.png', 'b.png', 'c.png', '')"
        ":addCustomTrayButton(0, 'a.png', 'b.png', 'c.png', '')");
    const auto& buttons = State().mMainWindow.mButtons;
    ASSERT_EQ(buttons.size(), 5u);
    struct Expected {
        int32_t id;
        uint8_t mask;
    } expected[] = {{1011, 255}, {1010, 255}, {1008, 254}, {1009, 253}, {1007, 255}};
    for (size_t i = 0; i < buttons.size(); ++i) {
        EXPECT_EQ(buttons[i]->id, expected[i].id) << i;
        EXPECT_EQ(buttons[i]->showMask, expected[i].mask) << i;
        EXPECT_TRUE(buttons[i]->text.IsEmpty());
    }
    const std::vector<MenuEntry>& entries = registeredMenuEntries();
    // Only the five buttons that were kept register menu entries, each custom and right-justified.
    ASSERT_EQ(entries.size(), 5u);
    for (const MenuEntry& entry : entries) {
        EXPECT_TRUE(entry.custom);
        EXPECT_TRUE(entry.rightJustify);
    }
}

} // namespace
} // namespace kavex::test
