/*
 * Dispatches the messages of the main window and the render window: each case that returns true is
 * handled here, and everything else, including the cases that only break, goes on to the loader
 * through PassToLoader, whose answer becomes the result. Questions asked through the prompt frame
 * are answered later: showPromptWindow stores the pending action in the web settings, and
 * MSG_CONFIRM runs it in Confirmed. Navigation goes through the page manager, followed by
 * PostQuitMessage to end the current message loop.
 */
#include "common/Log.h"
#include "launcher/web/HostMessages.h"
#include "launcher/web/PageManager.h"
#include "launcher/web/WebHostLink.h"
#include "launcher/windows/FrameControls.h"
#include "launcher/windows/FrameIds.h"
#include "launcher/windows/FrameWindow.h"
#include "launcher/windows/MainWindow.h"
#include "ui/Window.h"

namespace kavex {

using namespace ui;

namespace {

// Does nothing when the slot is empty or its window was never created, so callers can hide any
// slot without checking.
void HideFrame(int32_t id) {
    FrameWindow* frame = frameWindowTable().Get(id);
    if (frame != nullptr && frame->mHwnd != nullptr) ShowWindow(frame->mHwnd, SW_HIDE);
}

void FocusRenderWindow() {
    HWND render = webHostServices().RenderWindow();
    if (render != nullptr && IsWindow(render)) SetFocus(render);
}

void LogOff() {
    const WebHostSettings& settings = webHostSettings();
    // The server's logout address wins over the general logoff address; with both empty, nothing
    // happens and the message loop keeps running.
    const String& target = !settings.mServerLogoutUrl.IsEmpty() ? settings.mServerLogoutUrl : settings.mLogoffUrl;
    if (target.IsEmpty()) return;
    Trace(u"[MC] Logoff to %ls", target.Text());
    pageManager().switchLocation(target, false);
    PostQuitMessage(0);
}

// Runs the action stored when the prompt window was shown; for example MSG_CONFIRM after a
// same-server question carries _PENDING_REFRESH and issues the refresh menu command.
void Confirmed(int32_t frameId) {
    HideFrame(frameId);
    WebHostSettings& settings = webHostSettings();
    IWebHostServices& services = webHostServices();
    switch (settings.mPendingConfirmation) {
    case _PENDING_EXIT:
        services.SetRunState(_RUN_LEAVE_AFTER_STAGE);
        PostQuitMessage(0);
        break;
    case _PENDING_CLEAN_CACHE:
        services.CleanCache();
        break;
    case _PENDING_REFRESH:
        services.MenuCommand(_CMD_REFRESH);
        break;
    default:
        break;
    }
    // Cleared for every answer, an unknown action included, so a later confirmation cannot repeat
    // an old action.
    settings.mPendingConfirmation = _PENDING_NONE;
}

bool Close() {
    MainWindow* main = currentMainWindow();
    // Every path returns true, so the window never closes by itself: in loading mode the request
    // is simply ignored.
    if (main != nullptr && main->mLoadingMode) return true;
    // A false answer means the question is still open (prompt frame) or was declined, so the
    // loader is not told.
    if (!pageManager().confirmExit(mainWindowHandle(), webHostSettings().mExitUrl)) return true;
    webHostServices().PassToLoader(WM_CLOSE, 0, 0);
    PostQuitMessage(0);
    return true;
}

// A null request reads as all zeros and empty texts, which only logs, because opening needs both
// mA and mB non-zero.
void OpenQqPage(LPARAM lParam) {
    const auto* request = reinterpret_cast<const QqPageRequest*>(lParam);
    const QqPageRequest empty;
    if (request == nullptr) request = &empty;
    const String c(request->mC != nullptr ? request->mC : u"");
    const String d(request->mD != nullptr ? request->mD : u"");
    Trace(u"[MC] Open QQ page: %d,%d,%ls,%ls", request->mA, request->mB, c.Text(), d.Text());
    if (request->mA != 0 && request->mB != 0) webHostServices().QqOpenPage(request->mA, request->mB, c, d);
}

} // namespace

bool hostMessageHandler(UINT message, WPARAM wParam, LPARAM lParam) {
    PageManager& pages = pageManager();
    IWebHostServices& services = webHostServices();
    switch (message) {
    case WM_SIZE:
        pages.onMainWindowSized();
        return true;
    case WM_ACTIVATE:
        if (pages.videoWindow() != nullptr) pages.onMainWindowActivated(wParam != 0);
        // This case breaks instead of returning, so the loader sees the message as well.
        break;
    case WM_CLOSE:
        return Close();
    case WM_WINDOWPOSCHANGED:
        if (pages.videoWindow() != nullptr) pages.onMainWindowMoved();
        break;
    // A click anywhere on the main window closes the server list, boss-key settings and prompt
    // frames; only a client-area click also moves focus to the game.
    case WM_NCLBUTTONDOWN:
    case WM_LBUTTONDOWN:
        HideFrame(_SERVER_LIST_FRAME);
        HideFrame(_BOSS_SETTINGS_FRAME);
        HideFrame(_PROMPT_FRAME);
        if (message == WM_LBUTTONDOWN) FocusRenderWindow();
        break;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
        if (HWND main = mainWindowHandle()) SetFocus(main);
        break;
    case WM_RBUTTONDOWN:
        FocusRenderWindow();
        break;
    case WM_HOTKEY:
        services.BossToggle(true);
        return true;
    case _WM_INVOKE:
        handleInvokeCommand(reinterpret_cast<const char16_t*>(wParam), reinterpret_cast<InvokeArguments*>(lParam));
        return true;
    case WM_MC_TRAYICON:
        // Only a left button press on the tray icon with wParam 0 toggles; other tray events are
        // swallowed without effect.
        if (wParam == 0 && lParam == LPARAM(WM_LBUTTONDOWN)) services.BossToggle(false);
        return true;
    case WM_MC_NOTIFYEXIT:
        Trace(u"[MC] Notified to exit");
        services.SetRunState(_RUN_LEAVE_AFTER_STAGE);
        PostQuitMessage(0);
        return true;
    case MSG_CS:
        changeServer(int32_t(wParam), int32_t(lParam));
        return true;
    case MSG_LOGOFF:
        LogOff();
        return true;
    case MSG_SETBOSS:
        services.BossKeySettings(int32_t(wParam), int32_t(lParam));
        return true;
    case MSG_CONFIRM:
        Confirmed(int32_t(wParam));
        return true;
    case MSG_CLOSEFRM:
        // wParam is unsigned, so this single bound also rejects values that would be negative as
        // int32.
        if (wParam < WPARAM(FrameWindowTable::_SLOT_COUNT)) HideFrame(int32_t(wParam));
        return true;
    case WM_MC_NEWMSG:
        Trace(u"[MC] Got new message");
        services.SetImBlinking(true);
        return true;
    case WM_MC_GSNAME: {
        const auto* name = reinterpret_cast<const char16_t*>(wParam);
        const String text(name != nullptr ? name : u"");
        Trace(u"[MC] Got gs name: %ls", text.Text());
        services.UpdateTitleBarItem(_CMD_IM, &text, 255);
        // Sending WM_NCACTIVATE with 1 makes the main window redraw its caption, where the updated
        // title bar item appears.
        if (HWND main = mainWindowHandle()) SendMessage(main, WM_NCACTIVATE, 1, 0);
        return true;
    }
    case WM_MC_CLEARBLUR:
        Trace(u"[MC] Clear blur state");
        services.SetImBlinking(false);
        return true;
    case WM_MC_OPENQQPAGE:
        OpenQqPage(lParam);
        return true;
    default:
        break;
    }
    return services.PassToLoader(message, wParam, lParam);
}

// Reads the combo box selection, so it acts on whatever the player last picked in that frame.
void changeServer(int32_t frameId, int32_t comboId) {
    FrameWindow* frame = frameWindowTable().Get(frameId);
    if (frame == nullptr) return;
    HWND combo = comboBoxControl(frameId, comboId);
    if (combo == nullptr) return;
    WebHostSettings& settings = webHostSettings();
    const LRESULT selected = SendMessage(combo, CB_GETCURSEL, 0, 0);
    // CB_GETCURSEL returns a negative value when nothing is selected, and the list may be shorter
    // than the combo, so both cases leave without change.
    if (selected < 0 || size_t(selected) >= settings.mServers.size()) return;
    const WebServerEntry server = settings.mServers[size_t(selected)];
    Trace(u"[MC] Change server to %ls", server.mName.Text());

    if (server.mName == settings.mCurrentServer) {
        // The player picked the server already in use: going there again
        // restarts the game, so ask first.
        if (frameWindowTable().Get(_PROMPT_FRAME) != nullptr) {
            // The answer arrives later via MSG_CONFIRM; nothing below runs now.
            pageManager().showPromptWindow(3, 0, 0, true, String(), settings.mSameServerPrompt, _PENDING_REFRESH);
            return;
        }
        const int32_t answer = MessageBox(frame->mHwnd, settings.mSameServerPrompt.Text(), settings.mTitle.Text(),
                                          MB_ICONQUESTION | MB_YESNO);
        if (answer != IDYES) return;
    }
    // The restart argument creates a new browser for the new server rather than reusing the old
    // page.
    pageManager().switchLocation(server.mUrl, true);
    settings.mCurrentServer = server.mName;
    setLabelText(frameId, 0, server.mName);
    redrawFrame(frame);
    // The choice is made: the list goes away while the game reloads.
    if (frame->mHwnd != nullptr) ShowWindow(frame->mHwnd, SW_HIDE);
    // Ends the current message loop so the stage loop can begin again with the new server.
    PostQuitMessage(0);
}

} // namespace kavex
