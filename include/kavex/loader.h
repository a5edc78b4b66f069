/*
 * Kavex game loader interface.
 *
 * A game loader is a shared library (ELF .so; the launcher keeps the file
 * name "kavex3d.lod") that the Kavex micro-client downloads or finds locally,
 * verifies, loads and drives. This header is everything a game maker needs:
 * the names and exact signatures of the functions the library exports, the
 * window it draws into and the messages it may receive.
 *
 * Loading
 *   The launcher loads the library with dlopen(RTLD_NOW | RTLD_LOCAL). Build
 *   it with -Wl,-rpath,'$ORIGIN' so that libraries you ship beside it are
 *   found. Export the functions below with C linkage and default visibility
 *   (KAVEX_LOADER_EXPORT does both). The library is accepted only when the
 *   first six functions exist; _KavexProgress is optional.
 *
 *   A loader file must be signed (kavex-tool sign, an appended CMS signature
 *   by a certificate whose common name the launcher's build accepts and that
 *   chains to one of the build's trust anchors) unless the operator's build
 *   lists its digest as accepted (the program's own MD5 variant, printed by
 *   kavex-tool digest; not what md5sum prints). Anything else is refused
 *   before dlopen.
 *
 * The built-in loader
 *   The program carries a loader as its resource "kavex3d.lod" (the demo
 *   game's, in a default build); the default launcher.lua writes it into the
 *   data folder when no loader is there yet (setLoader). An operator replaces
 *   it without rebuilding: put the signed loader, named kavex3d.lod, in a
 *   folder and run "kavex-tool res-pack --into PROGRAM FOLDER". A loader the
 *   game page names (liburl, libmd5) replaces the local one when its digest
 *   differs.
 *
 * Threads
 *   Every call comes from the launcher's user-interface thread, from the
 *   idle turn of its message loop. Do not block in any of them: an update
 *   that waits for the network freezes the launcher's windows. Threads of
 *   your own are fine; they must be joined in _KavexDelete, because the
 *   library is unloaded right after it returns.
 *
 * Order of calls
 *   _KavexCreate once; _KavexSetup once per game parameter, in the order
 *   the game page gave them; then on every idle turn _KavexUpdate and, when
 *   it returned non-zero, _KavexRender; _KavexMessage whenever a window
 *   message reaches the render window after the first frame; _KavexDelete
 *   once before the library is unloaded. Until the first non-zero
 *   _KavexUpdate the launcher paints its loading screen into the window, so
 *   return 0 from _KavexUpdate until you have something to show.
 *
 * Strings
 *   Every text is UTF-16 (char16_t, native byte order), terminated by a zero
 *   unit, and owned by the launcher: copy what you want to keep.
 */
#ifndef KAVEX_LOADER_H
#define KAVEX_LOADER_H

#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#ifdef __cplusplus
#define KAVEX_LOADER_EXTERN extern "C"
#else
#define KAVEX_LOADER_EXTERN
#endif
#define KAVEX_LOADER_EXPORT KAVEX_LOADER_EXTERN __attribute__((visibility("default")))

/*
 * The window the loader draws into.
 *
 * On the desktop this is the X11 window id (an XID, as Xlib's `Window`) of
 * the render window, a child window the launcher keeps sized to the game
 * area. Open your own connection to the display (XOpenDisplay(NULL), the
 * launcher's DISPLAY is inherited) and draw into the window with Xlib,
 * Cairo's xlib surface, EGL or GLX; do not change the window's attributes or
 * select input on it: input arrives as messages (below). Query the size with
 * XGetWindowAttributes; it changes when the player resizes the main window.
 *
 * On a HiDPI desktop (GDK_SCALE=2, or the desktop's own scaling setting) the
 * launcher works in logical pixels and the window has device-scale device
 * pixels for each of them: a render area of 800 x 600 logical pixels is an
 * X window of 1600 x 1200. The launcher tells the loader the device scale
 * with KAVEX_MSG_DEVICESCALE (below); a loader that answers it with non-zero
 * gets its sizes and mouse positions in logical pixels and draws with the
 * scale applied (cairo_scale, or cairo_surface_set_device_scale on what it
 * draws into), so that text and lines are sharp and everything lands where
 * the pointer is. A loader that does not answer it (one written before the
 * message existed) gets every size and position in device pixels instead,
 * the X window's own, and keeps working as it always did.
 * The id itself can change too (the render window moves between top-level
 * windows): draw into the window each call names, not one kept from
 * _KavexCreate.
 *
 * Without a display (the launcher's headless mode, used for automation and
 * tests) the value is an opaque non-zero number that names no window:
 * render into nothing, but keep counting frames and answering as usual.
 */
