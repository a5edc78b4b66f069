// `_Launcher` methods for the main window's menus and caption: items of the
// native menu bar, items of the custom menu bar and the custom caption
// buttons. Each only records the item; the main window draws it and its
// command id decides what a click does. All give their object back.
#include "launcher/api/LauncherMethodGroups.h"
#include "launcher/windows/MenuBar.h"
#include "launcher/windows/MenuCommands.h"
#include "launcher/windows/SkinPictures.h"
#include "launcher/windows/TitleBarItem.h"

namespace kavex {

namespace {

// URL menus take the ids below this one; the ids from here on are commands.
constexpr uint32_t _FIRST_RESERVED_COMMAND = 1001;

// Items the server information fills in start hidden.
constexpr uint8_t _SHOW_LATER = 0;

// Indexes into the menu bindings (binding n is index n - 1).
constexpr size_t _BINDING_USER_NAME = 0;
constexpr size_t _BINDING_LOGOUT_URL = 1;
constexpr size_t _BINDING_CURRENT_SERVER = 2;
constexpr size_t _BINDING_SERVER_NAME = 3;
constexpr size_t _BINDING_SERVER_EXTRA = 4;
constexpr size_t _BINDING_SERVER_URL = 5;
constexpr size_t _BINDING_IM_URL = 6;
constexpr size_t _BINDING_IM_FLAG = 7;

String Text(IScriptManager& s, int index) { return String(s.GetArgString(index)); }

// ---- Native menu bar ------------------------------------------------------

// addGameMenu / addRefreshMenu / addClearMenu(text, bitmap, right)
template <int32_t Command>
int AddNativeCommandMenu(lua_State*) {
    return LauncherCall([](IScriptManager& s, LauncherState&) {
        registerMenuEntry(Command, Text(s, 0), String(), int32_t(s.GetArgUInt32(1)), s.GetArgBool(2), false);
        return s.EndCall();
    });
}

// addURLMenu(id, text, URL, bitmap, right): ids from 1001 on are commands
// and cannot be taken by a URL.
int AddURLMenu(lua_State*) {
    return LauncherCall([](IScriptManager& s, LauncherState&) {
        const uint32_t id = s.GetArgUInt32(0);
        if (id < _FIRST_RESERVED_COMMAND) {
            registerMenuEntry(int32_t(id), Text(s, 1), Text(s, 2), int32_t(s.GetArgUInt32(3)), s.GetArgBool(4), false);
        }
        return s.EndCall();
    });
}

// addShortcutMenu(text, shortcut name, bitmap, right): the name travels as the entry's URL.
int AddShortcutMenu(lua_State*) {
    return LauncherCall([](IScriptManager& s, LauncherState&) {
        registerMenuEntry(_CMD_SHORTCUT, Text(s, 0), Text(s, 1), int32_t(s.GetArgUInt32(2)), s.GetArgBool(3),
                          false);
        return s.EndCall();
    });
}

// ---- Custom menu bar --------------------------------------------------------

// What one custom menu bar item is made of.
struct CustomItem {
    bool mRight = false;
    int32_t mOrder = 0;
    int32_t mId = 0;
    String mUrl;
    String mNormal, mHover, mPressed;
    String mCaption;
    int32_t mCaptionOffset = 0;
    String mBlur, mBlurHover;
    uint8_t mShowMask = _SHOW_ALWAYS;
};

// Registers the item's custom menu entry and puts the item on the bar.
void AddCustomItem(LauncherState& st, const CustomItem& item) {
    registerMenuEntry(item.mId, String(), item.mUrl, 0, false, true);
    addTitleBarItem(st.mMainWindow, item.mRight, item.mId, int16_t(item.mOrder), item.mNormal, item.mHover,
                    item.mPressed, item.mUrl, item.mShowMask, item.mCaption, item.mCaptionOffset, item.mBlur,
                    item.mBlurHover);
}

// The arguments every custom item starts with: right, order, then (after
// the id and URL of URL menus) the three looks.
CustomItem ReadItemStart(IScriptManager& s, int firstLook) {
    CustomItem item;
    item.mRight = s.GetArgBool(0);
    item.mOrder = s.GetArgInt32(1);
    item.mNormal = Text(s, firstLook);
    item.mHover = Text(s, firstLook + 1);
    item.mPressed = Text(s, firstLook + 2);
    return item;
}

// addCustomURLMenu(right, order, id, URL, normal, hover, pressed, caption, caption offset, blur)
int AddCustomURLMenu(lua_State*) {
    return LauncherCall([](IScriptManager& s, LauncherState& st) {
        CustomItem item = ReadItemStart(s, 4);
        item.mId = int32_t(s.GetArgUInt32(2));
        item.mUrl = Text(s, 3);
        item.mCaption = Text(s, 7);
        item.mCaptionOffset = int32_t(s.GetArgUInt32(8));
        item.mBlur = Text(s, 9);
        AddCustomItem(st, item);
        return s.EndCall();
    });
}

// addCustomGameMenu(right, order, normal, hover, pressed, caption, caption offset)
int AddCustomGameMenu(lua_State*) {
    return LauncherCall([](IScriptManager& s, LauncherState& st) {
        CustomItem item = ReadItemStart(s, 2);
        item.mId = _CMD_GAME;
        item.mCaption = Text(s, 5);
        item.mCaptionOffset = int32_t(s.GetArgUInt32(6));
        AddCustomItem(st, item);
        return s.EndCall();
    });
}

// addCustomUserMenu(right, order, normal, hover, pressed, caption, user name
// key, logout URL key, caption offset, blur)
int AddCustomUserMenu(lua_State*) {
    return LauncherCall([](IScriptManager& s, LauncherState& st) {
        CustomItem item = ReadItemStart(s, 2);
        item.mId = _CMD_USER;
        item.mShowMask = _SHOW_LATER;
        item.mCaption = Text(s, 5);
        st.mMenuBindings[_BINDING_USER_NAME] = Text(s, 6);
        st.mMenuBindings[_BINDING_LOGOUT_URL] = Text(s, 7);
        item.mCaptionOffset = int32_t(s.GetArgUInt32(8));
        item.mBlur = Text(s, 9);
        AddCustomItem(st, item);
        return s.EndCall();
    });
}

// addCustomDropDownMenu(right, order, normal, hover, pressed, current server
// name key, server name key, server URL key, server extra key). The URL key
// goes to binding 6 and the extra key to binding 5: the reader of the server
// information expects them that way round.
int AddCustomDropDownMenu(lua_State*) {
    return LauncherCall([](IScriptManager& s, LauncherState& st) {
        CustomItem item = ReadItemStart(s, 2);
        item.mId = _CMD_DROP_DOWN;
        item.mShowMask = _SHOW_LATER;
        st.mMenuBindings[_BINDING_CURRENT_SERVER] = Text(s, 5);
        st.mMenuBindings[_BINDING_SERVER_NAME] = Text(s, 6);
        st.mMenuBindings[_BINDING_SERVER_URL] = Text(s, 7);
        st.mMenuBindings[_BINDING_SERVER_EXTRA] = Text(s, 8);
        AddCustomItem(st, item);
        return s.EndCall();
    });
}

// addCustomIMMenu(right, order, normal, hover, pressed, caption, IM URL key,
// IM flag key, caption offset, blur, blur hover)
int AddCustomIMMenu(lua_State*) {
    return LauncherCall([](IScriptManager& s, LauncherState& st) {
        CustomItem item = ReadItemStart(s, 2);
        item.mId = _CMD_IM;
        item.mShowMask = _SHOW_LATER;
        item.mCaption = Text(s, 5);
        st.mMenuBindings[_BINDING_IM_URL] = Text(s, 6);
        st.mMenuBindings[_BINDING_IM_FLAG] = Text(s, 7);
        item.mCaptionOffset = int32_t(s.GetArgUInt32(8));
        item.mBlur = Text(s, 9);
        item.mBlurHover = Text(s, 10);
        AddCustomItem(st, item);
        return s.EndCall();
    });
}

// addCustomBossMenu / addCustomRefreshMenu(right, order, normal, hover,
// pressed, caption, caption offset, blur)
template <int32_t Command>
int AddCustomCommandMenu(lua_State*) {
    return LauncherCall([](IScriptManager& s, LauncherState& st) {
        CustomItem item = ReadItemStart(s, 2);
        item.mId = Command;
        item.mCaption = Text(s, 5);
        item.mCaptionOffset = int32_t(s.GetArgUInt32(6));
        item.mBlur = Text(s, 7);
        AddCustomItem(st, item);
        return s.EndCall();
    });
}

// addCustomCleanMenu(right, order, normal, hover, pressed, caption)
int AddCustomCleanMenu(lua_State*) {
    return LauncherCall([](IScriptManager& s, LauncherState& st) {
        CustomItem item = ReadItemStart(s, 2);
        item.mId = _CMD_CLEAN_CACHE;
        item.mCaption = Text(s, 5);
        AddCustomItem(st, item);
        return s.EndCall();
    });
}

// ---- Custom caption buttons -------------------------------------------------

// addCustom{Close,Max,Restore,Min,Tray}Button(order, normal, hover, pressed,
// caption): a button is drawn only from pictures, so it is added only when
// all three exist. The caption text is accepted and not shown.
template <int32_t Command, uint8_t ShowMask>
int AddCustomCaptionButton(lua_State*) {
    return LauncherCall([](IScriptManager& s, LauncherState& st) {
        const String normal = Text(s, 1), hover = Text(s, 2), pressed = Text(s, 3);
        if (loadSkinPicture(normal) && loadSkinPicture(hover) && loadSkinPicture(pressed)) {
            registerMenuEntry(Command, String(), String(), 0, true, true);
            addCaptionButton(st.mMainWindow, Command, int16_t(s.GetArgInt32(0)), normal, hover, pressed, ShowMask);
        }
        return s.EndCall();
    });
}

constexpr LauncherMethod _MENU_METHODS[] = {
    {u"addGameMenu", &AddNativeCommandMenu<_CMD_GAME>},
    {u"addURLMenu", &AddURLMenu},
    {u"addRefreshMenu", &AddNativeCommandMenu<_CMD_REFRESH>},
    {u"addClearMenu", &AddNativeCommandMenu<_CMD_CLEAN_CACHE>},
    {u"addShortcutMenu", &AddShortcutMenu},
    {u"addCustomURLMenu", &AddCustomURLMenu},
    {u"addCustomGameMenu", &AddCustomGameMenu},
    {u"addCustomUserMenu", &AddCustomUserMenu},
    {u"addCustomDropDownMenu", &AddCustomDropDownMenu},
    {u"addCustomIMMenu", &AddCustomIMMenu},
    {u"addCustomBossMenu", &AddCustomCommandMenu<_CMD_BOSS>},
    {u"addCustomRefreshMenu", &AddCustomCommandMenu<_CMD_REFRESH>},
    {u"addCustomCleanMenu", &AddCustomCleanMenu},
    {u"addCustomCloseButton", &AddCustomCaptionButton<_CMD_CLOSE, _SHOW_ALWAYS>},
    {u"addCustomMaxButton", &AddCustomCaptionButton<_CMD_MAXIMIZE, _SHOW_MASK_MAXIMIZE_BUTTON>},
    {u"addCustomRestoreButton", &AddCustomCaptionButton<_CMD_RESTORE, _SHOW_MASK_RESTORE_BUTTON>},
    {u"addCustomMinButton", &AddCustomCaptionButton<_CMD_MINIMIZE, _SHOW_ALWAYS>},
    {u"addCustomTrayButton", &AddCustomCaptionButton<_CMD_TRAY, _SHOW_ALWAYS>},
};

} // namespace

std::span<const LauncherMethod> LauncherMenuMethods() { return _MENU_METHODS; }

} // namespace kavex
