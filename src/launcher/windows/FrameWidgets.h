// The widgets a frame window carries.
//
// Buttons, labels and progress bars are drawn by the frame itself as part of
// every repaint; check boxes, hot-key boxes and drop-down lists are child
// controls of the window system's built-in classes. Every rectangle is in
// frame client coordinates: x1 = x, y1 = y, x2 = x + width, y2 = y + height.
#pragma once

#include <cstdint>
#include <memory>

#include "common/String.h"
#include "ui/Canvas.h"
#include "ui/WinTypes.h"

namespace kavex {

class ScriptObject;

// The face used when a widget names none.
inline constexpr const char16_t* _DEFAULT_WIDGET_FACE = u"\u9ed1\u4f53"; // 黑体

struct WidgetRect {
    int32_t mX1 = 0, mY1 = 0, mX2 = 0, mY2 = 0;

    static WidgetRect FromSize(int32_t x, int32_t y, int32_t width, int32_t height) {
        return WidgetRect{x, y, x + width, y + height};
    }
    int32_t Width() const { return mX2 - mX1; }
    int32_t Height() const { return mY2 - mY1; }
    ui::RECT ToRect() const { return ui::RECT{mX1, mY1, mX2, mY2}; }
    // Strict containment: a point on an edge is outside, so that the edges
    // belong to the caption and start a drag there.
    bool StrictlyContains(int32_t x, int32_t y) const { return mX1 < x && x < mX2 && mY1 < y && y < mY2; }
};

struct FrameButton {
    static constexpr int32_t _KIND_CLOSE = 0;
    static constexpr int32_t _KIND_MINIMIZE = 1;
    static constexpr int32_t _KIND_USER = 2;

    static constexpr int32_t _STATE_UP = 0;
    static constexpr int32_t _STATE_HOVER = 1;
    static constexpr int32_t _STATE_PRESSED = 2;

    int32_t mKind = _KIND_USER;
    // User buttons only; holds a native reference while the button exists.
    ScriptObject* mScriptButton = nullptr;
    int32_t mState = _STATE_UP;
    WidgetRect mRect;
    std::unique_ptr<ui::Image> mImageUp, mImageHover, mImagePressed;
    // 0 the arrow, any other value the hand.
    int32_t mCursor = 0;

    // The look of the current state; the up image stands in for a missing one.
    const ui::Image* CurrentImage() const;
    int32_t CursorId() const { return mCursor == 0 ? ui::IDC_ARROW : ui::IDC_HAND; }
    void Draw(ui::Canvas& canvas) const;
};

struct FrameLabel {
    int32_t mId = 0;
    WidgetRect mRect;
    String mText;
    String mFont;       // empty: the default face
    uint32_t mColor = 0; // 0xRRGGBB
    int32_t mSize = 0;  // font height in logical units, as the controls take it
    int32_t mAlign = 0; // 0 left, 1 centre, 2 right, other values left

    void Draw(ui::Canvas& canvas) const;
};

struct FrameProgressBar {
    int32_t mId = 0;
    WidgetRect mRect;
    String mFont;        // empty: the default face
    uint32_t mColor = 0; // 0xRRGGBB, drawn opaque
    int32_t mSize = 0;   // em size in pixels
    int32_t mAlign = 0;  // 0 near, 1 centre, 2 far, other values near
    std::unique_ptr<ui::Image> mImageDone, mImageRest;
    float mProgress = 0.0f;

    // "  0%" to "100%": the value right-aligned in three places.
    String PercentText() const;
    void Draw(ui::Canvas& canvas) const;
};

struct FrameCheckBox {
    int32_t mId = 0;
    WidgetRect mRect;
    bool mChecked = false; // the state it was created with
    ui::HWND mParent = nullptr;
    ui::HWND mControl = nullptr;
};

// The hot-key box and the drop-down list share one record layout.
struct FrameFontControl {
    int32_t mId = 0;
    WidgetRect mRect;
    String mFont;
    uint32_t mColor1 = 0; // kept with the record; the control draws in system colours
    int32_t mSize = 0;    // font height
    uint32_t mColor2 = 0; // kept with the record
    ui::HWND mParent = nullptr;
    ui::HWND mControl = nullptr;
};
using FrameHotkeyBox = FrameFontControl;
using FrameComboBox = FrameFontControl;

} // namespace kavex