typedef uint64_t KavexWindow;

/*
 * Messages passed to _KavexMessage: exactly the ones below, and only once the
 * first frame was rendered (KAVEX_MSG_DEVICESCALE and KAVEX_MSG_ACTIVATE also
 * before). The numbers and
 * parameter layouts are the classic window-message ones, so loaders ported
 * from other desktops keep their input code. No parameter is ever a pointer;
 * the launcher keeps every other message the render window gets (placement,
 * sizing limits, painting, the frame) to itself.
 *
 *   KAVEX_MSG_DEVICESCALE  wParam: the device scale, device pixels per
 *                          logical pixel in each direction (1 on an ordinary
 *                          desktop, 2 on a HiDPI one); lParam 0. Sent right
 *                          after _KavexCreate, before the game parameters,
 *                          and again whenever the scale changes. Return
 *                          non-zero to take sizes and mouse positions in
 *                          logical pixels from then on; 0 (or not handling
 *                          it) gets them in device pixels.
 *   KAVEX_MSG_ACTIVATE     wParam 1: the render window gained the keyboard
 *                          focus; 0: it lost it. Sent by the launcher itself
 *                          when the focus changes (also before the first
 *                          frame is rendered), lParam 0.
 *   KAVEX_MSG_SETFOCUS, KAVEX_MSG_KILLFOCUS
 *                          the render window got or lost the keyboard focus;
 *                          wParam and lParam carry no meaning.
 *   KAVEX_MSG_SIZE         lParam: client width (low 16 bits), height (high 16),
 *                          in logical or device pixels as KAVEX_MSG_DEVICESCALE
 *                          was answered.
 *   KAVEX_MSG_CLOSE        the player confirmed leaving the game while the
 *                          game page had asked to handle the close itself;
 *                          wParam and lParam 0.
 *   KAVEX_MSG_KEYDOWN/UP, KAVEX_MSG_SYSKEYDOWN/UP (with Alt)
 *                          wParam: the virtual key code (letters and digits
 *                          are their upper-case ASCII codes; see the
 *                          KAVEX_VK_* values); lParam: repeat count and flags.
 *   KAVEX_MSG_CHAR, KAVEX_MSG_SYSCHAR
 *                          wParam: one UTF-16 unit typed.
 *   KAVEX_MSG_MOUSEMOVE and the button messages (down, up, double click)
 *                          lParam: x (low 16 bits, signed) and y (high 16
 *                          bits, signed) in the render window's client area,
 *                          in logical or device pixels as
 *                          KAVEX_MSG_DEVICESCALE was answered; wParam: the
 *                          KAVEX_MK_* buttons held.
 *   KAVEX_MSG_MOUSEWHEEL   wParam high 16 bits: signed wheel delta (120 per
 *                          notch); lParam: screen position (logical or device
 *                          pixels, as above).
 *   KAVEX_MSG_GAMEREFRESH  wParam 1, lParam 0: the player asked for a
 *                          refresh of the game.
 *
 * Return non-zero from _KavexMessage when you handled the message.
 */
#define KAVEX_MSG_SIZE          0x0005u
#define KAVEX_MSG_ACTIVATE      0x0006u
#define KAVEX_MSG_SETFOCUS      0x0007u
#define KAVEX_MSG_KILLFOCUS     0x0008u
#define KAVEX_MSG_CLOSE         0x0010u
#define KAVEX_MSG_KEYDOWN       0x0100u
#define KAVEX_MSG_KEYUP         0x0101u
#define KAVEX_MSG_CHAR          0x0102u
#define KAVEX_MSG_SYSKEYDOWN    0x0104u
#define KAVEX_MSG_SYSKEYUP      0x0105u
#define KAVEX_MSG_SYSCHAR       0x0106u
#define KAVEX_MSG_MOUSEMOVE     0x0200u
#define KAVEX_MSG_LBUTTONDOWN   0x0201u
#define KAVEX_MSG_LBUTTONUP     0x0202u
#define KAVEX_MSG_LBUTTONDBLCLK 0x0203u
#define KAVEX_MSG_RBUTTONDOWN   0x0204u
#define KAVEX_MSG_RBUTTONUP     0x0205u
#define KAVEX_MSG_RBUTTONDBLCLK 0x0206u
#define KAVEX_MSG_MBUTTONDOWN   0x0207u
#define KAVEX_MSG_MBUTTONUP     0x0208u
#define KAVEX_MSG_MBUTTONDBLCLK 0x0209u
#define KAVEX_MSG_MOUSEWHEEL    0x020Au
#define KAVEX_MSG_GAMEREFRESH   0x0443u
#define KAVEX_MSG_DEVICESCALE   0x0450u

