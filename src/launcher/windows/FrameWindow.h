// Skinned frame windows: up to seven borderless top-level windows, each
// known by an id from 0 to 6 and drawn entirely from a background picture
// plus its widgets (FrameWidgets.h).
//
// The roles of the ids are fixed: 0 the launcher window, 1 the server list,
// 2 the boss key settings, 3 the prompt window, 4 and 5 the plug-in
// installation windows, 6 the copying progress. The whole skin drags the
// window; only the buttons take clicks.
//
// Drawing styles: type 0 is a layered window whose picture's alpha shapes
// and blends it, type 1 paints ordinarily, type 2 paints ordinarily as a
// tool window (no task-bar entry).
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "common/String.h"
#include "launcher/windows/FrameIds.h"
#include "launcher/windows/FrameWidgets.h"
#include "ui/Canvas.h"
#include "ui/WinTypes.h"

namespace kavex {

class ScriptObject;

inline constexpr const char16_t* _FRAME_WINDOW_CLASS = u"Kavex Frame Window";

struct FrameWindow {
    static constexpr int32_t _TYPE_LAYERED = 0;
    static constexpr int32_t _TYPE_PAINTED = 1;
    static constexpr int32_t _TYPE_TOOL = 2;

    ui::HWND mHwnd = nullptr;
    // Called once after a successful creation; a false result fails it.
    std::function<bool()> mOnCreated;
    // Called with the handle just before the window is destroyed.
    std::function<void(ui::HWND)> mOnDestroying;
    int32_t mType = _TYPE_LAYERED;
    int32_t mWidth = 0, mHeight = 0;
    int32_t mId = 0;
    // Whether the attached window follows the frame when it moves or activates.
    bool mFollowAttached = true;
    std::unique_ptr<ui::Image> mBackground;
    ui::HWND mAttachedWindow = nullptr;
    int32_t mAttachedX = 0, mAttachedY = 0, mAttachedWidth = 0, mAttachedHeight = 0;

    // Widgets in creation order; none is removed while the window lives.
    std::vector<FrameButton> mButtons;
    std::vector<FrameComboBox> mComboBoxes;
    std::vector<FrameLabel> mLabels;
    std::vector<FrameCheckBox> mCheckBoxes;
    std::vector<FrameHotkeyBox> mHotkeyBoxes;
    std::vector<FrameProgressBar> mProgressBars;
};

// The frame window table: seven slots, index = id.
class FrameWindowTable {
public:
    static constexpr int32_t _SLOT_COUNT = _FRAME_WINDOW_COUNT;

    // Null for an id outside 0..6 and for an empty slot.
    FrameWindow* Get(int32_t id) const;
    FrameWindow* FindByHandle(ui::HWND hwnd) const;
    bool Contains(const FrameWindow* frame) const;

private:
    friend bool createFrameWindow(int32_t, const String&, int32_t, int32_t, int32_t, int32_t, int32_t);
    friend void destroyFrameWindow(FrameWindow*);
    std::array<std::unique_ptr<FrameWindow>, _SLOT_COUNT> mSlots;
};

// The process-wide table (the launcher object's frame windows).
FrameWindowTable& frameWindowTable();

// Offered every message of every frame window before the frame handles it;
// true means handled (the frame procedure then returns 0). Installed by start-up.
using FrameMessageHook = bool (*)(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam, FrameWindow* frame);
void setFrameMessageHook(FrameMessageHook hook);

// Called when a button is released under the cursor: (button kind, script
// button of user buttons, frame). Installed by start-up (see FrameButtonAction.h).
using FrameButtonClickHandler = void (*)(int32_t kind, ScriptObject* scriptButton, FrameWindow* frame);
void setFrameButtonClickHandler(FrameButtonClickHandler handler);

// Creates frame window `id` hidden; fails when the id is above 6, the slot is
// taken or the window cannot be created.
bool createFrameWindow(int32_t id, const String& title, int32_t x, int32_t y, int32_t width, int32_t height,
                       int32_t type);
// Replaces the background with the named picture and repaints; a missing or
// undecodable picture leaves everything as it was.
bool setFrameBackground(int32_t id, const String& name);
// Shapes the window by the region stored in the named resource (RegionData.h)
// and switches it to ordinary painting. Missing or malformed bytes change nothing.
bool setFrameRegion(int32_t id, const String& name);
bool moveFrame(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height);

// A window kept in place over the frame (a pop-up web page), relative to the
// frame's top-left corner.
void attachWindow(FrameWindow* frame, ui::HWND window, int32_t x, int32_t y, int32_t width, int32_t height);
void followAttached(FrameWindow* frame, bool follow);
void placeAttached(FrameWindow* frame);

// Repaints the whole frame now.
void redrawFrame(FrameWindow* frame);
// Draws one button now (after its state changed).
void redrawFrameButton(FrameWindow* frame, size_t buttonIndex);
// Frees the frame's pictures, releases its script buttons, clears its slot
// and destroys the window.
void destroyFrameWindow(FrameWindow* frame);
// Destroys every frame window, in the order 0..6.
void destroyAllFrameWindows();

// The frame's picture: background stretched to the size, then every button,
// label and progress bar. Used by both painting styles.
void paintFrame(const FrameWindow& frame, ui::Canvas& canvas, int32_t width, int32_t height);

} // namespace kavex
