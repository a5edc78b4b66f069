// The message model's basic types and numbers.
//
// Window procedures throughout the program are written against the classic
// desktop message model: messages are numbered and carry two parameters with
// the numbers and meanings below, so that window code reads the same on every
// backend. Only the numbers the program uses are listed.
#pragma once

#include <cstdint>

namespace kavex::ui {

// Declared but never defined, so HWND points to an incomplete type: handles can be stored,
// compared and passed, but never dereferenced.
struct WindowTag;
using HWND    = WindowTag*;   // opaque; null is "no window"
using UINT    = uint32_t;
using WPARAM  = uintptr_t;
using LPARAM  = intptr_t;
using LRESULT = intptr_t;

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

struct POINT { int32_t x = 0, y = 0; };
struct SIZE  { int32_t cx = 0, cy = 0; };
// Width and Height are plain differences, so left 10, right 30 gives a width of 20; nothing keeps
// right above left, and an inverted rectangle gives a negative size.
struct RECT {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    bool operator==(const RECT&) const = default;
};

// Every member starts at zero or null, so a default-made MSG names no window and carries message
// WM_NULL.
struct MSG {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    uint32_t time = 0;
    POINT pt;
};

struct MINMAXINFO {
    POINT ptReserved, ptMaxSize, ptMaxPosition, ptMinTrackSize, ptMaxTrackSize;
};

struct WINDOWPOS {
    HWND hwnd = nullptr, hwndInsertAfter = nullptr;
    int32_t x = 0, y = 0, cx = 0, cy = 0;
    UINT flags = 0;
};

// lParam of WM_NCCREATE and WM_CREATE.
struct CREATESTRUCT {
    // The size and position members are declared cy, cx, y, x, so initialising them by position
    // must follow that order, not x, y, cx, cy.
    void* lpCreateParams = nullptr;
    HWND hwndParent = nullptr;
    int32_t cy = 0, cx = 0, y = 0, x = 0;
    uint32_t style = 0;
    const char16_t* lpszName = nullptr;
    const char16_t* lpszClass = nullptr;
    uint32_t dwExStyle = 0;
};

struct NCCALCSIZE_PARAMS {
    RECT rgrc[3];
    WINDOWPOS* lppos = nullptr;
};

// Parameter packing helpers, as the classic model defines them.
constexpr uint16_t LOWORD(uintptr_t v) { return uint16_t(v & 0xFFFF); }
// Takes bits 16 to 31 only; on a 64-bit WPARAM anything above them is dropped.
constexpr uint16_t HIWORD(uintptr_t v) { return uint16_t((v >> 16) & 0xFFFF); }
// Sign-extends through int16_t, so a low word of 0xFFFF reads as -1 rather than the 65535 that
// LOWORD would give; coordinates left of or above a window stay negative.
constexpr int32_t GET_X_LPARAM(LPARAM v) { return int16_t(v & 0xFFFF); }
constexpr int32_t GET_Y_LPARAM(LPARAM v) { return int16_t((v >> 16) & 0xFFFF); }
// Each half is cut to 16 bits and the pair is widened from uint32_t, so the result is never
// negative: MAKELPARAM(-5, 3) packs 0xFFFB and 0x0003 into 0x3FFFB, from which GET_X_LPARAM gives
// -5 again and GET_Y_LPARAM gives 3.
constexpr LPARAM MAKELPARAM(int32_t lo, int32_t hi) { return LPARAM(uint32_t((uint16_t(lo)) | (uint32_t(uint16_t(hi)) << 16))); }
constexpr WPARAM MAKEWPARAM(int32_t lo, int32_t hi) { return WPARAM(uint32_t((uint16_t(lo)) | (uint32_t(uint16_t(hi)) << 16))); }

// Window messages.
enum : UINT {
    WM_NULL = 0x0000, WM_CREATE = 0x0001, WM_DESTROY = 0x0002, WM_MOVE = 0x0003, WM_SIZE = 0x0005,
    WM_ACTIVATE = 0x0006, WM_SETFOCUS = 0x0007, WM_KILLFOCUS = 0x0008, WM_ENABLE = 0x000A,
    WM_SETTEXT = 0x000C, WM_GETTEXT = 0x000D, WM_PAINT = 0x000F, WM_CLOSE = 0x0010, WM_QUIT = 0x0012,
    WM_ERASEBKGND = 0x0014, WM_SHOWWINDOW = 0x0018, WM_ACTIVATEAPP = 0x001C, WM_CANCELMODE = 0x001F,
    WM_SETCURSOR = 0x0020, WM_MOUSEACTIVATE = 0x0021, WM_GETMINMAXINFO = 0x0024, WM_SETFONT = 0x0030,
    WM_GETFONT = 0x0031, WM_WINDOWPOSCHANGING = 0x0046, WM_WINDOWPOSCHANGED = 0x0047,
    WM_CONTEXTMENU = 0x007B, WM_SETICON = 0x0080, WM_NCCREATE = 0x0081, WM_NCDESTROY = 0x0082,
    WM_NCCALCSIZE = 0x0083, WM_NCHITTEST = 0x0084, WM_NCPAINT = 0x0085, WM_NCACTIVATE = 0x0086,
    WM_NCMOUSEMOVE = 0x00A0, WM_NCLBUTTONDOWN = 0x00A1, WM_NCLBUTTONUP = 0x00A2,
    WM_NCLBUTTONDBLCLK = 0x00A3, WM_NCRBUTTONDOWN = 0x00A4, WM_NCRBUTTONUP = 0x00A5,
    WM_KEYDOWN = 0x0100, WM_KEYUP = 0x0101, WM_CHAR = 0x0102, WM_SYSKEYDOWN = 0x0104, WM_SYSKEYUP = 0x0105,
    WM_COMMAND = 0x0111, WM_SYSCOMMAND = 0x0112, WM_TIMER = 0x0113,
    WM_MOUSEMOVE = 0x0200, WM_LBUTTONDOWN = 0x0201, WM_LBUTTONUP = 0x0202, WM_LBUTTONDBLCLK = 0x0203,
    WM_RBUTTONDOWN = 0x0204, WM_RBUTTONUP = 0x0205, WM_RBUTTONDBLCLK = 0x0206,
    WM_MBUTTONDOWN = 0x0207, WM_MBUTTONUP = 0x0208, WM_MOUSEWHEEL = 0x020A, WM_CAPTURECHANGED = 0x0215,
    WM_IME_REQUEST = 0x0288, WM_NCMOUSELEAVE = 0x02A2, WM_MOUSELEAVE = 0x02A3, WM_HOTKEY = 0x0312,
    // WM_USER (1024) starts the numbers a window class defines for itself; a web event of kind 250
    // therefore arrives as 1274.
    WM_USER = 0x0400, WM_APP = 0x8000,
};

// Hit-test results.
enum : int32_t {
    // Signed, since HTERROR and HTTRANSPARENT are negative and come back through LRESULT.
    HTERROR = -2, HTTRANSPARENT = -1, HTNOWHERE = 0, HTCLIENT = 1, HTCAPTION = 2, HTSYSMENU = 3, HTMENU = 5,
    HTMINBUTTON = 8, HTMAXBUTTON = 9, HTLEFT = 10, HTRIGHT = 11, HTTOP = 12, HTTOPLEFT = 13,
    HTTOPRIGHT = 14, HTBOTTOM = 15, HTBOTTOMLEFT = 16, HTBOTTOMRIGHT = 17, HTBORDER = 18, HTCLOSE = 20,
};

// ShowWindow commands.
enum : int32_t {
    // SW_SHOWMAXIMIZED and SW_MAXIMIZE are two names for the same command, 3, so a switch over
    // these values can list only one of them.
    SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOWMINIMIZED = 2, SW_SHOWMAXIMIZED = 3, SW_MAXIMIZE = 3,
    SW_SHOWNOACTIVATE = 4, SW_SHOW = 5, SW_MINIMIZE = 6, SW_SHOWMINNOACTIVE = 7, SW_SHOWNA = 8,
    SW_RESTORE = 9,
};

// Window styles and extended styles.
enum : uint32_t {
    // WS_OVERLAPPED is zero, so style & WS_OVERLAPPED is always zero; it stands for the absence of
    // WS_POPUP and WS_CHILD.
    WS_OVERLAPPED = 0x00000000u, WS_POPUP = 0x80000000u, WS_CHILD = 0x40000000u,
    WS_MINIMIZE = 0x20000000u, WS_VISIBLE = 0x10000000u, WS_DISABLED = 0x08000000u,
    WS_CLIPSIBLINGS = 0x04000000u, WS_CLIPCHILDREN = 0x02000000u, WS_MAXIMIZE = 0x01000000u,
    // WS_CAPTION is WS_BORDER | WS_DLGFRAME (0x00800000 | 0x00400000), so style & WS_CAPTION is
    // nonzero when either bit alone is set; a full caption needs (style & WS_CAPTION) ==
    // WS_CAPTION.
    WS_CAPTION = 0x00C00000u, WS_BORDER = 0x00800000u, WS_DLGFRAME = 0x00400000u,
    WS_VSCROLL = 0x00200000u, WS_HSCROLL = 0x00100000u, WS_SYSMENU = 0x00080000u,
    WS_THICKFRAME = 0x00040000u, WS_MINIMIZEBOX = 0x00020000u, WS_MAXIMIZEBOX = 0x00010000u,
};
enum : uint32_t {
    WS_EX_TOPMOST = 0x00000008u, WS_EX_TOOLWINDOW = 0x00000080u, WS_EX_CLIENTEDGE = 0x00000200u,
    WS_EX_APPWINDOW = 0x00040000u, WS_EX_LAYERED = 0x00080000u,
};

// Class styles.
enum : uint32_t { CS_VREDRAW = 0x0001, CS_HREDRAW = 0x0002, CS_DBLCLKS = 0x0008 };

// SetWindowPos flags and z-order places.
enum : uint32_t {
    SWP_NOSIZE = 0x0001, SWP_NOMOVE = 0x0002, SWP_NOZORDER = 0x0004, SWP_NOREDRAW = 0x0008,
    SWP_NOACTIVATE = 0x0010, SWP_FRAMECHANGED = 0x0020, SWP_SHOWWINDOW = 0x0040,
    SWP_HIDEWINDOW = 0x0080, SWP_NOOWNERZORDER = 0x0200, SWP_NOSENDCHANGING = 0x0400,
};
// HWND_TOP is null, the same value as no window; the other three places are the sentinel addresses
// 1, -1 and -2, only to be compared, never dereferenced.
inline HWND const HWND_TOP = nullptr;
inline HWND const HWND_BOTTOM = reinterpret_cast<HWND>(intptr_t(1));
inline HWND const HWND_TOPMOST = reinterpret_cast<HWND>(intptr_t(-1));
inline HWND const HWND_NOTOPMOST = reinterpret_cast<HWND>(intptr_t(-2));

// Control classes' messages and styles.
enum : UINT {
    BM_GETCHECK = 0x00F0, BM_SETCHECK = 0x00F1,
    CB_ADDSTRING = 0x0143, CB_GETCOUNT = 0x0146, CB_GETCURSEL = 0x0147, CB_GETLBTEXT = 0x0148,
    CB_GETLBTEXTLEN = 0x0149, CB_GETDROPPEDSTATE = 0x0157,
    CB_RESETCONTENT = 0x014B, CB_SETCURSEL = 0x014E, CB_SHOWDROPDOWN = 0x014F, CB_SETITEMHEIGHT = 0x0153,
    CB_GETITEMHEIGHT = 0x0154,
    // These reuse WM_USER + 1 and + 2, numbers any window class may define for itself, so they
    // mean hot-key requests only when sent to a hot-key control.
    HKM_SETHOTKEY = WM_USER + 1, HKM_GETHOTKEY = WM_USER + 2,
};
enum : uint32_t { BST_UNCHECKED = 0, BST_CHECKED = 1 };
enum : uint32_t { BS_AUTOCHECKBOX = 0x0003, BS_FLAT = 0x8000, CBS_DROPDOWNLIST = 0x0003 };
enum : uint32_t { CBN_SELCHANGE = 1, CBN_DROPDOWN = 7, CBN_CLOSEUP = 8, BN_CLICKED = 0 };
enum : int32_t { CB_ERR = -1 };
// The two modifier sets order their bits differently: shift is 0x01 here but 0x04 below, alt the
// reverse, control 0x02 in both, so converting between them swaps bits 0 and 2.
enum : uint32_t { HOTKEYF_SHIFT = 0x01, HOTKEYF_CONTROL = 0x02, HOTKEYF_ALT = 0x04, HOTKEYF_EXT = 0x08 };
enum : uint32_t { MOD_ALT = 0x0001, MOD_CONTROL = 0x0002, MOD_SHIFT = 0x0004, MOD_WIN = 0x0008 };

// Mouse key state in wParam of mouse messages.
enum : uint32_t { MK_LBUTTON = 0x0001, MK_RBUTTON = 0x0002, MK_SHIFT = 0x0004, MK_CONTROL = 0x0008 };

// WM_SIZE kinds, WM_ACTIVATE states, WM_MOUSEACTIVATE results, WM_SYSCOMMAND commands.
enum : uint32_t { SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2 };
enum : uint32_t { WA_INACTIVE = 0, WA_ACTIVE = 1, WA_CLICKACTIVE = 2 };
enum : uint32_t { MA_ACTIVATE = 1, MA_ACTIVATEANDEAT = 2, MA_NOACTIVATE = 3, MA_NOACTIVATEANDEAT = 4 };
enum : uint32_t { SC_MINIMIZE = 0xF020, SC_MAXIMIZE = 0xF030, SC_CLOSE = 0xF060, SC_RESTORE = 0xF120 };
// WM_SETICON kinds.
enum : uint32_t { ICON_SMALL = 0, ICON_BIG = 1 };

// Message boxes.
enum : uint32_t {
    // MB_ICONWARNING (0x30) is MB_ICONERROR | MB_ICONQUESTION, so icons must be compared under the
    // mask 0x70, not tested bit by bit; MB_OK is zero and likewise cannot be tested as a bit.
    MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_YESNO = 0x4, MB_ICONERROR = 0x10, MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30, MB_ICONINFORMATION = 0x40,
};
enum : int32_t { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

// PeekMessage removal.
enum : uint32_t { PM_NOREMOVE = 0, PM_REMOVE = 1 };

// System metrics the program asks for.
// The frame metrics are the program's own fixed values (see GetSystemMetrics).
enum : int32_t { SM_CXSCREEN = 0, SM_CYSCREEN = 1, SM_CYCAPTION = 4, SM_CXBORDER = 5, SM_CYBORDER = 6,
                 SM_CXDLGFRAME = 7, SM_CYDLGFRAME = 8, SM_CYMENU = 15, SM_CXFRAME = 32, SM_CYFRAME = 33,
                 SM_CXEDGE = 45, SM_CYEDGE = 46 };

// Cursors.
enum : int32_t { IDC_ARROW = 32512, IDC_IBEAM = 32513, IDC_WAIT = 32514, IDC_SIZENWSE = 32642,
                 IDC_SIZENESW = 32643, IDC_SIZEWE = 32644, IDC_SIZENS = 32645, IDC_HAND = 32649 };

// Virtual keys.
enum : uint32_t {
    VK_BACK = 0x08, VK_TAB = 0x09, VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12,
    VK_ESCAPE = 0x1B, VK_SPACE = 0x20, VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24,
    VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28, VK_INSERT = 0x2D, VK_DELETE = 0x2E,
    // The function keys are consecutive: VK_F12 is VK_F1 + 11 (0x7B) and VK_F24 is VK_F1 + 23
    // (0x87), so function key n is VK_F1 + n - 1.
    VK_F1 = 0x70, VK_F12 = 0x7B, VK_F24 = 0x87,
};

// Text drawing formats.
enum : uint32_t { DT_LEFT = 0x0, DT_CENTER = 0x1, DT_RIGHT = 0x2, DT_VCENTER = 0x4, DT_WORDBREAK = 0x10,
                  // DT_LEFT is zero, so left alignment is the absence of DT_CENTER and DT_RIGHT
                  // and cannot be tested as a bit.
                  DT_SINGLELINE = 0x20 };

} // namespace kavex::ui