#define KAVEX_MK_LBUTTON 0x0001u
#define KAVEX_MK_RBUTTON 0x0002u
#define KAVEX_MK_SHIFT   0x0004u
#define KAVEX_MK_CONTROL 0x0008u
#define KAVEX_MK_MBUTTON 0x0010u

#define KAVEX_VK_BACK   0x08u
#define KAVEX_VK_TAB    0x09u
#define KAVEX_VK_RETURN 0x0Du
#define KAVEX_VK_SHIFT  0x10u
#define KAVEX_VK_ESCAPE 0x1Bu
#define KAVEX_VK_SPACE  0x20u
#define KAVEX_VK_LEFT   0x25u
#define KAVEX_VK_UP     0x26u
#define KAVEX_VK_RIGHT  0x27u
#define KAVEX_VK_DOWN   0x28u

/* The low and high 16 bits of a parameter, signed (mouse coordinates). */
#define KAVEX_LOWORD_SIGNED(value) ((int16_t)((uint64_t)(value) & 0xFFFFu))
#define KAVEX_HIWORD_SIGNED(value) ((int16_t)(((uint64_t)(value) >> 16) & 0xFFFFu))

/*
 * Called once after loading. `reserved1` to `reserved3` are empty texts and
 * `version` is 1 in this interface version. Return non-zero when the loader
 * is ready to take its parameters; on 0 the launcher still drives it, so
 * keep answering _KavexUpdate with 0 and it shows its loading screen.
 */
typedef int32_t (*KavexCreateFunction)(KavexWindow window, const char16_t* reserved1, const char16_t* reserved2,
                                       const char16_t* reserved3, int32_t version);
/*
 * One game parameter from the operator's game page (for example "param1" and
 * its value, "tickurl", "cdnip", "foaparam"), in the page's order. A name is
 * never empty.
 */
typedef void (*KavexSetupFunction)(const char16_t* name, const char16_t* value);
/*
 * Advances the game by `elapsedMs` milliseconds (the time since the previous
 * call). Return non-zero when a frame is ready to be rendered.
 */
typedef int32_t (*KavexUpdateFunction)(KavexWindow window, uint32_t elapsedMs);
/* Draws the frame the last update prepared into the window. */
typedef void (*KavexRenderFunction)(KavexWindow window);
/* A window message (above); non-zero when the loader handled it. */
typedef intptr_t (*KavexMessageFunction)(KavexWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam);
/* The last call: release everything, join your threads. */
typedef void (*KavexDeleteFunction)(KavexWindow window);
/* Optional; looked up but never called in this interface version. */
typedef void (*KavexProgressFunction)(void);

/* The exported names. */
#define KAVEX_EXPORT_CREATE   "_KavexCreate"
#define KAVEX_EXPORT_DELETE   "_KavexDelete"
#define KAVEX_EXPORT_SETUP    "_KavexSetup"
#define KAVEX_EXPORT_UPDATE   "_KavexUpdate"
#define KAVEX_EXPORT_RENDER   "_KavexRender"
#define KAVEX_EXPORT_MESSAGE  "_KavexMessage"
#define KAVEX_EXPORT_PROGRESS "_KavexProgress"

/*
 * Declarations for the loader's own definitions:
 *
 *   KAVEX_LOADER_EXPORT int32_t _KavexCreate(KavexWindow window, ...) { ... }
 */
KAVEX_LOADER_EXPORT int32_t _KavexCreate(KavexWindow window, const char16_t* reserved1, const char16_t* reserved2,
                                         const char16_t* reserved3, int32_t version);
KAVEX_LOADER_EXPORT void _KavexSetup(const char16_t* name, const char16_t* value);
KAVEX_LOADER_EXPORT int32_t _KavexUpdate(KavexWindow window, uint32_t elapsedMs);
KAVEX_LOADER_EXPORT void _KavexRender(KavexWindow window);
KAVEX_LOADER_EXPORT intptr_t _KavexMessage(KavexWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam);
KAVEX_LOADER_EXPORT void _KavexDelete(KavexWindow window);
KAVEX_LOADER_EXPORT void _KavexProgress(void);

#endif /* KAVEX_LOADER_H */
