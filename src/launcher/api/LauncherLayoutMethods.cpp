// `_Launcher` methods for windows and layout: the frame windows, their
// backgrounds and regions, and the main window's caption pictures, margins,
// sizes and caption-button flags. None has a value of its own: each gives
// its object back so that calls chain.
#include <array>

#include "launcher/api/KavexLauncher.h"
#include "launcher/state/LauncherLayout.h"
#include "launcher/windows/SkinPictures.h"
#include "ui/Window.h"

namespace kavex {

namespace {

// The main window shows a changed picture at its next paint; when it exists
// already, that paint is asked for now.
void RepaintMainWindow(const MainWindow& window) {
    if (window.mHwnd != nullptr) ui::InvalidateRect(window.mHwnd, nullptr, true);
}

// newFrameWin(id, title, x, y, w, h, type): the slot must be free; the
// window stays hidden until a stage shows it.
int NewFrameWin(lua_State*) {
    return LauncherCall([](IScriptManager& s, LauncherState&) {
        const int32_t id = frameIdArgument(s.GetArgUInt32(0));
        if (id >= 0 && frameWindowTable().Get(id) == nullptr) {
            createFrameWindow(id, String(s.GetArgString(1)), s.GetArgInt32(2), s.GetArgInt32(3), s.GetArgInt32(4),
                              s.GetArgInt32(5), int32_t(s.GetArgUInt32(6)));
        }
        return s.EndCall();
    });
}

// resize(x, y, w, h, index)
int Resize(lua_State*) {
    return LauncherCall([](IScriptManager& s, LauncherState&) {
        const int32_t id = frameIdArgument(s.GetArgUInt32(4));
        if (id >= 0) moveFrame(id, s.GetArgInt32(0), s.GetArgInt32(1), s.GetArgInt32(2), s.GetArgInt32(3));
        return s.EndCall();
    });
}

// setBackground(image, index)
int SetBackground(lua_State*) {
    return LauncherCall([](IScriptManager& s, LauncherState&) {
        const int32_t id = frameIdArgument(s.GetArgUInt32(1));
        if (id >= 0) setFrameBackground(id, String(s.GetArgString(0)));
        return s.EndCall();
    });
}

// setupRegion(name, index)
int SetupRegion(lua_State*) {
    return LauncherCall([](IScriptManager& s, LauncherState&) {
        const int32_t id = frameIdArgument(s.GetArgUInt32(1));
        if (id >= 0) setFrameRegion(id, String(s.GetArgString(0)));
        return s.EndCall();
    });
}

// One picture of the main window: a name without a picture keeps the old one.
template <std::unique_ptr<ui::Image> MainWindow::*Picture>
int SetMainWindowPicture(lua_State*) {
    return LauncherCall([](IScriptManager& s, LauncherState& st) {
        if (auto picture = loadSkinPicture(String(s.GetArgString(0)))) {
            st.mMainWindow.*Picture = std::move(picture);
            RepaintMainWindow(st.mMainWindow);
        }
        return s.EndCall();
    });
}

// setCustomTitleBarBackground(left, middle, right): the three pieces belong
// together, so one missing picture keeps all three as they were.
int SetCustomTitleBarBackground(lua_State*) {
    return LauncherCall([](IScriptManager& s, LauncherState& st) {
        auto left = loadSkinPicture(String(s.GetArgString(0)));
        auto middle = loadSkinPicture(String(s.GetArgString(1)));
        auto right = loadSkinPicture(String(s.GetArgString(2)));
        if (left && middle && right) {
            st.mMainWindow.mTitleLeft = std::move(left);
            st.mMainWindow.mTitleMiddle = std::move(middle);
            st.mMainWindow.mTitleRight = std::move(right);
            RepaintMainWindow(st.mMainWindow);
        }
        return s.EndCall();
    });
}

// setCustomMenuBarMargins(a, b, c, d): menu row top, start of the left
// items, space kept free at the right, gap between items.
int SetCustomMenuBarMargins(lua_State*) {
    return LauncherCall([](IScriptManager& s, LauncherState& st) {
        for (int index = 0; index < 4; ++index) st.mMainWindow.mMenuBarMargins[size_t(index)] = s.GetArgInt32(index);
        return s.EndCall();
    });
}

// setCustomMenuTextColor(normal, hover)
int SetCustomMenuTextColor(lua_State*) {
    return LauncherCall([](IScriptManager& s, LauncherState& st) {
        st.mMainWindow.mMenuTextColor = s.GetArgUInt32(0);
        st.mMainWindow.mMenuTextHoverColor = s.GetArgUInt32(1);
        return s.EndCall();
    });
}

// setMinSize(w, h): the main window's minimum tracking size.
int SetMinSize(lua_State*) {
    return LauncherCall([](IScriptManager& s, LauncherState& st) {
        st.mMainWindow.mMinWidth = s.GetArgInt32(0);
        st.mMainWindow.mMinHeight = s.GetArgInt32(1);
        return s.EndCall();
    });
}

// setLoadingSize(w, h): used at the main window's creation when both are non-zero.
int SetLoadingSize(lua_State*) {
    return LauncherCall([](IScriptManager& s, LauncherState& st) {
        st.mLoadingWidth = s.GetArgInt32(0);
        st.mLoadingHeight = s.GetArgInt32(1);
        return s.EndCall();
    });
}

// enableSystemButton / enableMaxButton / enableMinButton(on): one bit of
// the main window's flags each.
template <uint32_t Flag>
int EnableMainWindowFlag(lua_State*) {
    return LauncherCall([](IScriptManager& s, LauncherState& st) {
        if (s.GetArgBool(0)) {
            st.mWindowFlags |= Flag;
        } else {
            st.mWindowFlags &= ~Flag;
        }
        return s.EndCall();
    });
}

// setGameMargins(left, top, right, bottom): the render window's inset.
int SetGameMargins(lua_State*) {
    return LauncherCall([](IScriptManager& s, LauncherState& st) {
        for (int index = 0; index < 4; ++index) st.WebSettings().mGameMargins[size_t(index)] = s.GetArgInt32(index);
        return s.EndCall();
    });
}

constexpr LauncherMethod _LAYOUT_METHODS[] = {
    {u"newFrameWin", &NewFrameWin},
    {u"resize", &Resize},
    {u"setBackground", &SetBackground},
    {u"setupRegion", &SetupRegion},
    {u"setBackgroundLogo", &SetMainWindowPicture<&MainWindow::mBackgroundLogo>},
    {u"setCustomTitleBarBackground", &SetCustomTitleBarBackground},
    {u"setCustomTitleBarIcon", &SetMainWindowPicture<&MainWindow::mTitleIcon>},
    {u"setCustomMenuBarMargins", &SetCustomMenuBarMargins},
    {u"setCustomMenuTextColor", &SetCustomMenuTextColor},
    {u"setMinSize", &SetMinSize},
    {u"setLoadingSize", &SetLoadingSize},
    {u"enableSystemButton", &EnableMainWindowFlag<_MAIN_FLAG_SYSTEM_MENU>},
    {u"enableMaxButton", &EnableMainWindowFlag<_MAIN_FLAG_MAXIMIZE_BOX>},
    {u"enableMinButton", &EnableMainWindowFlag<_MAIN_FLAG_MINIMIZE_BOX>},
    {u"setGameMargins", &SetGameMargins},
};

} // namespace

std::span<const LauncherMethod> LauncherLayoutMethods() { return _LAYOUT_METHODS; }

} // namespace kavex
