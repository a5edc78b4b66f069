#include "launcher/windows/FrameWindow.h"

#include "common/Log.h"
#include "launcher/windows/RegionData.h"
#include "launcher/windows/SkinPictures.h"
#include "script/IScriptManager.h"
#include "ui/Window.h"

namespace kavex {

using namespace ui;

namespace {

FrameMessageHook gFrameMessageHook = nullptr;
FrameButtonClickHandler gFrameButtonClickHandler = nullptr;

LRESULT FrameWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

struct FrameStyle {
    uint32_t style = 0;
    uint32_t exStyle = 0;
};

FrameStyle StyleForType(int32_t type) {
    switch (type) {
    case FrameWindow::_TYPE_LAYERED:
    case FrameWindow::_TYPE_PAINTED: return {WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX, 0};
    case FrameWindow::_TYPE_TOOL: return {WS_POPUP, WS_EX_TOOLWINDOW};
    default: return {};
    }
}

bool RegisterFrameClass() {
    return RegisterClass(_FRAME_WINDOW_CLASS, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, &FrameWindowProc);
}

// Draws the whole frame into an off-screen picture and hands it to the
// window system with its alpha, which then shapes and blends the window.
void RepaintLayered(FrameWindow& frame) {
    RECT window;
    if (!GetWindowRect(frame.mHwnd, &window) || window.Width() <= 0 || window.Height() <= 0) return;
    Surface pixels(window.Width(), window.Height(), GetDeviceScale(frame.mHwnd));
    if (!pixels.IsValid()) return;
    {
        Canvas canvas(pixels);
        paintFrame(frame, canvas, window.Width(), window.Height());
    }
    if ((GetExStyle(frame.mHwnd) & WS_EX_LAYERED) == 0) {
        SetExStyle(frame.mHwnd, GetExStyle(frame.mHwnd) | WS_EX_LAYERED);
    }
    POINT position{window.left, window.top};
    UpdateLayeredWindow(frame.mHwnd, &position, std::move(pixels));
}

void PaintOrdinary(FrameWindow& frame) {
    RECT paintRect;
    Canvas* canvas = BeginPaint(frame.mHwnd, &paintRect);
    if (canvas != nullptr) {
        RECT window;
        GetWindowRect(frame.mHwnd, &window);
        paintFrame(frame, *canvas, window.Width(), window.Height());
    }
    EndPaint(frame.mHwnd);
}

// Scanning the table again tells whether a hook or a click handler destroyed
// the frame while it was being served.
bool StillAlive(const FrameWindow* frame, HWND hwnd) {
    return frameWindowTable().Contains(frame) && frame->mHwnd == hwnd;
}

// The first button under the point, or -1.
int32_t ButtonAt(const FrameWindow& frame, const POINT& point) {
    for (size_t i = 0; i < frame.mButtons.size(); ++i) {
        if (frame.mButtons[i].mRect.StrictlyContains(point.x, point.y)) return int32_t(i);
    }
    return -1;
}

// Hover for every button under the cursor, up for every other; redraws the changed ones.
bool UpdateHover(FrameWindow& frame, const POINT& cursor) {
    bool overButton = false;
    bool changed = false;
    for (size_t i = 0; i < frame.mButtons.size(); ++i) {
        FrameButton& button = frame.mButtons[i];
        const bool inside = button.mRect.StrictlyContains(cursor.x, cursor.y);
        overButton = overButton || inside;
        const int32_t state = inside ? FrameButton::_STATE_HOVER : FrameButton::_STATE_UP;
        if (button.mState == state) continue;
        button.mState = state;
        if (frame.mType == FrameWindow::_TYPE_LAYERED) {
            changed = true;
        } else {
            redrawFrameButton(&frame, i);
        }
    }
    // A layered window is always drawn whole, so several changes cost one repaint.
    if (changed) RepaintLayered(frame);
    return overButton;
}

// Every button back to its normal look. The cursor's leaving is not the
// only way a button stops being under it: a click that opens a dialog or
// hides the window takes the cursor away without a move over the window.
void ClearHover(FrameWindow& frame) {
    bool changed = false;
    for (size_t i = 0; i < frame.mButtons.size(); ++i) {
        FrameButton& button = frame.mButtons[i];
        if (button.mState != FrameButton::_STATE_HOVER && button.mState != FrameButton::_STATE_PRESSED) continue;
        button.mState = FrameButton::_STATE_UP;
        if (frame.mType == FrameWindow::_TYPE_LAYERED) {
            changed = true;
        } else {
            redrawFrameButton(&frame, i);
        }
    }
    if (changed) RepaintLayered(frame);
}

void PressButtons(FrameWindow& frame, const POINT& cursor) {
    for (size_t i = 0; i < frame.mButtons.size(); ++i) {
        FrameButton& button = frame.mButtons[i];
        if (!button.mRect.StrictlyContains(cursor.x, cursor.y) || button.mState == FrameButton::_STATE_PRESSED) continue;
        button.mState = FrameButton::_STATE_PRESSED;
        redrawFrameButton(&frame, i);
    }
}

// A release over a button clicks it, wherever the press began. The click
// handler may add buttons or destroy the frame, so the loop works on
// indexes and checks the frame again after every click.
void ReleaseButtons(FrameWindow* frame, HWND hwnd, const POINT& cursor) {
    for (size_t i = 0; StillAlive(frame, hwnd) && i < frame->mButtons.size(); ++i) {
        FrameButton& button = frame->mButtons[i];
        if (!button.mRect.StrictlyContains(cursor.x, cursor.y)) continue;
        if (button.mState != FrameButton::_STATE_HOVER) {
            button.mState = FrameButton::_STATE_HOVER;
            redrawFrameButton(frame, i);
        }
        if (gFrameButtonClickHandler != nullptr) {
            gFrameButtonClickHandler(button.mKind, button.mScriptButton, frame);
        }
    }
}

LRESULT FrameWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    FrameWindow* frame = frameWindowTable().FindByHandle(hwnd);
    if (frame == nullptr) return DefWindowProc(hwnd, message, wParam, lParam);

