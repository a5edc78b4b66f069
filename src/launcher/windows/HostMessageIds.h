// The numbers of the messages through which pages, the game, the tray icon
// and the frame windows reach the host (the handler is web/HostMessages.h).
// Every folder names them from here.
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

} // namespace kavex
