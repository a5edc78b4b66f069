// `_Launcher` methods for the web pages: the login page, the page addresses
// that drive the page flow, the looks of the IM and video windows, the
// information server, opening addresses outside the program and the QQ
// client. What they set lives in the web host's record, which the pages
// read at once (LauncherState::WebSettings()).
#include "launcher/api/LauncherMethodGroups.h"
#include "launcher/services/TencentBridge.h"
#include "launcher/state/LauncherLayout.h"
#include "launcher/web/PageManager.h"
#include "platform/Environment.h"
#include "platform/KnownFolders.h"
#include "platform/Process.h"

namespace kavex {

namespace {

// The number of addresses `setFrameURLs` and `setQuietURLs` take.
constexpr int _URL_LIST_ARGUMENTS = 4;

// Program names under which the launcher runs as a stand-in browser; it then
// opens addresses by starting itself again. Names are also matched without
// the extension, as program files carry none here.
constexpr const char16_t* _BROWSER_PROGRAM_NAMES[] = {u"360se.exe", u"iexplore.exe", u"360se", u"iexplore"};
constexpr const char16_t* _KAVEX_3D_VARIABLE = u"[KAVEX-3D]";

String Text(IScriptManager& s, int index) { return String(s.GetArgString(index)); }

// addWebWindow(x, y, w, h, address, type, force, index): the login page over
// frame window `index`; start-up navigates it to `address`.
int AddWebWindow(lua_State*) {
    return LauncherCall([](IScriptManager& s, LauncherState& st) {
        const int32_t frame = frameIdArgument(s.GetArgUInt32(7));
        if (frame >= 0 && frameWindowTable().Get(frame) != nullptr) {
            const String address = Text(s, 4);
            st.mMode = _MODE_LAUNCHER_FIRST;
            st.mWebWindowAddress = address;
            pageManager().addLoginPage(s.GetArgInt32(0), s.GetArgInt32(1), s.GetArgInt32(2), s.GetArgInt32(3),
                                       address, int32_t(s.GetArgUInt32(5)), s.GetArgBool(6), frame);
        }
        return s.EndCall();
    });
}

// gotoURL(address): the game page once the login page reached the game,
// before that the page `addWebWindow` made; nothing without either.
int GotoURL(lua_State*) {
    return LauncherCall([](IScriptManager& s, LauncherState&) {
        WebWindow* page = pageManager().gamePage();
        if (page == nullptr) page = pageManager().mainPage();
        if (page != nullptr) navigate(*page, Text(s, 0));
        return s.EndCall();
    });
}

// setFrameURLs / setQuietURLs(up to four addresses): lists only grow.
template <std::vector<String> WebHostSettings::*List>
int AppendUrls(lua_State*) {
    return LauncherCall([](IScriptManager& s, LauncherState& st) {
        for (int index = 0; index < _URL_LIST_ARGUMENTS; ++index) {
            String url = Text(s, index);
            if (!url.IsEmpty()) (st.WebSettings().*List).push_back(std::move(url));
        }
        return s.EndCall();
    });
}

// setExitURL / setLogoffURL / setKickFunc(text): an empty text keeps the old one.
template <String WebHostSettings::*Field>
int SetNonEmptyText(lua_State*) {
    return LauncherCall([](IScriptManager& s, LauncherState& st) {
        String text = Text(s, 0);
        if (!text.IsEmpty()) st.WebSettings().*Field = std::move(text);
        return s.EndCall();
    });
}

bool RunsAsBrowserStandIn(const String& exeName) {
    for (const char16_t* name : _BROWSER_PROGRAM_NAMES) {
        if (exeName.Equals(name, true)) return true;
    }
    return false;
}

// browse(address): opens the address outside the program.
int Browse(lua_State*) {
    return LauncherCall([](IScriptManager& s, LauncherState& st) {
        const String address = Text(s, 0);
        if (address.IsEmpty()) return s.EndCall();
        if (!RunsAsBrowserStandIn(st.mExeName)) {
            Process::Run(address, String());
            return s.EndCall();
        }
        // The copy started here must not take itself for the game client, so
        // it inherits the marker cleared; this process gets it back afterwards.
        _dword saved = 0;
        if (Environment::GetNumber(_KAVEX_3D_VARIABLE, saved)) Environment::SetNumber(_KAVEX_3D_VARIABLE, 0);
        const String program = st.mExePath.IsEmpty() ? KnownFolders::ProgramFile() : st.mExePath;
        Process::Run(program, address);
        Environment::SetNumber(_KAVEX_3D_VARIABLE, saved);
        return s.EndCall();
    });
}

// The font name of setIMParams and setVideoParams: an empty one keeps the
// one before (the window's own caption face until a script names one).
void TakeFontName(FloatingPageLook& look, String font) {
    if (!font.IsEmpty()) look.mTitleFont = std::move(font);
}

// setIMParams(x, y, width, height, border colour, title colour, title font, title suffix)
int SetIMParams(lua_State*) {
    return LauncherCall([](IScriptManager& s, LauncherState& st) {
        FloatingPageLook& look = st.WebSettings().mImLook;
        look.mDescribed = true;
        look.mX = int32_t(s.GetArgUInt32(0));
        look.mY = int32_t(s.GetArgUInt32(1));
        look.mWidth = int32_t(s.GetArgUInt32(2));
        look.mHeight = int32_t(s.GetArgUInt32(3));
        look.mBorderColor = s.GetArgUInt32(4);
        look.mTitleColor = s.GetArgUInt32(5);
        TakeFontName(look, Text(s, 6));
        look.mTitleSuffix = Text(s, 7);
        return s.EndCall();
    });
}

// setVideoParams(border colour, title colour, title font)
int SetVideoParams(lua_State*) {
    return LauncherCall([](IScriptManager& s, LauncherState& st) {
        FloatingPageLook& look = st.WebSettings().mVideoLook;
        look.mDescribed = true;
        look.mBorderColor = s.GetArgUInt32(0);
        look.mTitleColor = s.GetArgUInt32(1);
        TakeFontName(look, Text(s, 2));
        return s.EndCall();
    });
}

// setIMTitleBg / setVideoTitleBg(image): the caption picture's name.
template <FloatingPageLook WebHostSettings::*Look>
int SetTitleBackground(lua_State*) {
    return LauncherCall([](IScriptManager& s, LauncherState& st) {
        FloatingPageLook& look = st.WebSettings().*Look;
        look.mDescribed = true;
        look.mCaptionImage = Text(s, 0);
        return s.EndCall();
    });
}

// setIMCloseButton / setVideoCloseButton(close image, hover image, offset
// from the caption's top, offset from the right edge)
template <FloatingPageLook WebHostSettings::*Look>
int SetCloseButton(lua_State*) {
    return LauncherCall([](IScriptManager& s, LauncherState& st) {
        FloatingPageLook& look = st.WebSettings().*Look;
        look.mDescribed = true;
        look.mCloseImage = Text(s, 0);
        look.mCloseHoverImage = Text(s, 1);
        look.mCloseTop = int32_t(s.GetArgUInt32(2));
        look.mCloseRight = int32_t(s.GetArgUInt32(3));
        return s.EndCall();
    });
}

// setInfoServer(URL template, id key, second id key, status key, success
// value, sign template): without a URL template there is no server to ask,
// so the whole call is ignored.
int SetInfoServer(lua_State*) {
    return LauncherCall([](IScriptManager& s, LauncherState& st) {
        String urlTemplate = Text(s, 0);
        if (!IsRejectedText(urlTemplate)) {
            InfoServerSettings& server = st.mInfoServer;
            server.mUrlTemplate = std::move(urlTemplate);
            server.mIdKey = Text(s, 1);
            server.mSecondIdKey = Text(s, 2);
            server.mStatusKey = Text(s, 3);
            server.mSuccessValue = Text(s, 4);
            server.mSignTemplate = Text(s, 5);
        }
        return s.EndCall();
    });
}

// createTencentClient(name) → whether the QQ client is connected.
int CreateTencentClient(lua_State*) {
    return LauncherCall([](IScriptManager& s, LauncherState&) { return s.ReturnBool(createTencentClient(Text(s, 0))); });
}

constexpr LauncherMethod _WEB_METHODS[] = {
    {u"addWebWindow", &AddWebWindow},
    {u"gotoURL", &GotoURL},
    {u"setFrameURLs", &AppendUrls<&WebHostSettings::mFrameUrls>},
    {u"setQuietURLs", &AppendUrls<&WebHostSettings::mQuietUrls>},
    {u"setExitURL", &SetNonEmptyText<&WebHostSettings::mExitUrl>},
    {u"setLogoffURL", &SetNonEmptyText<&WebHostSettings::mLogoffUrl>},
    {u"setKickFunc", &SetNonEmptyText<&WebHostSettings::mKickFunction>},
    {u"browse", &Browse},
    {u"setIMParams", &SetIMParams},
    {u"setIMTitleBg", &SetTitleBackground<&WebHostSettings::mImLook>},
    {u"setIMCloseButton", &SetCloseButton<&WebHostSettings::mImLook>},
    {u"setVideoParams", &SetVideoParams},
    {u"setVideoTitleBg", &SetTitleBackground<&WebHostSettings::mVideoLook>},
    {u"setVideoCloseButton", &SetCloseButton<&WebHostSettings::mVideoLook>},
    {u"setInfoServer", &SetInfoServer},
    {u"createTencentClient", &CreateTencentClient},
};

} // namespace

std::span<const LauncherMethod> LauncherWebMethods() { return _WEB_METHODS; }

} // namespace kavex
