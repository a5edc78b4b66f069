// The messages through which pages, the game and the launcher script reach
// the host, and the host message handler that answers them.
//
// The numbers and their parameters are in windows/HostMessageIds.h.
#pragma once

#include <cstdint>

#include "common/String.h"
#include "common/Variable.h"
#include "launcher/windows/HostMessageIds.h"
#include "ui/WinTypes.h"

namespace kavex {

// The argument list of _WM_INVOKE: `mArguments` is an array Variable whose
// elements are the command's arguments; commands that answer store a bool
// Variable in `mResult`.
struct InvokeArguments {
    Variable mArguments;
    Variable mResult;
};

// lParam of WM_MC_OPENQQPAGE; null texts read as empty.
struct QqPageRequest {
    int32_t mA = 0;
    int32_t mB = 0;
    const char16_t* mC = nullptr;
    const char16_t* mD = nullptr;
};

// The main window's message hook: every message of the main window and of
// the render window. True when handled (the window then returns 0).
bool hostMessageHandler(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam);

// The `_WM_INVOKE` command vocabulary (a part of the handler).
void handleInvokeCommand(const char16_t* command, InvokeArguments* arguments);

// MSG_CS: change to the server selected in combo box `comboId` of frame window `frameId`.
void changeServer(int32_t frameId, int32_t comboId);

} // namespace kavex
