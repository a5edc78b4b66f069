// The messages through which pages, the game and the launcher script reach
// the host, and the host message handler that answers them.
//
// Every number is in the WM_USER range. Parameters:
//   _WM_INVOKE (1086)         wParam: command name (const char16_t*, null: empty)
//                             lParam: InvokeArguments* (null: no argument list)
//   WM_MC_TRAYICON (1090)     icon id (0), mouse message
//   WM_MC_GAMEREFRESH (1091)  host -> loader: 1, 0
//   WM_MC_NOTIFYEXIT (1092)   ignored
//   MSG_CS (1124)             frame id, combo box id
//   MSG_LOGOFF (1125)         ignored
//   MSG_SETBOSS (1126)        frame id, control id
//   MSG_CONFIRM (1127)        frame id, ignored
//   MSG_CLOSEFRM (1128)       frame id, ignored
//   MSG_SETUPPLUGIN (1129)    frame id, ignored (taken by the launcher window)
//   WM_MC_NEWMSG (1224)       page -> top-level window: 0, 0
//   WM_MC_GSNAME (1225)       page -> top-level window: name (const char16_t*), 1
//   WM_MC_WEBLOG (1226)       page -> top-level window: text (const char16_t*), 0
//   WM_MC_CLEARBLUR (1227)    IM or video window -> main window: any
//   WM_MC_OPENQQPAGE (1281)   0, QqPageRequest*
#pragma once

#include <cstdint>

#include "common/String.h"
#include "common/Variable.h"
#include "ui/WinTypes.h"

namespace kavex {

inline constexpr ui::UINT _WM_INVOKE = 1086;
inline constexpr ui::UINT WM_MC_TRAYICON = 1090;
inline constexpr ui::UINT WM_MC_GAMEREFRESH = 1091;
inline constexpr ui::UINT WM_MC_NOTIFYEXIT = 1092;
inline constexpr ui::UINT MSG_CS = 1124;
inline constexpr ui::UINT MSG_LOGOFF = 1125;
inline constexpr ui::UINT MSG_SETBOSS = 1126;
inline constexpr ui::UINT MSG_CONFIRM = 1127;
inline constexpr ui::UINT MSG_CLOSEFRM = 1128;
inline constexpr ui::UINT MSG_SETUPPLUGIN = 1129;
inline constexpr ui::UINT WM_MC_NEWMSG = 1224;
inline constexpr ui::UINT WM_MC_GSNAME = 1225;
inline constexpr ui::UINT WM_MC_WEBLOG = 1226;
inline constexpr ui::UINT WM_MC_CLEARBLUR = 1227;
inline constexpr ui::UINT WM_MC_OPENQQPAGE = 1281;

// The argument list of _WM_INVOKE: `mArguments` is an array Variable whose
// elements are the command's arguments; commands that answer store a bool
// Variable in `mResult`.
struct InvokeArguments {
    Variable mArguments;
    Variable mResult;
};

// lParam of WM_MC_OPENQQPAGE; null texts read as empty.
struct QqPageRequest {
    int32_t mA = 0;
    int32_t mB = 0;
    const char16_t* mC = nullptr;
    const char16_t* mD = nullptr;
};

// The main window's message hook: every message of the main window and of
// the render window. True when handled (the window then returns 0).
bool hostMessageHandler(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam);

// The `_WM_INVOKE` command vocabulary (a part of the handler).
void handleInvokeCommand(const char16_t* command, InvokeArguments* arguments);

// MSG_CS: change to the server selected in combo box `comboId` of frame window `frameId`.
void changeServer(int32_t frameId, int32_t comboId);

} // namespace kavex
