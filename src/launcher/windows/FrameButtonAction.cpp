/*
 * Carries out a frame button click by the button's kind. Close depends on the frame id, minimise
 * shows the frame minimised, and user buttons run the script object's `onClick`. Run-loop effects
 * go through `gHooks`, which `setFrameActionHooks` sets. Without them, the launcher window closes
 * without asking and the run state is left unchanged.
 */
#include "launcher/windows/FrameButtonAction.h"

#include "launcher/windows/FrameIds.h"
#include "launcher/windows/FrameWindow.h"
#include "launcher/windows/RunStates.h"
#include "script/IScriptManager.h"
#include "ui/Window.h"

namespace kavex {

using namespace ui;

namespace {

FrameActionHooks gHooks;

void CloseFrame(FrameWindow* frame) {
    switch (frame->mId) {
    case _LAUNCHER_FRAME:
        if (gHooks.confirmExit == nullptr || gHooks.confirmExit(frame)) {
            if (frame->mHwnd != nullptr) SendMessage(frame->mHwnd, WM_CLOSE, 0, 0);
        }
        break;
    case _SERVER_LIST_FRAME:
    case _BOSS_SETTINGS_FRAME:
    case _PROMPT_FRAME:
        if (frame->mHwnd != nullptr) ShowWindow(frame->mHwnd, SW_HIDE);
        break;
    // Any frame id not named above ends the modal wait.
    default:
        // The thread's own queue, not a window: the modal wait's pump ends on it.
        PostMessage(nullptr, WM_QUIT, 0, 0);
        if (gHooks.setRunState != nullptr) gHooks.setRunState(_RUN_LEAVE_NOW);
        break;
    }
}

// Nothing happens when `onClick` is not a function, because its reference is then 0. The reference
// is released after the call, and the call's result is discarded.
void CallOnClick(ScriptObject* scriptButton) {
    IScriptManager* scripts = GetScriptManager();
    if (scriptButton == nullptr || scripts == nullptr) return;
    Variable handler = scripts->GetValue(scriptButton, "onClick");
    ScriptKey reference = handler.GetFunctionRef();
    if (reference == 0) return;
    Variable result;
    scripts->CallFunction(nullptr, reference, &result);
    scripts->ReleaseRef(reference);
}

} // namespace

void setFrameActionHooks(const FrameActionHooks& hooks) { gHooks = hooks; }

void frameButtonAction(int32_t kind, ScriptObject* scriptButton, FrameWindow* frame) {
    // A null frame makes every kind a no-op, including user buttons.
    if (frame == nullptr) return;
    switch (kind) {
    case FrameButton::_KIND_CLOSE:
        CloseFrame(frame);
        break;
    case FrameButton::_KIND_MINIMIZE:
        if (frame->mHwnd != nullptr) ShowWindow(frame->mHwnd, SW_SHOWMINIMIZED);
        break;
    case FrameButton::_KIND_USER:
        CallOnClick(scriptButton);
        break;
    default:
        break;
    }
}

} // namespace kavex