    // Hit tests use where the cursor is now, not the coordinates the message
    // carries. Asking the desktop is a round trip to the display, so only the
    // messages that test a place ask for it.
    auto cursorNow = [hwnd] {
        POINT cursor;
        GetCursorPos(&cursor);
        ScreenToClient(hwnd, &cursor);
        return cursor;
    };

    if (gFrameMessageHook != nullptr) {
        if (gFrameMessageHook(message, wParam, lParam, frame)) return 0;
        if (!StillAlive(frame, hwnd)) return DefWindowProc(hwnd, message, wParam, lParam);
    }

    switch (message) {
    case WM_CLOSE:
        // The hook closes frame windows; without one, closing any of them ends the thread's loop.
        PostQuitMessage(0);
        break;
    case WM_NCPAINT:
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        if (frame->mType == FrameWindow::_TYPE_LAYERED) {
            // Validate first, so that no further WM_PAINT is queued, then put the layered picture up.
            RECT paintRect;
            BeginPaint(hwnd, &paintRect);
            EndPaint(hwnd);
            RepaintLayered(*frame);
        } else {
            PaintOrdinary(*frame);
        }
        return 0;
    case WM_LBUTTONDOWN:
        PressButtons(*frame, cursorNow());
        break;
    case WM_LBUTTONUP:
        ReleaseButtons(frame, hwnd, cursorNow());
        if (!StillAlive(frame, hwnd)) return 0;
        break;
    case WM_NCHITTEST:
        return UpdateHover(*frame, cursorNow()) ? HTCLIENT : HTCAPTION;
    case WM_MOVE:
    case WM_MOUSEACTIVATE:
        if (frame->mAttachedWindow != nullptr && frame->mFollowAttached) placeAttached(frame);
        break;
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE) {
            ClearHover(*frame);
        } else if (frame->mAttachedWindow != nullptr && frame->mFollowAttached) {
            placeAttached(frame);
        }
        break;
    case WM_MOUSELEAVE:
    case WM_NCMOUSELEAVE:
        // Also sent between the client and the caption part of this window:
        // the cursor's place now decides.
        UpdateHover(*frame, cursorNow());
        break;
    case WM_SHOWWINDOW:
        if (wParam == 0) ClearHover(*frame);
        break;
    case WM_SETCURSOR: {
        const int32_t index = ButtonAt(*frame, cursorNow());
        if (index < 0) break;
        SetCursor(frame->mButtons[size_t(index)].CursorId());
        return 1;
    }
    case WM_NCDESTROY:
        // Destroyed from outside (default close handling): the record must not keep a dead handle.
        frame->mHwnd = nullptr;
        break;
    default:
        break;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

void ReleaseWidgets(FrameWindow& frame) {
    IScriptManager* scripts = GetScriptManager();
    for (FrameButton& button : frame.mButtons) {
        if (button.mScriptButton != nullptr && scripts != nullptr) scripts->ReleaseNativeRef(button.mScriptButton);
        button.mScriptButton = nullptr;
        button.mImageUp.reset();
        button.mImageHover.reset();
        button.mImagePressed.reset();
    }
    frame.mBackground.reset();
}

} // namespace

FrameWindow* FrameWindowTable::Get(int32_t id) const {
    if (id < 0 || id >= _SLOT_COUNT) return nullptr;
    return mSlots[size_t(id)].get();
}

FrameWindow* FrameWindowTable::FindByHandle(HWND hwnd) const {
    if (hwnd == nullptr) return nullptr;
    for (const auto& slot : mSlots) {
        if (slot != nullptr && slot->mHwnd == hwnd) return slot.get();
    }
    return nullptr;
}

bool FrameWindowTable::Contains(const FrameWindow* frame) const {
    if (frame == nullptr) return false;
    for (const auto& slot : mSlots) {
        if (slot.get() == frame) return true;
    }
    return false;
}

FrameWindowTable& frameWindowTable() {
    static FrameWindowTable table;
    return table;
}

void setFrameMessageHook(FrameMessageHook hook) { gFrameMessageHook = hook; }
void setFrameButtonClickHandler(FrameButtonClickHandler handler) { gFrameButtonClickHandler = handler; }

bool createFrameWindow(int32_t id, const String& title, int32_t x, int32_t y, int32_t width, int32_t height,
                       int32_t type) {
    FrameWindowTable& table = frameWindowTable();
    if (id < 0 || id >= FrameWindowTable::_SLOT_COUNT || table.mSlots[size_t(id)] != nullptr) return false;
    if (!RegisterFrameClass()) return false;

    auto frame = std::make_unique<FrameWindow>();
    frame->mId = id;
    frame->mType = type;
    frame->mWidth = width;
    frame->mHeight = height;
    const FrameStyle style = StyleForType(type);
    frame->mHwnd = CreateWindowEx(style.exStyle, _FRAME_WINDOW_CLASS, title.c_str(), style.style, x, y, width, height,
                                  nullptr);
    if (frame->mHwnd == nullptr) return false;

    FrameWindow* entered = frame.get();
    table.mSlots[size_t(id)] = std::move(frame);
    if (entered->mOnCreated && !entered->mOnCreated()) {
        destroyFrameWindow(entered);
        return false;
    }
    return true;
}

bool setFrameBackground(int32_t id, const String& name) {
    FrameWindow* frame = frameWindowTable().Get(id);
    if (frame == nullptr) return false;
    std::unique_ptr<Image> picture = loadSkinPicture(name);
    if (picture == nullptr) return false;
    frame->mBackground = std::move(picture);
    if (frame->mHwnd != nullptr) {
        InvalidateRect(frame->mHwnd, nullptr, true);
        UpdateWindow(frame->mHwnd);
    }
    return true;
}

bool setFrameRegion(int32_t id, const String& name) {
    FrameWindow* frame = frameWindowTable().Get(id);
    if (frame == nullptr || frame->mHwnd == nullptr) return false;
    ByteBuffer bytes;
    if (!loadSkinResource(name, bytes)) return false;
    std::vector<RECT> rects;
    if (!parseRegionData(bytes.Data(), bytes.Size(), rects)) {
        Trace(u"[MC] Region resource %ls is not a valid region", name.c_str());
        return false;
    }
    SetWindowRgn(frame->mHwnd, rects, true);
    // The region now shapes the window, so it paints ordinarily; a layered
    // picture would otherwise hide what WM_PAINT draws.
    frame->mType = FrameWindow::_TYPE_PAINTED;
    if ((GetExStyle(frame->mHwnd) & WS_EX_LAYERED) != 0) {
        SetExStyle(frame->mHwnd, GetExStyle(frame->mHwnd) & ~WS_EX_LAYERED);
    }
    InvalidateRect(frame->mHwnd, nullptr, true);
    return true;
}

bool moveFrame(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height) {
    FrameWindow* frame = frameWindowTable().Get(id);
    if (frame == nullptr || frame->mHwnd == nullptr) return false;
    return MoveWindow(frame->mHwnd, x, y, width, height, true);
}

void attachWindow(FrameWindow* frame, HWND window, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (frame == nullptr) return;
    frame->mAttachedWindow = window;
    frame->mAttachedX = x;
    frame->mAttachedY = y;
    frame->mAttachedWidth = width;
    frame->mAttachedHeight = height;
}

void followAttached(FrameWindow* frame, bool follow) {
    if (frame != nullptr) frame->mFollowAttached = follow;
}

void placeAttached(FrameWindow* frame) {
    if (frame == nullptr || frame->mHwnd == nullptr || frame->mAttachedWindow == nullptr) return;
    if (!IsWindow(frame->mAttachedWindow)) return;
    RECT window;
    if (!GetWindowRect(frame->mHwnd, &window)) return;
    // The attached page only follows the frame: it must not take the
    // activation, or activating the frame would activate the page, which
    // hands it back to the frame, which places the page again, without end.
    SetWindowPos(frame->mAttachedWindow, HWND_TOP, window.left + frame->mAttachedX, window.top + frame->mAttachedY,
                 frame->mAttachedWidth, frame->mAttachedHeight, SWP_NOSENDCHANGING | SWP_NOACTIVATE);
}

void paintFrame(const FrameWindow& frame, Canvas& canvas, int32_t width, int32_t height) {
    if (frame.mBackground != nullptr) canvas.DrawImage(frame.mBackground.get(), 0, 0, width, height);
    for (const FrameButton& button : frame.mButtons) button.Draw(canvas);
    for (const FrameLabel& label : frame.mLabels) label.Draw(canvas);
    for (const FrameProgressBar& bar : frame.mProgressBars) bar.Draw(canvas);
}

void redrawFrame(FrameWindow* frame) {
    if (frame == nullptr || frame->mHwnd == nullptr) return;
    if (frame->mType == FrameWindow::_TYPE_LAYERED) {
        RepaintLayered(*frame);
    } else {
        InvalidateRect(frame->mHwnd, nullptr, true);
        UpdateWindow(frame->mHwnd);
    }
}

void redrawFrameButton(FrameWindow* frame, size_t buttonIndex) {
    if (frame == nullptr || frame->mHwnd == nullptr || buttonIndex >= frame->mButtons.size()) return;
    if (frame->mType == FrameWindow::_TYPE_LAYERED) {
        RepaintLayered(*frame);
        return;
    }
    Canvas* canvas = GetDC(frame->mHwnd);
    if (canvas == nullptr) return;
    const FrameButton& button = frame->mButtons[buttonIndex];
    // The button's own pictures may be translucent: put the skin back under
    // it first so the looks do not pile up on each other.
    RECT window;
    GetWindowRect(frame->mHwnd, &window);
    canvas->Save();
    canvas->ClipRect(button.mRect.ToRect());
    if (frame->mBackground != nullptr) {
        canvas->DrawImage(frame->mBackground.get(), 0, 0, window.Width(), window.Height());
    }
    button.Draw(*canvas);
    canvas->Restore();
    ReleaseDC(frame->mHwnd, canvas);
}

void destroyFrameWindow(FrameWindow* frame) {
    FrameWindowTable& table = frameWindowTable();
    if (!table.Contains(frame)) return;
    // The record leaves the table first, so that the messages of the
    // destruction go to default processing, and lives on until the window
    // and its child controls are gone.
    std::unique_ptr<FrameWindow> record = std::move(table.mSlots[size_t(frame->mId)]);
    ReleaseWidgets(*record);
    const HWND hwnd = record->mHwnd;
    if (record->mOnDestroying) record->mOnDestroying(hwnd);
    if (hwnd != nullptr && IsWindow(hwnd)) DestroyWindow(hwnd);
}

void destroyAllFrameWindows() {
    for (int32_t id = 0; id < FrameWindowTable::_SLOT_COUNT; ++id) {
        destroyFrameWindow(frameWindowTable().Get(id));
    }
}

} // namespace kavex
