/*
 * Builds the widgets of frame windows found by id in `frameWindowTable`, then reads and changes
 * them later by frame id and widget id. Buttons, labels and progress bars are only records in the
 * frame's lists, so they need only the table slot. Check boxes, hot-key boxes and combo boxes are
 * real child controls and need the frame's window to exist already. Lookups take the first widget
 * with a matching id. `setCheckBox`, `setHotkey` and `setProgress` always use id 0. A missing
 * frame or widget gives false, 0 or null, with nothing changed.
 */
#include "launcher/windows/FrameControls.h"

#include "launcher/windows/FrameWindow.h"
#include "launcher/windows/SkinPictures.h"
#include "script/IScriptManager.h"
#include "ui/Window.h"

namespace kavex {

using namespace ui;

namespace {

// Shared by the three button adders. Close and minimise pass cursor 0 and no script object. The
// images are loaded now, and the only failure is an empty frame slot.
bool AddButton(int32_t kind, int32_t x, int32_t y, int32_t width, int32_t height, const String& up,
               const String& hover, const String& pressed, int32_t cursor, ScriptObject* scriptButton,
               int32_t frameId) {
    FrameWindow* frame = frameWindowTable().Get(frameId);
    if (frame == nullptr) return false;
    FrameButton button;
    button.mKind = kind;
    button.mRect = WidgetRect::FromSize(x, y, width, height);
    button.mImageUp = loadSkinPicture(up);
    button.mImageHover = loadSkinPicture(hover);
    button.mImagePressed = loadSkinPicture(pressed);
    button.mCursor = cursor;
    if (scriptButton != nullptr) {
        // The script may drop its own variable; the button keeps the object alive.
        if (IScriptManager* scripts = GetScriptManager()) scripts->AddNativeRef(scriptButton);
        button.mScriptButton = scriptButton;
    }
    // A push can move the vector's elements, so a widget pointer taken earlier from this list is
    // not valid afterwards.
    frame->mButtons.push_back(std::move(button));
    return true;
}

// A child control with the record's font set on it; false when the window system refuses it.
bool CreateFontControl(FrameWindow& frame, FrameFontControl& record, uint32_t exStyle, const char16_t* className,
                       const char16_t* text, uint32_t style) {
    // The parent is recorded before creation. On failure the caller drops the record, so nothing
    // is added to the frame.
    record.mParent = frame.mHwnd;
    record.mControl = CreateWindowEx(exStyle, className, text, style, record.mRect.mX1, record.mRect.mY1,
                                     record.mRect.Width(), record.mRect.Height(), frame.mHwnd);
    if (record.mControl == nullptr) return false;
    // The control keeps its own copy of the font.
    ControlFont font;
    font.face = record.mFont;
    font.height = record.mSize;
    // The last argument asks the control to redraw itself with the new font at once.
    SendMessage(record.mControl, WM_SETFONT, reinterpret_cast<WPARAM>(&font), 1);
    return true;
}

// Holds the fields shared by hot-key boxes and combo boxes; the caller turns it into its own
// widget type.
FrameFontControl MakeFontRecord(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, const String& font,
                                uint32_t color1, int32_t size, uint32_t color2) {
    FrameFontControl record;
    record.mId = id;
    record.mRect = WidgetRect::FromSize(x, y, width, height);
    record.mFont = font;
    record.mColor1 = color1;
    record.mSize = size;
    record.mColor2 = color2;
    return record;
}

template <typename Widget>
Widget* FirstWithId(std::vector<Widget>& widgets, int32_t id) {
    for (Widget& widget : widgets) {
        if (widget.mId == id) return &widget;
    }
    return nullptr;
}

template <typename Widget>
Widget* FindWidget(int32_t frameId, std::vector<Widget> FrameWindow::*list, int32_t id) {
    FrameWindow* frame = frameWindowTable().Get(frameId);
    return frame != nullptr ? FirstWithId(frame->*list, id) : nullptr;
}

} // namespace

bool addCloseButton(int32_t x, int32_t y, int32_t width, int32_t height, const String& up, const String& hover,
                    const String& pressed, int32_t frameId) {
    return AddButton(FrameButton::_KIND_CLOSE, x, y, width, height, up, hover, pressed, 0, nullptr, frameId);
}

bool addMinimizeButton(int32_t x, int32_t y, int32_t width, int32_t height, const String& up, const String& hover,
                       const String& pressed, int32_t frameId) {
    return AddButton(FrameButton::_KIND_MINIMIZE, x, y, width, height, up, hover, pressed, 0, nullptr, frameId);
}

bool addUserButton(int32_t x, int32_t y, int32_t width, int32_t height, const String& up, const String& hover,
                   const String& pressed, int32_t cursor, ScriptObject* scriptButton, int32_t frameId) {
    return AddButton(FrameButton::_KIND_USER, x, y, width, height, up, hover, pressed, cursor, scriptButton, frameId);
}

bool addLabel(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, const String& text, const String& font,
              uint32_t color, int32_t size, int32_t align, int32_t frameId) {
    FrameWindow* frame = frameWindowTable().Get(frameId);
    if (frame == nullptr) return false;
    FrameLabel label;
    label.mId = id;
    label.mRect = WidgetRect::FromSize(x, y, width, height);
    label.mText = text;
    label.mFont = font;
    // Only the low 24 bits are kept, e.g. 0xFF336699 becomes 0x336699.
    label.mColor = color & 0xFFFFFFu;
    label.mSize = size;
    label.mAlign = align;
    frame->mLabels.push_back(std::move(label));
    return true;
}

bool addProgressBar(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, const String& font,
                    uint32_t color, int32_t size, int32_t align, const String& imageDone, const String& imageRest,
                    int32_t frameId) {
    FrameWindow* frame = frameWindowTable().Get(frameId);
    if (frame == nullptr) return false;
    FrameProgressBar bar;
    bar.mId = id;
    bar.mRect = WidgetRect::FromSize(x, y, width, height);
    bar.mFont = font;
    bar.mColor = color & 0xFFFFFFu;
    bar.mSize = size;
    bar.mAlign = align;
    bar.mImageDone = loadSkinPicture(imageDone);
    bar.mImageRest = loadSkinPicture(imageRest);
    frame->mProgressBars.push_back(std::move(bar));
    return true;
}

bool addCheckBox(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, bool checked, int32_t frameId) {
    FrameWindow* frame = frameWindowTable().Get(frameId);
    // Unlike labels, this needs the frame's window, because the box is a real child control.
    if (frame == nullptr || frame->mHwnd == nullptr) return false;
    FrameCheckBox box;
    box.mId = id;
    box.mRect = WidgetRect::FromSize(x, y, width, height);
    box.mChecked = checked;
    box.mParent = frame->mHwnd;
    box.mControl = CreateWindowEx(0, _CHECKBOX_CLASS, _CHECKBOX_TEXT, WS_CHILD | WS_VISIBLE | BS_FLAT | BS_AUTOCHECKBOX,
                                  x, y, width, height, frame->mHwnd);
    if (box.mControl == nullptr) return false;
    // The control is set to the same state as the record's `mChecked`. Later changes go through
    // the control only.
    SendMessage(box.mControl, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
    frame->mCheckBoxes.push_back(std::move(box));
    return true;
}

bool addHotkeyBox(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, const String& font,
                  uint32_t color1, int32_t size, uint32_t color2, uint32_t value, int32_t frameId) {
    FrameWindow* frame = frameWindowTable().Get(frameId);
    if (frame == nullptr || frame->mHwnd == nullptr) return false;
    FrameHotkeyBox box = MakeFontRecord(id, x, y, width, height, font, color1, size, color2);
    if (!CreateFontControl(*frame, box, WS_EX_CLIENTEDGE, _HOTKEYBOX_CLASS, _HOTKEYBOX_TEXT, WS_CHILD | WS_VISIBLE)) {
        return false;
    }
    // Shows the initial value, in the same key-and-modifier layout that `getHotkey` returns.
    SendMessage(box.mControl, HKM_SETHOTKEY, value, 0);
    frame->mHotkeyBoxes.push_back(std::move(box));
    return true;
}

bool addComboBox(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, const String& font,
                 uint32_t color1, int32_t size, uint32_t color2, int32_t frameId) {
    FrameWindow* frame = frameWindowTable().Get(frameId);
    if (frame == nullptr || frame->mHwnd == nullptr) return false;
    FrameComboBox box = MakeFontRecord(id, x, y, width, height, font, color1, size, color2);
    if (!CreateFontControl(*frame, box, 0, _COMBOBOX_CLASS, _COMBOBOX_TEXT,
                           WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST)) {
        return false;
    }
    // Index -1 is the selection field, index 0 the items of the list.
    SendMessage(box.mControl, CB_SETITEMHEIGHT, WPARAM(-1), size);
    SendMessage(box.mControl, CB_SETITEMHEIGHT, 0, size);
    frame->mComboBoxes.push_back(std::move(box));
    return true;
}

bool setLabelText(int32_t frameId, int32_t id, const String& text) {
    FrameLabel* label = FindWidget(frameId, &FrameWindow::mLabels, id);
    if (label == nullptr) return false;
    // Only the record changes; nothing here repaints the frame.
    label->mText = text;
    return true;
}

bool setCheckBox(int32_t frameId, bool checked) {
    FrameCheckBox* box = FindWidget(frameId, &FrameWindow::mCheckBoxes, 0);
    if (box == nullptr || box->mControl == nullptr) return false;
    SendMessage(box->mControl, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
    return true;
}

bool isChecked(int32_t frameId, int32_t id) {
    FrameCheckBox* box = FindWidget(frameId, &FrameWindow::mCheckBoxes, id);
    if (box == nullptr || box->mControl == nullptr) return false;
    // An indeterminate box counts as unchecked.
    return SendMessage(box->mControl, BM_GETCHECK, 0, 0) == LRESULT(BST_CHECKED);
}

bool setHotkey(int32_t frameId, uint32_t value) {
    FrameHotkeyBox* box = FindWidget(frameId, &FrameWindow::mHotkeyBoxes, 0);
    if (box == nullptr || box->mControl == nullptr) return false;
    SendMessage(box->mControl, HKM_SETHOTKEY, value, 0);
    return true;
}

uint32_t getHotkey(int32_t frameId, int32_t id) {
    FrameHotkeyBox* box = FindWidget(frameId, &FrameWindow::mHotkeyBoxes, id);
    if (box == nullptr || box->mControl == nullptr) return 0;
    // Keeps the virtual key in the low byte and the HOTKEYF_ modifiers in the second byte, e.g.
    // 0x0241; this is the value `registerBossHotkey` and the settings file expect.
    return uint32_t(SendMessage(box->mControl, HKM_GETHOTKEY, 0, 0)) & 0xFFFFu;
}

HWND comboBoxControl(int32_t frameId, int32_t id) {
    FrameComboBox* box = FindWidget(frameId, &FrameWindow::mComboBoxes, id);
    // Null both when there is no such box and when its control was never created.
    return box != nullptr ? box->mControl : nullptr;
}

bool setProgress(int32_t frameId, float value) {
    FrameWindow* frame = frameWindowTable().Get(frameId);
    FrameProgressBar* bar = frame != nullptr ? FirstWithId(frame->mProgressBars, 0) : nullptr;
    if (bar == nullptr) return false;
    // The value is stored first, so a frame without a window still returns true with only the
    // record updated.
    bar->mProgress = value;
    if (frame->mHwnd == nullptr) return true;
    if (frame->mType == FrameWindow::_TYPE_LAYERED) {
        // Drawing straight onto a layered window would not show: it is drawn whole.
        redrawFrame(frame);
        return true;
    }
    // For other frame types, only the bar is drawn, straight onto the window's device context,
    // instead of repainting the whole frame.
    if (Canvas* canvas = GetWindowDC(frame->mHwnd)) {
        bar->Draw(*canvas);
        ReleaseDC(frame->mHwnd, canvas);
    }
    return true;
}

} // namespace kavex
