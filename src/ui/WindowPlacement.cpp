// Showing, placement, z-order, parents, activation and focus.
//
// Every change goes through ApplyWindowPos so that WM_WINDOWPOSCHANGING,
// WM_NCCALCSIZE, WM_WINDOWPOSCHANGED and (from the default procedure)
// WM_MOVE and WM_SIZE go out in one order, and only when something changed.
#include <algorithm>

#include "common/Log.h"
#include "ui/WindowInternal.h"

namespace kavex::ui {
namespace detail {

namespace {

// Gives the list a window's z-order lives in: the parent's children for a child window, or the
// system's top-level list. In every such list the front element is the top of the z-order.
std::vector<WindowRecord*>& SiblingsOf(WindowRecord* w) {
    return w->parent != nullptr ? w->parent->children : System().topLevels;
}

// Moves w within its sibling list; returns whether its place changed.
bool PlaceInZOrder(WindowRecord* w, HWND insertAfter) {
    // Returns false without changing anything when w is not in its own sibling list.
    auto& list = SiblingsOf(w);
    auto old = std::find(list.begin(), list.end(), w);
    if (old == list.end()) return false;
    // The index is taken before the erase. Inserting back at the same index into the list without
    // w restores the old order, so comparing index with oldIndex detects a move that changed
    // nothing.
    size_t oldIndex = size_t(old - list.begin());
    bool oldTopmost = w->topmost;
    list.erase(old);
    bool topLevel = w->parent == nullptr;
    // Only top-level windows join or leave the topmost band. For a child, HWND_TOPMOST and
    // HWND_NOTOPMOST act like HWND_TOP.
    if (topLevel && insertAfter == HWND_TOPMOST) w->topmost = true;
    if (topLevel && insertAfter == HWND_NOTOPMOST) w->topmost = false;
    size_t index = 0;
    // The topmost band always lies above the others.
    auto bandStart = [&]() -> size_t {
        // Gives the first slot of w's band in the list, which no longer holds w. A child or a
        // topmost window gets 0. A normal top-level window gets the slot after the leading run of
        // topmost windows. With [T1, T2, A, B] where T1 and T2 are topmost, a normal w gets 2.
        if (!topLevel || w->topmost) return 0;
        size_t i = 0;
        while (i < list.size() && list[i]->topmost) ++i;
        return i;
    };
    auto bandEnd = [&]() -> size_t {
        // Gives one past the last slot of w's band. A child or a normal window gets the list size.
        // A topmost window gets the end of the topmost run, so HWND_BOTTOM leaves it at the bottom
        // of the topmost band, still above every normal window.
        if (!topLevel || !w->topmost) return list.size();
        size_t i = 0;
        while (i < list.size() && list[i]->topmost) ++i;
        return i;
    };
    if (insertAfter == HWND_BOTTOM) {
        index = bandEnd();
    } else if (insertAfter == HWND_TOP || insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
        index = bandStart();
    } else {
        // Any other insertAfter names a sibling, and w goes directly below it. A handle that is
        // unknown, or that is not in this list, puts w at the top of its band instead.
        WindowRecord* after = Lookup(insertAfter);
        auto pos = after != nullptr ? std::find(list.begin(), list.end(), after) : list.end();
        index = pos == list.end() ? bandStart() : size_t(pos - list.begin()) + 1;
        // Keeps the slot inside w's band. With [T1, T2, A, B], a normal w placed after T1 gets 1,
        // which is clamped up to 2. bandStart never exceeds bandEnd, as std::clamp requires.
        index = std::clamp(index, bandStart(), bandEnd());
    }
    list.insert(list.begin() + index, w);
    // Also reports a change when only the band changed. HWND_TOPMOST on a window already at the
    // top of the topmost band returns false.
    return index != oldIndex || oldTopmost != w->topmost;
}

// Picks one frame width by style, in the order thick frame, dialog frame, border. A window with
// none of these styles gets 0.
int32_t FrameThickness(WindowRecord* w) {
    if (w->style & WS_THICKFRAME) return _FRAME_THICK;
    if (w->style & WS_DLGFRAME) return _FRAME_DIALOG;
    if (w->style & WS_BORDER) return _FRAME_BORDER;
    return 0;
}

// Moves x and y only; the requested size is kept.
void KeepOnWorkArea(WindowRecord* w, WINDOWPOS* pos) {
    RECT kept = KeptOnWorkArea(w, RECT{pos->x, pos->y, pos->x + pos->cx, pos->y + pos->cy});
    pos->x = kept.left;
    pos->y = kept.top;
}

} // namespace

// Shifts rect so it lies inside the work area the backend reports for it, keeping its size. Child,
// maximized and minimized windows, and every window when there is no backend, are returned
// unchanged.
RECT KeptOnWorkArea(WindowRecord* w, const RECT& rect) {
    IWindowBackend* backend = Backend();
    if (backend == nullptr || w->parent != nullptr || w->maximized || w->minimized) return rect;
    // The probe is at least 1x1, so an empty rectangle still hands the backend a non-empty area to
    // look up.
    RECT work = backend->WorkArea(RECT{rect.left, rect.top, rect.left + std::max(rect.Width(), 1),
                                       rect.top + std::max(rect.Height(), 1)});
    if (work.Width() <= 0 || work.Height() <= 0) return rect;
    // The right edge is pulled in first, then the left edge wins. With a work area of 0..1000 and
    // left 900, width 300: min(900, 700) = 700, then max(0, 700) = 700. With width 1200: min(900,
    // -200) = -200, then max(0, -200) = 0, so the left edge lines up and the right edge overhangs.
    const int32_t left = std::max(work.left, std::min(rect.left, work.right - rect.Width()));
    const int32_t top = std::max(work.top, std::min(rect.top, work.bottom - rect.Height()));
    return RECT{left, top, left + rect.Width(), top + rect.Height()};
}

// Fills default limits, lets the window procedure change them through WM_GETMINMAXINFO, and
// returns a packed RECT. The minimum track size is in left/top and the maximum track size is in
// right/bottom; it is not a rectangle.
RECT MinimumTrackSize(WindowRecord* w, MINMAXINFO* info) {
    MINMAXINFO mmi;
    RECT work = GetWorkArea(Handle(w));
    int32_t frame = FrameThickness(w);
    // The maximized size is the work area plus one frame on each side, placed at -frame so the
    // frame hangs outside. With frame 4 and a 1000x700 work area, the result is 1008x708 at (-4,
    // -4).
    mmi.ptMaxSize = POINT{work.Width() + 2 * frame, work.Height() + 2 * frame};
    mmi.ptMaxPosition = POINT{-frame, -frame};
    RECT insets = FrameInsets(w->style, w->exStyle, w->hasMenu);
    // The minimum track size is the frame insets plus one pixel, so the client area stays at least
    // 1x1.
    mmi.ptMinTrackSize = POINT{insets.left + insets.right + 1, insets.top + insets.bottom + 1};
    RECT screen = GetScreenRect();
    mmi.ptMaxTrackSize = POINT{screen.Width() + 2 * frame, screen.Height() + 2 * frame};
    SendMessage(Handle(w), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    if (info != nullptr) *info = mmi;
    return RECT{mmi.ptMinTrackSize.x, mmi.ptMinTrackSize.y, mmi.ptMaxTrackSize.x, mmi.ptMaxTrackSize.y};
}

// Sends WM_MOVE and then WM_SIZE, each only when it was never sent or its values differ from the
// ones last sent. The origin is the client's top-left in the same coordinates as w->rect.
void SendSizeMoveIfChanged(WindowRecord* w) {
    HWND hwnd = Handle(w);
    POINT origin{w->rect.left + w->client.left, w->rect.top + w->client.top};
    if (!w->moveSent || origin.x != w->lastClientOrigin.x || origin.y != w->lastClientOrigin.y) {
        // A minimized window gets no WM_MOVE, and the last origin is kept. The first change after
        // restoring is therefore compared with the origin from before minimizing.
        if (!w->minimized) {
            w->moveSent = true;
            w->lastClientOrigin = origin;
            SendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(origin.x, origin.y));
            // The WM_MOVE handler may destroy the window, so w is looked up again before it is
            // touched.
            if ((w = Lookup(hwnd)) == nullptr) return;
        }
    }
    uint32_t kind = w->minimized ? SIZE_MINIMIZED : w->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED;
    // A minimized window reports 0x0. Because the kind is compared too, restoring to the same
    // client size still sends a SIZE_RESTORED.
    SIZE size = w->minimized ? SIZE{} : SIZE{w->client.Width(), w->client.Height()};
    if (!w->sizeSent || kind != w->lastSizeKind || size.cx != w->lastClientSize.cx || size.cy != w->lastClientSize.cy) {
        w->sizeSent = true;
        w->lastSizeKind = kind;
        w->lastClientSize = size;
        SendMessage(hwnd, WM_SIZE, kind, MAKELPARAM(size.cx, size.cy));
    }
}

// Returns false only when the window was destroyed by one of the messages it sends. fromBackend
// marks a change that came from the native window: such a change is neither kept on the work area
// nor sent back to the backend.
bool ApplyWindowPos(WindowRecord* w, HWND insertAfter, int32_t x, int32_t y, int32_t cx, int32_t cy, uint32_t flags,
                    bool fromBackend) {
    HWND hwnd = Handle(w);
    WINDOWPOS pos;
    pos.hwnd = hwnd;
    pos.hwndInsertAfter = insertAfter;
    // SWP_NOMOVE and SWP_NOSIZE are filled from the current rect, so the WM_WINDOWPOSCHANGING
    // handler always sees a complete position. Negative sizes become 0.
    pos.x = (flags & SWP_NOMOVE) ? w->rect.left : x;
    pos.y = (flags & SWP_NOMOVE) ? w->rect.top : y;
    pos.cx = (flags & SWP_NOSIZE) ? w->rect.Width() : std::max(cx, 0);
    pos.cy = (flags & SWP_NOSIZE) ? w->rect.Height() : std::max(cy, 0);
    pos.flags = flags;
    if (!(flags & SWP_NOSENDCHANGING)) {
        SendMessage(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
        if ((w = Lookup(hwnd)) == nullptr) return false;
        // The handler may rewrite pos, and its values are used from here on, so the sizes are
        // clamped again.
        pos.cx = std::max(pos.cx, 0);
        pos.cy = std::max(pos.cy, 0);
    }
    // Clamping comes after the handler, so it adjusts the position the handler settled on.
    if (!fromBackend && !(flags & SWP_NOMOVE)) KeepOnWorkArea(w, &pos);
    RECT oldRect = w->rect;
    RECT newRect{pos.x, pos.y, pos.x + pos.cx, pos.y + pos.cy};
    bool moved = newRect.left != oldRect.left || newRect.top != oldRect.top;
    bool sized = newRect.Width() != oldRect.Width() || newRect.Height() != oldRect.Height();
    bool framed = (flags & SWP_FRAMECHANGED) != 0;
    bool wasVisible = w->visible;

    // The old area of a visible child is invalidated in its parent before the rect changes, so the
    // parent repaints what the child uncovers.
    if ((moved || sized) && w->parent != nullptr && w->visible) InvalidateAreaOfParent(w);
    if (moved || sized || framed) {
        // With wParam 1, rgrc[0] is the new window rect, rgrc[1] is the old one, and rgrc[2] is
        // the old client area in the same coordinates. w->rect is set before the message so that
        // queries from the handler see the new rect.
        NCCALCSIZE_PARAMS calc;
        calc.rgrc[0] = newRect;
        calc.rgrc[1] = oldRect;
        calc.rgrc[2] = OffsetRectBy(w->client, oldRect.left, oldRect.top);
        calc.lppos = &pos;
        w->rect = newRect;
        SendMessage(hwnd, WM_NCCALCSIZE, 1, reinterpret_cast<LPARAM>(&calc));
        if ((w = Lookup(hwnd)) == nullptr) return false;
        // The handler leaves the client area in rgrc[0]. It is stored relative to the window's
        // top-left: a window at (100, 50) with a client area starting at (104, 80) gets a client
        // left of 4 and a top of 30.
        RECT client = OffsetRectBy(calc.rgrc[0], -newRect.left, -newRect.top);
        // An inverted client rect collapses to zero width or height instead of going negative.
        client.right = std::max(client.right, client.left);
        client.bottom = std::max(client.bottom, client.top);
        w->client = client;
    }
    bool zChanged = false;
    // With SWP_NOZORDER, insertAfter is ignored completely.
    if (!(flags & SWP_NOZORDER)) zChanged = PlaceInZOrder(w, insertAfter);
    bool showChanged = false;
    if ((flags & SWP_SHOWWINDOW) && !w->visible) {
        w->visible = true;
        showChanged = true;
    } else if ((flags & SWP_HIDEWINDOW) && w->visible) {
        // The parent area is invalidated while the child still counts as visible.
        if (w->parent != nullptr) InvalidateAreaOfParent(w);
        w->visible = false;
        showChanged = true;
    }

    if (w->parent == nullptr && Backend() != nullptr) {
        if ((moved || sized) && !fromBackend) Backend()->SetNativeGeometry(hwnd, w->rect);
        if (zChanged) {
            // The native window is raised unless it was sent to HWND_BOTTOM and did not end up
            // first in the list.
            bool raise = std::find(System().topLevels.begin(), System().topLevels.end(), w) == System().topLevels.begin() ||
                         insertAfter != HWND_BOTTOM;
            Backend()->SetNativeZOrder(hwnd, raise, w->topmost);
        }
        // The native window is activated only when it is being shown and SWP_NOACTIVATE is clear.
        if (showChanged) Backend()->SetNativeVisible(hwnd, w->visible, !(flags & SWP_NOACTIVATE) && w->visible);
    }
    if (sized || framed) {
        if (w->parent == nullptr) {
            // A size or frame change gives a top-level window a new surface from NewWindowSurface,
            // after the rect and client area have been updated.
            w->surface = NewWindowSurface(w);
        }
        InvalidateWindow(w, nullptr, true, true, true);
    } else if (moved && w->parent != nullptr) {
        InvalidateWindow(w, nullptr, true, true, true);
    } else if ((zChanged || showChanged) && w->parent != nullptr && w->visible) {
        InvalidateWindow(w, nullptr, true, true, true);
    }
    // A newly shown window is repainted whole, including a top-level window, which the branches
    // above skip when it was only shown.
    if (showChanged && w->visible && !wasVisible) InvalidateWindow(w, nullptr, true, true, true);

    // WM_WINDOWPOSCHANGED goes out only when something changed. It carries the final rect, which
    // the handler or the work-area clamp may have changed.
    if (moved || sized || zChanged || showChanged || framed) {
        pos.x = w->rect.left;
        pos.y = w->rect.top;
        pos.cx = w->rect.Width();
        pos.cy = w->rect.Height();
        SendMessage(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
        if (Lookup(hwnd) == nullptr) return false;
    }
    // Activation comes after WM_WINDOWPOSCHANGED, keeping the message order the header describes.
    if (showChanged && w->visible && w->parent == nullptr && !(flags & SWP_NOACTIVATE)) Activate(w, WA_ACTIVE);
    return true;
}

// Makes w's top-level ancestor the active window; a null w deactivates. fromDesktop marks a
// request from the native side, so z-order and focus are not sent back to the backend.
void Activate(WindowRecord* w, uint32_t how, bool fromDesktop) {
    WindowSystem& s = System();
    if (w != nullptr) w = TopLevelOf(w);
    if (w != nullptr) {
        // Activation raises the window within its band.
        if (PlaceInZOrder(w, HWND_TOP) && Backend() != nullptr && !fromDesktop)
            Backend()->SetNativeZOrder(Handle(w), true, w->topmost);
    }
    // Activated and not minimised, a window has the player's attention.
    if (w != nullptr && w->attention && !w->minimized) {
        w->attention = false;
        if (Backend() != nullptr) Backend()->SetNativeAttention(Handle(w), false);
    }
    // Even when the window is already active it is raised and its attention mark is cleared, but
    // no messages are sent.
    if (s.active == w) return;
    WindowRecord* old = s.active;
    // s.active changes before any message, so the handlers see the new active window.
    s.active = w;
    if (old != nullptr) {
        HWND oldHandle = Handle(old);
        SendMessage(oldHandle, WM_NCACTIVATE, 0, 0);
        // lParam names the window being activated, and the high word of wParam tells whether the
        // old window is minimized.
        SendMessage(oldHandle, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, old->minimized ? 1 : 0), LPARAM(Handle(w)));
        // Focus inside the old window is remembered in its lastFocus and then dropped with
        // WM_KILLFOCUS. No window receives WM_SETFOCUS here.
        if (Lookup(oldHandle) != nullptr && s.focus != nullptr && IsDescendant(old, s.focus)) {
            WindowRecord* focus = s.focus;
            old->lastFocus = Handle(focus);
            s.focus = nullptr;
            SendMessage(Handle(focus), WM_KILLFOCUS, 0, 0);
        }
    }
    // The old window's handlers may have activated another window, so w continues only if it is
    // still the active one.
    if (w != nullptr && s.active == w) {
        HWND handle = Handle(w);
        // Coming back, the window's keys go where they went before it lost
        // the activation (the game's render window, a page), not to the
        // frame itself.
        WindowRecord* remembered = w->lastFocus != nullptr ? Lookup(w->lastFocus) : nullptr;
        w->lastFocus = nullptr;
        // Focus goes back only to a visible descendant other than the frame, and only if focus is
        // not already inside w. Because s.active is already w, SetFocus does not call Activate
        // again.
        if (remembered != nullptr && remembered != w && IsDescendant(w, remembered) && remembered->visible &&
            (s.focus == nullptr || !IsDescendant(w, s.focus)))
            SetFocus(Handle(remembered));
        // Handlers run by SetFocus may destroy w or activate another window.
        if (Lookup(handle) == nullptr || s.active != w) return;
        SendMessage(handle, WM_NCACTIVATE, 1, 0);
        if (Lookup(handle) != nullptr)
            SendMessage(handle, WM_ACTIVATE, MAKEWPARAM(how, w->minimized ? 1 : 0), LPARAM(old != nullptr && Lookup(Handle(old)) ? Handle(old) : nullptr));
        if (Lookup(handle) != nullptr && Backend() != nullptr && !fromDesktop) Backend()->SetNativeFocus(handle);
    }
}

// On minimizing, it records whether the window was maximized and saves the normal rect. A
// maximized window's rect is not its normal rect, and restoreRect already holds that from
// Maximize. The window rect itself does not change.
void SetMinimizedState(WindowRecord* w, bool minimized, bool fromBackend) {
    if (w->minimized == minimized) return;
    HWND hwnd = Handle(w);
    w->minimized = minimized;
    if (minimized) {
        w->wasMaximized = w->maximized;
        if (!w->maximized) w->restoreRect = w->rect;
    }
    if (w->parent == nullptr && Backend() != nullptr && !fromBackend) Backend()->SetNativeMinimized(hwnd, minimized);
    if (minimized) {
        SendSizeMoveIfChanged(w);
    } else {
        // On un-minimizing, the window is repainted before the size messages go out.
        InvalidateWindow(w, nullptr, true, true, true);
        SendSizeMoveIfChanged(w);
    }
}

} // namespace detail

using namespace detail;

namespace {

// Called when the active top-level window is hidden or minimized. It activates the highest other
// top-level window that is visible, not minimized and not being destroyed. If none qualifies,
// Activate(nullptr) deactivates.
void MinimizeNextActive(WindowRecord* w) {
    WindowSystem& s = System();
    if (s.active != w) return;
    WindowRecord* next = nullptr;
    for (WindowRecord* other : s.topLevels)
        if (other != w && other->visible && !other->minimized && !other->destroying) {
            next = other;
            break;
        }
    Activate(next, WA_ACTIVE);
}

// Places the window by the WM_GETMINMAXINFO values, relative to the work area or, for a child, to
// the parent's client area.
void Maximize(WindowRecord* w) {
    // A window that is both maximized and minimized carries on, which is how Restore returns it to
    // the maximized state.
    if (w->maximized && !w->minimized) return;
    if (!w->maximized && !w->minimized) w->restoreRect = w->rect;
    MINMAXINFO mmi;
    MinimumTrackSize(w, &mmi);
    RECT work = GetWorkArea(Handle(w));
    if (w->parent != nullptr) work = RECT{0, 0, w->parent->client.Width(), w->parent->client.Height()};
    // The flags are set before ApplyWindowPos, so KeptOnWorkArea leaves the maximized rect, frame
    // overhang included, where it is.
    w->minimized = false;
    w->maximized = true;
    if (w->parent == nullptr && Backend() != nullptr) Backend()->SetNativeMinimized(Handle(w), false);
    ApplyWindowPos(w, HWND_TOP, work.left + mmi.ptMaxPosition.x, work.top + mmi.ptMaxPosition.y, mmi.ptMaxSize.x,
                   mmi.ptMaxSize.y, SWP_NOZORDER | SWP_NOACTIVATE, false);
    // Sends only what ApplyWindowPos did not. For example, when the rect did not change, only the
    // kind becomes SIZE_MAXIMIZED.
    if (Lookup(Handle(w)) != nullptr) SendSizeMoveIfChanged(w);
}

void Restore(WindowRecord* w) {
    HWND hwnd = Handle(w);
    if (w->minimized) {
        w->minimized = false;
        if (w->parent == nullptr && Backend() != nullptr) Backend()->SetNativeMinimized(hwnd, false);
        if (w->wasMaximized) {
            // Restoring a window minimised from the maximised state brings back the maximised state.
            RECT normal = w->restoreRect;
            // With maximized cleared, Maximize takes its path for a normal window, which
            // overwrites restoreRect with the current, maximized rect. The saved normal rect is
            // put back afterwards.
            w->maximized = false;
            Maximize(w);
            if (Lookup(hwnd) != nullptr) w->restoreRect = normal;
            return;
        }
        // The rect did not change while the window was minimized, so a repaint and the size
        // messages are enough.
        InvalidateWindow(w, nullptr, true, true, true);
        SendSizeMoveIfChanged(w);
        return;
    }
    // A window that is neither minimized nor maximized is left as it is.
    if (!w->maximized) return;
    w->maximized = false;
    RECT r = w->restoreRect;
    ApplyWindowPos(w, HWND_TOP, r.left, r.top, r.Width(), r.Height(), SWP_NOZORDER | SWP_NOACTIVATE, false);
    if (Lookup(hwnd) != nullptr) SendSizeMoveIfChanged(w);
}

// A window hidden or minimised loses the keyboard. A top-level window keeps
// in mind which of its children had it (the game's render window, a page),
// so that being shown and activated again gives it back to that child.
void DropFocus(WindowRecord* w) {
    WindowRecord* focus = System().focus;
    if (focus == nullptr || !IsDescendant(w, focus)) return;
    // Only a top-level window remembers focus, and only when focus was in one of its descendants
    // rather than on itself.
    if (w->parent == nullptr && focus != w) w->lastFocus = Handle(focus);
    SetFocus(nullptr);
}

// WM_SHOWWINDOW goes out first. The change itself goes through ApplyWindowPos without moving,
// sizing or reordering. Every caller in this file passes activate as false and activates
// separately.
void SetVisible(WindowRecord* w, bool visible, bool activate) {
    if (w->visible == visible) return;
    HWND hwnd = Handle(w);
    SendMessage(hwnd, WM_SHOWWINDOW, visible ? 1 : 0, 0);
    if ((w = Lookup(hwnd)) == nullptr) return;
    ApplyWindowPos(w, HWND_TOP, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | (visible ? SWP_SHOWWINDOW : SWP_HIDEWINDOW) |
                       (activate ? 0u : uint32_t(SWP_NOACTIVATE)),
                   false);
}

} // namespace

// Returns whether the window was visible before the call. After each step that sends messages, the
// window is looked up again because a handler may destroy it.
bool ShowWindow(HWND hwnd, int32_t command) {
    WindowRecord* w = Lookup(hwnd);
    if (w == nullptr) return false;
    bool wasVisible = w->visible;
    bool topLevel = w->parent == nullptr;
    switch (command) {
    case SW_HIDE:
        if (!w->visible) break;
        SetVisible(w, false, false);
        if ((w = Lookup(hwnd)) == nullptr) break;
        DropFocus(w);
        // Only a top-level window passes the activation on.
        if (topLevel) MinimizeNextActive(w);
        break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
        // A child cannot be minimized; it is only shown.
        if (!topLevel) {
            SetVisible(w, true, false);
            break;
        }
        SetVisible(w, true, false);
        if ((w = Lookup(hwnd)) == nullptr) break;
        SetMinimizedState(w, true, false);
        if ((w = Lookup(hwnd)) == nullptr) break;
        DropFocus(w);
        // SW_SHOWMINNOACTIVE leaves the active window as it is. Activate does not clear the
        // attention mark of a minimized window.
        if (command == SW_MINIMIZE) MinimizeNextActive(w);
        else if (command == SW_SHOWMINIMIZED) Activate(w, WA_ACTIVE);
        break;
    case SW_SHOWMAXIMIZED:
        SetVisible(w, true, false);
        if ((w = Lookup(hwnd)) == nullptr) break;
        // A child is maximized too, filling its parent's client area.
        Maximize(w);
        if (topLevel && Lookup(hwnd) != nullptr) Activate(w, WA_ACTIVE);
        break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
    case SW_SHOWNOACTIVATE:
        SetVisible(w, true, false);
        if ((w = Lookup(hwnd)) == nullptr) break;
        // Restore does nothing for a window that is neither minimized nor maximized.
        Restore(w);
        if (topLevel && command != SW_SHOWNOACTIVATE && Lookup(hwnd) != nullptr) Activate(w, WA_ACTIVE);
        break;
    case SW_SHOW:
        SetVisible(w, true, false);
        // A minimized window is shown but not activated.
        if (topLevel && Lookup(hwnd) != nullptr && !w->minimized) Activate(w, WA_ACTIVE);
        break;
    case SW_SHOWNA:
        SetVisible(w, true, false);
        break;
    default:
        // An unknown command changes nothing and still returns the previous visibility.
        Failure(u"[MC] ShowWindow: unknown command %d", command);
        break;
    }
    return wasVisible;
}

// A window is visible only if it and each of its ancestors have the visible flag set.
bool IsWindowVisible(HWND hwnd) {
    WindowRecord* w = Lookup(hwnd);
    if (w == nullptr) return false;
    for (; w != nullptr; w = w->parent)
        if (!w->visible) return false;
    return true;
}

bool IsIconic(HWND hwnd) {
    WindowRecord* w = Lookup(hwnd);
    return w != nullptr && w->minimized;
}

bool IsZoomed(HWND hwnd) {
    WindowRecord* w = Lookup(hwnd);
    return w != nullptr && w->maximized;
}

bool MoveWindow(HWND hwnd, int32_t x, int32_t y, int32_t width, int32_t height, bool repaint) {
    WindowRecord* w = Lookup(hwnd);
    if (w == nullptr) return false;
    // With SWP_NOZORDER, HWND_TOP is ignored, so the window keeps its place in the z-order.
    return ApplyWindowPos(w, HWND_TOP, x, y, width, height,
                          SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : uint32_t(SWP_NOREDRAW)), false);
}

bool SetWindowPos(HWND hwnd, HWND insertAfter, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t flags) {
    WindowRecord* w = Lookup(hwnd);
    if (w == nullptr) return false;
    bool ok = ApplyWindowPos(w, insertAfter, x, y, width, height, flags, false);
    // Activates afterwards only a visible top-level window whose z-order was requested without
    // SWP_NOACTIVATE. The call returns false if the window was destroyed.
    if (ok && (w = Lookup(hwnd)) != nullptr && !(flags & SWP_NOACTIVATE) && w->parent == nullptr && w->visible &&
        !(flags & SWP_NOZORDER))
        Activate(w, WA_ACTIVE);
    return ok && Lookup(hwnd) != nullptr;
}

bool GetWindowRect(HWND hwnd, RECT* rect) {
    WindowRecord* w = Lookup(hwnd);
    if (w == nullptr || rect == nullptr) return false;
    *rect = ScreenRectOf(w);
    return true;
}

bool GetClientRect(HWND hwnd, RECT* rect) {
    WindowRecord* w = Lookup(hwnd);
    if (w == nullptr || rect == nullptr) return false;
    *rect = RECT{0, 0, w->client.Width(), w->client.Height()};
    return true;
}

bool ClientToScreen(HWND hwnd, POINT* point) {
    WindowRecord* w = Lookup(hwnd);
    if (w == nullptr || point == nullptr) return false;
    RECT client = ClientScreenRect(w);
    point->x += client.left;
    point->y += client.top;
    return true;
}

bool ScreenToClient(HWND hwnd, POINT* point) {
    WindowRecord* w = Lookup(hwnd);
    if (w == nullptr || point == nullptr) return false;
    RECT client = ClientScreenRect(w);
    point->x -= client.left;
    point->y -= client.top;
    return true;
}

bool GetCursorPos(POINT* point) {
    if (point == nullptr) return false;
    WindowSystem& s = System();
    // Uses the last cursor position the system knows, otherwise asks the backend, otherwise gives
    // (0, 0).
    if (s.cursorKnown) *point = s.cursor;
    else if (Backend() != nullptr) *point = Backend()->CursorPos();
    else *point = POINT{};
    return true;
}

HWND GetParent(HWND hwnd) {
    WindowRecord* w = Lookup(hwnd);
    if (w == nullptr) return nullptr;
    if (w->parent != nullptr) return Handle(w->parent);
    // A top-level window gives its owner only when it has WS_POPUP; any other top-level window
    // gives null.
    return (w->style & WS_POPUP) ? Handle(w->owner) : nullptr;
}

// Moves w between a parent's children and the top-level list, keeping its place on the screen. It
// returns the old parent, which is null for a former top-level window and also on failure.
HWND SetParent(HWND child, HWND newParentHandle) {
    WindowRecord* w = Lookup(child);
    WindowRecord* newParent = Lookup(newParentHandle);
    if (w == nullptr || (newParentHandle != nullptr && newParent == nullptr)) return nullptr;
    // A new parent inside w's own subtree is rejected.
    if (newParent != nullptr && IsDescendant(w, newParent)) return nullptr; // no cycles
    WindowSystem& s = System();
    WindowRecord* oldParent = w->parent;
    HWND oldHandle = oldParent != nullptr ? Handle(oldParent) : nullptr;
    if (oldParent == newParent) return oldHandle;
    // The screen rect is taken while the old parent chain is still in place.
    RECT screen = ScreenRectOf(w);
    if (w->visible && oldParent != nullptr) InvalidateAreaOfParent(w);
    if (oldParent != nullptr) {
        auto& list = oldParent->children;
        list.erase(std::remove(list.begin(), list.end(), w), list.end());
    } else {
        s.topLevels.erase(std::remove(s.topLevels.begin(), s.topLevels.end(), w), s.topLevels.end());
        // A top-level window that becomes a child loses the activation and its native window.
        if (s.active == w) Activate(nullptr, WA_INACTIVE);
        if (Backend() != nullptr) Backend()->DestroyNative(child);
    }
    w->parent = newParent;
    if (newParent != nullptr) {
        // The window keeps its place on the screen, now in the new parent's client coordinates.
        RECT parentClient = ClientScreenRect(newParent);
        w->rect = OffsetRectBy(screen, -parentClient.left, -parentClient.top);
        // The new child goes to the front of its siblings, which is the top of the parent's
        // z-order.
        newParent->children.insert(newParent->children.begin(), w);
        w->owner = nullptr;
        w->surface = Surface();
        w->layeredPixels = false;
        // The native parent changes only for a former child whose top-level ancestor changes. A
        // former top-level window's native window was already destroyed above.
        if (Backend() != nullptr && oldParent != nullptr && TopLevelOf(oldParent) != TopLevelOf(newParent))
            Backend()->SetNativeParent(child, Handle(TopLevelOf(newParent)));
    } else {
        w->rect = screen;
        auto pos = s.topLevels.begin();
        while (pos != s.topLevels.end() && (*pos)->topmost) ++pos;
        s.topLevels.insert(pos, w);
        w->surface = NewWindowSurface(w);
        if (Backend() != nullptr) {
            NativeWindowInfo info;
            info.toolWindow = (w->exStyle & WS_EX_TOOLWINDOW) != 0;
            info.title = w->title;
            info.screenRect = w->rect;
            Backend()->CreateNative(child, info);
            // The native window is shown without being activated.
            if (w->visible) Backend()->SetNativeVisible(child, true, false);
        }
    }
    if (w->visible) InvalidateWindow(w, nullptr, true, true, true);
    return oldHandle;
}

std::vector<HWND> GetChildren(HWND hwnd) {
    std::vector<HWND> result;
    if (WindowRecord* w = Lookup(hwnd))
        for (WindowRecord* child : w->children) result.push_back(Handle(child));
    return result;
}

HWND GetForegroundWindow() { return Handle(System().active); }

bool FlashWindow(HWND hwnd, bool invert) {
    WindowRecord* w = Lookup(hwnd);
    if (w == nullptr) return false;
    w = TopLevelOf(w);
    // The attention mark goes on the top-level ancestor.
    bool active = System().active == w;
    // A minimised window needs the mark even when it is the active one.
    if (!invert || (active && !w->minimized) || w->attention) return active;
    w->attention = true;
    if (Backend() != nullptr) Backend()->SetNativeAttention(Handle(w), true);
    return active;
}

bool SetForegroundWindow(HWND hwnd) {
    WindowRecord* w = Lookup(hwnd);
    if (w == nullptr) return false;
    Activate(TopLevelOf(w), WA_ACTIVE);
    return true;
}

// A null hwnd clears the focus. An unknown or disabled window returns null and changes nothing.
HWND SetFocus(HWND hwnd) {
    WindowSystem& s = System();
    WindowRecord* w = Lookup(hwnd);
    if (hwnd != nullptr && (w == nullptr || (w->style & WS_DISABLED))) return nullptr;
    WindowRecord* old = s.focus;
    HWND oldHandle = Handle(old);
    if (old == w) return oldHandle;
    // Activating the top-level window may itself give focus back to a remembered child, so the old
    // focus is read again afterwards.
    if (w != nullptr && s.active != TopLevelOf(w)) {
        Activate(TopLevelOf(w), WA_ACTIVE);
        if (Lookup(hwnd) == nullptr) return oldHandle;
        if (s.focus == w) return oldHandle;
        old = s.focus;
        oldHandle = Handle(old);
    }
    s.focus = w;
    if (Backend() != nullptr) Backend()->SetNativeKeyFocus(hwnd);
    // WM_KILLFOCUS carries the new focus, and WM_SETFOCUS carries the old one. WM_SETFOCUS is sent
    // only if the WM_KILLFOCUS handler left focus on w.
    if (old != nullptr && Lookup(oldHandle) != nullptr) SendMessage(oldHandle, WM_KILLFOCUS, WPARAM(hwnd), 0);
    if (w != nullptr && s.focus == w) SendMessage(hwnd, WM_SETFOCUS, WPARAM(oldHandle), 0);
    return oldHandle;
}

HWND GetFocus() { return Handle(System().focus); }

HWND SetCapture(HWND hwnd) {
    WindowSystem& s = System();
    WindowRecord* w = Lookup(hwnd);
    HWND old = Handle(s.capture);
    // An unknown window changes nothing and returns the current capture.
    if (w == nullptr || s.capture == w) return old;
    s.capture = w;
    if (old != nullptr) SendMessage(old, WM_CAPTURECHANGED, 0, LPARAM(hwnd));
    return old;
}

bool ReleaseCapture() {
    WindowSystem& s = System();
    WindowRecord* old = s.capture;
    s.capture = nullptr;
    if (old != nullptr) SendMessage(Handle(old), WM_CAPTURECHANGED, 0, 0);
    return true;
}

HWND GetCapture() { return Handle(System().capture); }

int16_t GetKeyState(uint32_t virtualKey) {
    // Only the high, key-down bit is reported, taken from the key states recorded for the current
    // message. Key codes of 256 and above give 0.
    return (virtualKey < 256 && System().keysAtMessage[virtualKey]) ? int16_t(0x8000) : int16_t(0);
}

bool BringWindowToTop(HWND hwnd) {
    WindowRecord* w = Lookup(hwnd);
    if (w == nullptr) return false;
    // No SWP_NOACTIVATE is passed, so SetWindowPos also activates a visible top-level window.
    return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

bool AdjustWindowRectEx(RECT* rect, uint32_t style, bool menu, uint32_t exStyle) {
    if (rect == nullptr) return false;
    RECT insets = FrameInsets(style, exStyle, menu);
    rect->left -= insets.left;
    rect->top -= insets.top;
    rect->right += insets.right;
    rect->bottom += insets.bottom;
    return true;
}

bool GetTitleBarRect(HWND hwnd, RECT* rect) {
    WindowRecord* w = Lookup(hwnd);
    // Both bits of WS_CAPTION are required. The bar lies inside the frame and is _CAPTION_HEIGHT
    // tall.
    if (w == nullptr || rect == nullptr || (w->style & WS_CAPTION) != WS_CAPTION) return false;
    int32_t frame = (w->style & WS_THICKFRAME) ? _FRAME_THICK : _FRAME_DIALOG;
    RECT outer = ScreenRectOf(w);
    *rect = RECT{outer.left + frame, outer.top + frame, outer.right - frame, outer.top + frame + _CAPTION_HEIGHT};
    return true;
}

int32_t GetSystemMetrics(int32_t index) {
    switch (index) {
    case SM_CXSCREEN: return GetScreenRect().Width();
    case SM_CYSCREEN: return GetScreenRect().Height();
    case SM_CYCAPTION: return _CAPTION_HEIGHT;
    case SM_CXBORDER:
    case SM_CYBORDER: return _FRAME_BORDER;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return _FRAME_DIALOG;
    case SM_CYMENU: return _MENU_HEIGHT;
    case SM_CXFRAME:
    case SM_CYFRAME: return _FRAME_THICK;
    case SM_CXEDGE:
    case SM_CYEDGE: return _FRAME_EDGE;
    // Unknown indices give 0.
    default: return 0;
    }
}

int32_t GetDeviceScale(HWND hwnd) {
    WindowRecord* w = Lookup(hwnd);
    return w != nullptr ? DeviceScaleOf(w) : 1;
}

RECT GetScreenRect() {
    if (IWindowBackend* backend = Backend()) return backend->ScreenRect();
    // Without a backend, a fixed rectangle is returned.
    return RECT{0, 0, 1920, 1080};
}

SIZE GetMinTrackSize(HWND hwnd) {
    WindowRecord* w = Lookup(hwnd);
    if (w == nullptr) return SIZE{};
    RECT limits = MinimumTrackSize(w, nullptr);
    // Unpacks the minimum track size from the left/top of MinimumTrackSize's packed result.
    return SIZE{limits.left, limits.top};
}

RECT GetWorkArea(HWND hwnd) {
    IWindowBackend* backend = Backend();
    if (backend == nullptr) return GetScreenRect();
    WindowRecord* w = Lookup(hwnd);
    RECT probe = w != nullptr ? ScreenRectOf(TopLevelOf(w)) : RECT{0, 0, 1, 1};
    // A minimized or maximized window is looked up by its restore rect, so it gets the work area
    // of its normal placement.
    if (w != nullptr && (w->minimized || w->maximized)) probe = TopLevelOf(w)->restoreRect;
    // An unknown window is looked up with a 1x1 probe at the screen's top-left corner.
    if (w == nullptr) {
        RECT screen = backend->ScreenRect();
        probe = RECT{screen.left, screen.top, screen.left + 1, screen.top + 1};
    }
    return backend->WorkArea(probe);
}

} // namespace kavex::ui
