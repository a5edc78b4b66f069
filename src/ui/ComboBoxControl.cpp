// "ComboBox" with CBS_DROPDOWNLIST: a selection field with an arrow button
// and a drop-down list in its own pop-up window ("ComboLBox").
//
// As in the classic control, the height given at creation is the field and
// the opened list together: the window keeps only the field's height and the
// rest becomes the list's room. The user's choices tell the parent
// CBN_SELCHANGE (only when the selection really changed); CB_SETCURSEL from
// code tells nobody.
#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include <cairo.h>

#include "ui/Controls.h"

namespace kavex::ui {

namespace {

// Per-combo data, shared by the combo's procedure and its pop-up list's procedure. selection and
// hot are item indices, with CB_ERR or -1 meaning none. A height of 0 falls back to the font's
// height. firstVisible is the index of the list's top row.
struct ComboState {
    std::vector<String> items;
    int32_t selection = CB_ERR;
    int32_t fieldItemHeight = 0; // 0: from the font
    int32_t listItemHeight = 0;
    int32_t requestedHeight = 0; // field plus list room, as created
    ControlFont font;
    HWND list = nullptr;
    bool dropped = false;
    int32_t hot = -1;
    int32_t firstVisible = 0;
};

std::unordered_map<HWND, std::unique_ptr<ComboState>>& States() {
    static std::unordered_map<HWND, std::unique_ptr<ComboState>> states;
    return states;
}

ComboState* StateOf(HWND hwnd) {
    auto it = States().find(hwnd);
    return it != States().end() ? it->second.get() : nullptr;
}

int32_t DefaultItemHeight(const ComboState& state) { return int32_t(ControlFontPixels(state.font.height)) + 4; }
int32_t FieldItemHeight(const ComboState& s) { return s.fieldItemHeight > 0 ? s.fieldItemHeight : DefaultItemHeight(s); }
int32_t ListItemHeight(const ComboState& s) { return s.listItemHeight > 0 ? s.listItemHeight : DefaultItemHeight(s); }
// The field is the item height plus six pixels of frame and padding. A 12-pixel font gives items
// of 16 and a field of 22.
int32_t FieldHeight(const ComboState& s) { return FieldItemHeight(s) + 6; }

int32_t VisibleRows(const ComboState& s) {
    // The room left below the field, in whole list rows. For example, a requested height of 150, a
    // field of 22 and rows of 16 give 8.
    int32_t room = std::max(s.requestedHeight - FieldHeight(s), 0) / ListItemHeight(s);
    int32_t count = int32_t(s.items.size());
    // The result is never below 1, even with no items or no room, so the list always has a height
    // and the thumb arithmetic has rows to work with. With room for 8, 20 items give 8 and 3 items
    // give 3.
    return std::max(1, std::min(count, std::max(room, 1)));
}

void ResizeField(HWND hwnd, const ComboState& state) {
    RECT r;
    GetWindowRect(hwnd, &r);
    RECT client;
    GetClientRect(hwnd, &client);
    // Only the height changes, and only when it differs, so the window keeps its width and
    // position.
    if (r.Height() == FieldHeight(state)) return;
    SetWindowPos(hwnd, nullptr, 0, 0, r.Width(), FieldHeight(state), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void ScrollToShow(ComboState& s, int32_t index) {
    int32_t rows = VisibleRows(s);
    if (index < 0) return;
    if (index < s.firstVisible) s.firstVisible = index;
    // Scrolls by the least amount that shows index. With 8 rows, 20 items, firstVisible 0 and
    // index 12, firstVisible becomes 5 and rows 5 to 12 are shown.
    if (index >= s.firstVisible + rows) s.firstVisible = index - rows + 1;
    // The clamp keeps the last page full: with 20 items and 8 rows, firstVisible never passes 12.
    s.firstVisible = std::clamp(s.firstVisible, 0, std::max(0, int32_t(s.items.size()) - rows));
}

void CloseList(HWND combo, ComboState& s, bool notify) {
    if (!s.dropped) return;
    // dropped is cleared before the capture is released. A WM_CAPTURECHANGED reaching the list
    // during the release then finds the list closed and does not come back here.
    s.dropped = false;
    if (GetCapture() == s.list) ReleaseCapture();
    ShowWindow(s.list, SW_HIDE);
    InvalidateRect(combo, nullptr, true);
    if (notify) NotifyParent(combo, CBN_CLOSEUP);
}

void Choose(HWND combo, ComboState& s, int32_t index, bool notify) {
    // Out-of-range indices and the current selection are ignored, so CBN_SELCHANGE goes out only
    // on a real change.
    if (index < 0 || index >= int32_t(s.items.size()) || index == s.selection) return;
    s.selection = index;
    InvalidateRect(combo, nullptr, true);
    if (notify) NotifyParent(combo, CBN_SELCHANGE);
}

void OpenList(HWND combo, ComboState& s) {
    if (s.dropped) return;
    if (s.list == nullptr || !IsWindow(s.list)) {
        // The pop-up is created on first use and re-created if it has gone. ComboListProc expects
        // the combo's handle in lpCreateParams and finds the shared state through it.
        s.list = CreateWindowEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, u"ComboLBox", u"", WS_POPUP, 0, 0, 1, 1, combo, combo);
        if (s.list == nullptr) return;
    }
    // Sent before the height is measured, so items the parent adds in reply are counted.
    NotifyParent(combo, CBN_DROPDOWN);
    RECT field;
    GetWindowRect(combo, &field);
    // The extra two pixels are the one-pixel border above and below the rows.
    int32_t height = VisibleRows(s) * ListItemHeight(s) + 2;
    RECT work = GetWorkArea(combo);
    int32_t top = field.bottom;
    // A list that would run off the bottom of the work area opens upwards.
    if (top + height > work.bottom && field.top - height >= work.top) top = field.top - height;
    s.hot = s.selection;
    s.firstVisible = 0;
    // Starting from 0 and then scrolling brings the current selection into view with as little
    // offset as possible.
    ScrollToShow(s, s.selection);
    SetWindowPos(s.list, HWND_TOPMOST, field.left, top, field.Width(), height, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    s.dropped = true;
    // While open, the list holds the capture, so mouse input anywhere comes to ComboListProc.
    // Focus stays on the combo, so keys still go to Key.
    SetCapture(s.list);
    InvalidateRect(s.list, nullptr, true);
}

void DrawArrow(Canvas& canvas, const RECT& button) {
    cairo_t* cr = canvas.Native();
    double cx = (button.left + button.right) / 2.0, cy = (button.top + button.bottom) / 2.0;
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    cairo_move_to(cr, cx - 4, cy - 2);
    cairo_line_to(cr, cx + 4, cy - 2);
    cairo_line_to(cr, cx, cy + 2);
    cairo_close_path(cr);
    cairo_fill(cr);
}

void PaintField(HWND hwnd, ComboState& s) {
    RECT area;
    Canvas* canvas = BeginPaint(hwnd, &area);
    if (canvas == nullptr) return;
    RECT c;
    GetClientRect(hwnd, &c);
    canvas->FillRect(c, 0x7A7A7A);
    RECT inner{1, 1, c.right - 1, c.bottom - 1};
    canvas->FillRect(inner, 0xFFFFFF);
    // The arrow button is square, but never wider than half the field.
    int32_t buttonWidth = std::min(c.Height(), c.Width() / 2);
    RECT button{c.right - 1 - buttonWidth, 1, c.right - 1, c.bottom - 1};
    canvas->FillRect(button, 0xE5E5E5);
    DrawArrow(*canvas, button);
    if (s.selection >= 0 && s.selection < int32_t(s.items.size())) {
        RECT text{inner.left + 2, inner.top + 1, button.left - 1, inner.bottom - 1};
        bool focused = GetFocus() == hwnd && !s.dropped;
        // The selection is highlighted only while the combo has focus and the list is closed.
        if (focused) canvas->FillRect(text, 0x0078D7);
        RECT label{text.left + 2, text.top, text.right - 2, text.bottom};
        canvas->Save();
        // Clipping stops long item text from running into the arrow button.
        canvas->ClipRect(label);
        canvas->DrawText(s.items[size_t(s.selection)], FontOf(s.font), label, Align::Near, Align::Center,
                         focused ? 0xFFFFFF : (IsWindowEnabled(hwnd) ? 0x000000 : 0x808080));
        canvas->Restore();
    }
    EndPaint(hwnd);
}

void PaintList(HWND list, ComboState& s) {
    RECT area;
    Canvas* canvas = BeginPaint(list, &area);
    if (canvas == nullptr) return;
    RECT c;
    GetClientRect(list, &c);
    canvas->FillRect(c, 0x000000);
    canvas->FillRect(RECT{1, 1, c.right - 1, c.bottom - 1}, 0xFFFFFF);
    int32_t rowHeight = ListItemHeight(s);
    int32_t rows = VisibleRows(s);
    bool scrolls = int32_t(s.items.size()) > rows;
    // When not every item fits, a five-pixel strip on the right is kept for the scroll bar.
    int32_t right = c.right - 1 - (scrolls ? 5 : 0);
    for (int32_t row = 0; row < rows; ++row) {
        int32_t index = s.firstVisible + row;
        if (index >= int32_t(s.items.size())) break;
        RECT item{1, 1 + row * rowHeight, right, 1 + (row + 1) * rowHeight};
        bool hot = index == s.hot;
        if (hot) canvas->FillRect(item, 0x0078D7);
        RECT label{item.left + 3, item.top, item.right - 2, item.bottom};
        canvas->Save();
        canvas->ClipRect(label);
        canvas->DrawText(s.items[size_t(index)], FontOf(s.font), label, Align::Near, Align::Center, hot ? 0xFFFFFF : 0x000000);
        canvas->Restore();
    }
    if (scrolls) {
        // A thin bar shows which part of a long list is in view.
        int32_t track = c.Height() - 2;
        int32_t count = int32_t(s.items.size());
        // For example, a list 130 pixels high gives a 128-pixel track. With 20 items, 8 rows and
        // firstVisible 5, the thumb starts at 33 and is 51 pixels tall, never under 4.
        int32_t thumbTop = 1 + track * s.firstVisible / count;
        int32_t thumbHeight = std::max(4, track * rows / count);
        canvas->FillRect(RECT{right, 1, c.right - 1, c.bottom - 1}, 0xF0F0F0);
        canvas->FillRect(RECT{right + 1, thumbTop, c.right - 2, std::min(thumbTop + thumbHeight, c.bottom - 1)}, 0xA0A0A0);
    }
    EndPaint(list);
}

int32_t ItemAt(const ComboState& s, HWND list, POINT p) {
    RECT c;
    GetClientRect(list, &c);
    // Points on the one-pixel border, or outside the list, hit no item.
    if (p.x < 1 || p.x >= c.right - 1 || p.y < 1 || p.y >= c.bottom - 1) return -1;
    int32_t index = s.firstVisible + (p.y - 1) / ListItemHeight(s);
    return index < int32_t(s.items.size()) ? index : -1;
}

void Scroll(HWND combo, ComboState& s, int32_t rows) {
    int32_t maxFirst = std::max(0, int32_t(s.items.size()) - VisibleRows(s));
    int32_t first = std::clamp(s.firstVisible + rows, 0, maxFirst);
    // No repaint happens when the clamp leaves the position unchanged, for example when scrolling
    // up at the top.
    if (first == s.firstVisible) return;
    s.firstVisible = first;
    (void)combo;
    InvalidateRect(s.list, nullptr, true);
}

void Key(HWND hwnd, ComboState& s, uint32_t vk) {
    int32_t count = int32_t(s.items.size());
    // An empty list still lets Escape close it.
    if (count == 0 && vk != VK_ESCAPE) return;
    if (s.dropped) {
        switch (vk) {
        // With no selection, hot is -1, and both Up and Down land on item 0.
        case VK_UP: s.hot = std::max(0, s.hot - 1); break;
        case VK_DOWN: s.hot = std::min(count - 1, s.hot + 1); break;
        case VK_RETURN:
            // Enter sends CBN_SELCHANGE before CBN_CLOSEUP. A mouse choice sends them in the
            // opposite order.
            Choose(hwnd, s, s.hot, true);
            CloseList(hwnd, s, true);
            return;
        case VK_ESCAPE: CloseList(hwnd, s, true); return;
        default: return;
        }
        ScrollToShow(s, s.hot);
        InvalidateRect(s.list, nullptr, true);
        return;
    }
    switch (vk) {
    // With the list closed, the arrow keys, Home and End change the selection at once and notify
    // the parent. Up from no selection picks item 0.
    case VK_UP: Choose(hwnd, s, s.selection <= 0 ? 0 : s.selection - 1, true); break;
    case VK_DOWN: Choose(hwnd, s, std::min(count - 1, s.selection + 1), true); break;
    case VK_HOME: Choose(hwnd, s, 0, true); break;
    case VK_END: Choose(hwnd, s, count - 1, true); break;
    default: break;
    }
}

} // namespace

LRESULT ComboBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) States()[hwnd] = std::make_unique<ComboState>();
    ComboState* s = StateOf(hwnd);
    if (s == nullptr) return DefWindowProc(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_CREATE: {
        auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
        // The full created height is kept as the list's room, and the window itself shrinks to the
        // field.
        s->requestedHeight = cs != nullptr ? cs->cy : 0;
        ResizeField(hwnd, *s);
        return 0;
    }
    case CB_ADDSTRING: {
        auto* text = reinterpret_cast<const char16_t*>(lParam);
        if (text == nullptr) return CB_ERR;
        // Items are appended in the order given, and the returned index is the new item's
        // position.
        s->items.emplace_back(text);
        if (s->dropped) InvalidateRect(s->list, nullptr, true);
        return LRESULT(s->items.size() - 1);
    }
    case CB_RESETCONTENT:
        // The list is closed before the items go, so it never paints rows that no longer exist.
        CloseList(hwnd, *s, true);
        s->items.clear();
        s->selection = CB_ERR;
        InvalidateRect(hwnd, nullptr, true);
        return 0;
    case CB_GETCOUNT: return LRESULT(s->items.size());
    case CB_GETCURSEL: return s->selection;
    case CB_SETCURSEL: {
        int32_t index = int32_t(wParam);
        // An out-of-range index, including -1, clears the selection and returns CB_ERR. No
        // notification is sent in either case.
        if (index < 0 || index >= int32_t(s->items.size())) {
            if (s->selection != CB_ERR) InvalidateRect(hwnd, nullptr, true);
            s->selection = CB_ERR;
            return CB_ERR;
        }
        if (s->selection != index) InvalidateRect(hwnd, nullptr, true);
        s->selection = index;
        return index;
    }
    case CB_GETLBTEXTLEN: {
        int32_t index = int32_t(wParam);
        if (index < 0 || index >= int32_t(s->items.size())) return CB_ERR;
        return LRESULT(s->items[size_t(index)].Length());
    }
    case CB_GETLBTEXT: {
        // The buffer must hold CB_GETLBTEXTLEN + 1 units, as the classic message demands.
        int32_t index = int32_t(wParam);
        auto* buffer = reinterpret_cast<char16_t*>(lParam);
        if (index < 0 || index >= int32_t(s->items.size()) || buffer == nullptr) return CB_ERR;
        const String& text = s->items[size_t(index)];
        // Copies the terminator too; the return value is the length without it.
        std::memcpy(buffer, text.Text(), (text.Length() + 1) * sizeof(char16_t));
        return LRESULT(text.Length());
    }
    case CB_SETITEMHEIGHT: {
        int32_t index = int32_t(wParam);
        int32_t height = int32_t(lParam);
        // Heights must be 1 to 255. Index -1 sets the field and resizes it. Any other index sets
        // one height for every list row.
        if (height <= 0 || height > 255) return CB_ERR;
        if (index == -1) {
            s->fieldItemHeight = height;
            ResizeField(hwnd, *s);
        } else {
            s->listItemHeight = height;
        }
        InvalidateRect(hwnd, nullptr, true);
        return 0;
    }
    case CB_GETITEMHEIGHT: return int32_t(wParam) == -1 ? FieldItemHeight(*s) : ListItemHeight(*s);
    case CB_SHOWDROPDOWN:
        if (wParam != 0) OpenList(hwnd, *s);
        else CloseList(hwnd, *s, true);
        // Returns 1 whether the list opened, closed or stayed as it was.
        return 1;
    case CB_GETDROPPEDSTATE: return s->dropped ? 1 : 0;
    case WM_SETFONT:
        if (wParam != 0) s->font = *reinterpret_cast<const ControlFont*>(wParam);
        // The default field height follows the font, so a new font can change the window's height.
        ResizeField(hwnd, *s);
        if (lParam != 0) InvalidateRect(hwnd, nullptr, true);
        return 0;
    case WM_GETFONT: return LRESULT(&s->font);
    case WM_PAINT: PaintField(hwnd, *s); return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        SetFocus(hwnd);
        if (s->dropped) CloseList(hwnd, *s, true);
        else OpenList(hwnd, *s);
        return 0;
    case WM_MOUSEWHEEL:
        // A positive wheel delta scrolls up one row and a negative one scrolls down one row.
        if (s->dropped) Scroll(hwnd, *s, int16_t(HIWORD(wParam)) > 0 ? -1 : 1);
        return 0;
    case WM_KEYDOWN:
        if (wParam == 0x73 /* F4 */) {
            if (s->dropped) CloseList(hwnd, *s, true);
            else OpenList(hwnd, *s);
            return 0;
        }
        Key(hwnd, *s, uint32_t(wParam));
        return 0;
    case WM_SETFOCUS:
    case WM_ENABLE: InvalidateRect(hwnd, nullptr, true); return 0;
    case WM_KILLFOCUS:
    case WM_CANCELMODE:
        // Losing focus or a cancel-mode request closes an open list with CBN_CLOSEUP.
        CloseList(hwnd, *s, true);
        InvalidateRect(hwnd, nullptr, true);
        return 0;
    case WM_DESTROY:
        // The pop-up is destroyed with the combo. The state itself goes at WM_NCDESTROY, after
        // which the list's messages find no state.
        if (s->list != nullptr && IsWindow(s->list)) DestroyWindow(s->list);
        s->list = nullptr;
        s->dropped = false;
        return 0;
    case WM_NCDESTROY: {
        LRESULT result = DefWindowProc(hwnd, message, wParam, lParam);
        States().erase(hwnd);
        return result;
    }
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

LRESULT ComboListProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
        // Stores the combo handle passed at creation. Every later message reaches the shared state
        // through it.
        SetUserData(hwnd, cs != nullptr ? reinterpret_cast<intptr_t>(cs->lpCreateParams) : 0);
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
    HWND combo = reinterpret_cast<HWND>(GetUserData(hwnd));
    // Once the combo is gone or its state erased, the list falls back to default handling.
    ComboState* s = IsWindow(combo) ? StateOf(combo) : nullptr;
    if (s == nullptr) return DefWindowProc(hwnd, message, wParam, lParam);
    // Decoded for every message, but meaningful only for the mouse ones.
    POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    switch (message) {
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE; // the list never takes the activation from the dialog
    case WM_PAINT: PaintList(hwnd, *s); return 0;
    case WM_MOUSEMOVE: {
        int32_t index = ItemAt(*s, hwnd, p);
        // Moving over the border or outside leaves the last highlighted row as it is.
        if (index >= 0 && index != s->hot) {
            s->hot = index;
            InvalidateRect(hwnd, nullptr, true);
        }
        return 0;
    }
    case WM_LBUTTONDOWN:
        // A press outside the open list closes it, as a click away from any menu does.
        if (ItemAt(*s, hwnd, p) < 0) {
            RECT c;
            GetClientRect(hwnd, &c);
            // With the list holding capture, presses elsewhere arrive here with coordinates
            // outside its client area. A press inside that hits no item does nothing.
            if (p.x < 0 || p.y < 0 || p.x >= c.right || p.y >= c.bottom) CloseList(combo, *s, true);
        }
        return 0;
    case WM_LBUTTONUP: {
        int32_t index = ItemAt(*s, hwnd, p);
        // A release off the items leaves the list open. This covers the release that ends the
        // click on the field which opened it.
        if (index < 0) return 0;
        CloseList(combo, *s, true);
        Choose(combo, *s, index, true);
        return 0;
    }
    case WM_MOUSEWHEEL: Scroll(combo, *s, int16_t(HIWORD(wParam)) > 0 ? -1 : 1); return 0;
    case WM_CAPTURECHANGED:
        // Capture taken by any other window closes the list.
        if (s->dropped && GetCapture() != hwnd) CloseList(combo, *s, true);
        return 0;
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

} // namespace kavex::ui
