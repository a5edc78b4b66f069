// Window creation, showing and placement, z-order, focus, timers and the queue.
#include "window_fixture.h"

#include <chrono>
#include <thread>

#include "platform/ManualClock.h"
#include "ui/TimerDue.h"

namespace kavex::ui::test {
namespace {

TEST_F(WindowTest, CreationSendsTheClassicSequenceAndFailsCleanly) {
    HWND hwnd = CreateWindowEx(0, u"Recorder", u"Title", WS_POPUP, 10, 20, 300, 200, nullptr);
    ASSERT_NE(hwnd, nullptr);
    std::vector<UINT> expected{WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_MOVE, WM_SIZE};
    EXPECT_EQ(MessagesTo(hwnd), expected);
    EXPECT_EQ(GetWindowText(hwnd), String(u"Title"));
    EXPECT_EQ(Last(hwnd, WM_SIZE)->lParam, MAKELPARAM(300, 200));
    EXPECT_FALSE(IsWindowVisible(hwnd));

    EXPECT_EQ(CreateWindowEx(0, u"NoSuchClass", u"", WS_POPUP, 0, 0, 10, 10, nullptr), nullptr);
    EXPECT_EQ(CreateWindowEx(0, u"Recorder", u"", WS_CHILD, 0, 0, 10, 10, nullptr), nullptr);
    // A window whose WM_CREATE says -1 is not made.
    CurrentHook() = [](HWND, UINT m, WPARAM, LPARAM, bool* handled) -> LRESULT {
        *handled = m == WM_CREATE;
        return -1;
    };
    Log().clear();
    EXPECT_EQ(CreateWindowEx(0, u"Recorder", u"", WS_POPUP, 0, 0, 10, 10, nullptr), nullptr);
    ASSERT_FALSE(Log().empty());
    EXPECT_EQ(Log().back().message, WM_NCDESTROY);
}

TEST_F(WindowTest, DestroyGoesToChildrenBeforeTheParentFinishes) {
    HWND parent = Popup(RECT{0, 0, 200, 200});
    HWND child = CreateWindowEx(0, u"Recorder", u"", WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, parent);
    HWND grandChild = CreateWindowEx(0, u"Recorder", u"", WS_CHILD | WS_VISIBLE, 1, 1, 5, 5, child);
    Log().clear();
    ASSERT_TRUE(DestroyWindow(parent));
    std::vector<std::pair<HWND, UINT>> order;
    for (const Recorded& r : Log())
        if (r.message == WM_DESTROY || r.message == WM_NCDESTROY) order.emplace_back(r.hwnd, r.message);
    std::vector<std::pair<HWND, UINT>> expected{{parent, WM_DESTROY}, {child, WM_DESTROY}, {grandChild, WM_DESTROY},
                                                {grandChild, WM_NCDESTROY}, {child, WM_NCDESTROY}, {parent, WM_NCDESTROY}};
    EXPECT_EQ(order, expected);
    EXPECT_FALSE(IsWindow(parent));
    EXPECT_FALSE(IsWindow(child));
    EXPECT_EQ(mDesktop->Find(parent), nullptr);
    // Stale handles are refused, not read.
    EXPECT_FALSE(ShowWindow(child, SW_SHOW));
    EXPECT_FALSE(PostMessage(child, WM_USER, 0, 0));
}

TEST_F(WindowTest, ShowHideAndPlacementMessagesOnlyOnChange) {
    HWND hwnd = Popup(RECT{100, 100, 400, 300}, WS_POPUP);
    Log().clear();
    EXPECT_FALSE(ShowWindow(hwnd, SW_SHOW));
    EXPECT_EQ(Count(hwnd, WM_SHOWWINDOW), 1u);
    EXPECT_EQ(Count(hwnd, WM_ACTIVATE), 1u);
    EXPECT_TRUE(mDesktop->Find(hwnd)->visible);
    EXPECT_EQ(GetForegroundWindow(), hwnd);
    EXPECT_EQ(GetFocus(), hwnd);
    Log().clear();
    EXPECT_TRUE(ShowWindow(hwnd, SW_SHOW));
    EXPECT_EQ(Count(hwnd, WM_SHOWWINDOW), 0u);
    EXPECT_EQ(Count(hwnd, WM_ACTIVATE), 0u);

    Log().clear();
    MoveWindow(hwnd, 100, 100, 300, 200, true); // the same place and size
    EXPECT_EQ(Count(hwnd, WM_MOVE) + Count(hwnd, WM_SIZE) + Count(hwnd, WM_WINDOWPOSCHANGED), 0u);
    MoveWindow(hwnd, 120, 100, 300, 200, true);
    EXPECT_EQ(Count(hwnd, WM_MOVE), 1u);
    EXPECT_EQ(Count(hwnd, WM_SIZE), 0u);
    EXPECT_EQ(mDesktop->Find(hwnd)->rect, (RECT{120, 100, 420, 300}));

    Log().clear();
    ShowWindow(hwnd, SW_HIDE);
    ShowWindow(hwnd, SW_HIDE);
    EXPECT_EQ(Count(hwnd, WM_SHOWWINDOW), 1u);
    EXPECT_FALSE(mDesktop->Find(hwnd)->visible);
    EXPECT_EQ(GetForegroundWindow(), nullptr);
}

// A window the program places lands inside the work area of the monitor
// that holds most of it; one larger than the work area keeps its top-left
// corner there. The player's own drags may take a window partly off the
// screen, and a maximised window keeps the place the desktop gives it.
TEST_F(WindowTest, PlacedWindowsStayOnTheirMonitorsWorkArea) {
    // A 1600 x 1000 screen at scale 2 is 800 x 500 logical pixels, beside a second monitor.
    mDesktop->SetMonitors({{RECT{0, 0, 800, 500}, RECT{0, 0, 800, 470}},
                           {RECT{800, 0, 2720, 1080}, RECT{800, 30, 2720, 1080}}});
    const struct {
        RECT asked;
        RECT placed;
    } cases[] = {
        {{-200, -140, 1000, 640}, {0, 0, 1200, 780}},    // centred skin larger than the screen
        {{100, 100, 300, 200}, {100, 100, 300, 200}},    // already inside: untouched
        {{720, 420, 820, 520}, {700, 370, 800, 470}},    // past the right and bottom edges
        {{2600, -50, 2800, 150}, {2520, 30, 2720, 230}}, // on the second monitor, above its panel
        {{5000, 5000, 5100, 5100}, {700, 370, 800, 470}}, // on no monitor: the primary one
    };
    HWND hwnd = Popup(RECT{10, 10, 60, 60});
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.asked.left << ", " << c.asked.top);
        ASSERT_TRUE(MoveWindow(hwnd, c.asked.left, c.asked.top, c.asked.Width(), c.asked.Height(), true));
        RECT r;
        GetWindowRect(hwnd, &r);
        EXPECT_EQ(r, c.placed);
        EXPECT_EQ(mDesktop->Find(hwnd)->rect, c.placed);
    }
    // The player drags the window partly off the screen: it stays there.
    ASSERT_TRUE(MoveWindow(hwnd, 100, 100, 200, 100, true));
    CurrentHook() = [](HWND, UINT m, WPARAM, LPARAM, bool* handled) -> LRESULT {
        *handled = m == WM_NCHITTEST;
        return HTCAPTION;
    };
    Drain();
    mDesktop->MoveMouse(POINT{150, 110});
    mDesktop->PressButton();
    Drain();
    ASSERT_TRUE(mDesktop->Dragging());
    mDesktop->MoveMouse(POINT{30, 110});
    mDesktop->ReleaseButton();
    Drain();
    RECT dragged;
    GetWindowRect(hwnd, &dragged);
    EXPECT_EQ(dragged.left, -20);
}

TEST_F(WindowTest, MaximiseFillsTheWorkAreaOfTheWindowsOwnMonitorAndRestores) {
    mDesktop->SetMonitors({{RECT{0, 0, 1920, 1080}, RECT{0, 0, 1920, 1040}},
                           {RECT{1920, 0, 3200, 1024}, RECT{1920, 30, 3200, 1024}}});
    // A frameless pop-up covers the work area exactly.
    HWND hwnd = Popup(RECT{2000, 100, 2400, 400}, WS_POPUP | WS_VISIBLE | WS_MAXIMIZEBOX);
    Log().clear();
    ShowWindow(hwnd, SW_MAXIMIZE);
    RECT r;
    GetWindowRect(hwnd, &r);
    EXPECT_EQ(r, (RECT{1920, 30, 3200, 1024}));
    EXPECT_TRUE(IsZoomed(hwnd));
    ASSERT_NE(Last(hwnd, WM_SIZE), nullptr);
    EXPECT_EQ(Last(hwnd, WM_SIZE)->wParam, WPARAM(SIZE_MAXIMIZED));
    Log().clear();
    ShowWindow(hwnd, SW_MAXIMIZE);
    EXPECT_EQ(Count(hwnd, WM_SIZE), 0u);

    ShowWindow(hwnd, SW_MINIMIZE);
    EXPECT_TRUE(IsIconic(hwnd));
    EXPECT_TRUE(mDesktop->Find(hwnd)->minimized);
    EXPECT_EQ(Last(hwnd, WM_SIZE)->wParam, WPARAM(SIZE_MINIMIZED));
    EXPECT_NE(GetForegroundWindow(), hwnd);
    // Restoring a window minimised from the maximised state maximises it again; then back to normal.
    ShowWindow(hwnd, SW_RESTORE);
    EXPECT_FALSE(IsIconic(hwnd));
    EXPECT_TRUE(IsZoomed(hwnd));
    ShowWindow(hwnd, SW_RESTORE);
    GetWindowRect(hwnd, &r);
    EXPECT_EQ(r, (RECT{2000, 100, 2400, 400}));
    EXPECT_EQ(Last(hwnd, WM_SIZE)->wParam, WPARAM(SIZE_RESTORED));

    // A sizing frame lies just outside the work area when maximised.
    HWND framed = Popup(RECT{10, 10, 300, 300}, WS_OVERLAPPED | WS_CAPTION | WS_THICKFRAME | WS_VISIBLE);
    ShowWindow(framed, SW_MAXIMIZE);
    GetWindowRect(framed, &r);
    int32_t f = GetSystemMetrics(SM_CXFRAME);
    EXPECT_EQ(r, (RECT{-f, -f, 1920 + f, 1040 + f}));
}

TEST_F(WindowTest, FrameMetricsAgreeBetweenAdjustAndClientArea) {
    struct Case {
        uint32_t style, exStyle;
    } cases[] = {{WS_POPUP, 0},
                 {WS_POPUP | WS_BORDER, 0},
                 {WS_CAPTION | WS_SYSMENU, 0},
                 {WS_CAPTION | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, 0},
                 {WS_POPUP, WS_EX_CLIENTEDGE}};
    for (const Case& c : cases) {
        RECT r{100, 100, 500, 400};
        ASSERT_TRUE(AdjustWindowRectEx(&r, c.style, false, c.exStyle));
        HWND hwnd = CreateWindowEx(c.exStyle, u"Recorder", u"", c.style, r.left, r.top, r.Width(), r.Height(), nullptr);
        RECT client;
        GetClientRect(hwnd, &client);
        EXPECT_EQ(client, (RECT{0, 0, 400, 300})) << "style " << std::hex << c.style;
        POINT origin{0, 0};
        ClientToScreen(hwnd, &origin);
        EXPECT_EQ(origin.x, 100);
        EXPECT_EQ(origin.y, 100);
        DestroyWindow(hwnd);
    }
    RECT bar;
    HWND captioned = Popup(RECT{0, 0, 300, 200}, WS_CAPTION | WS_THICKFRAME);
    ASSERT_TRUE(GetTitleBarRect(captioned, &bar));
    EXPECT_EQ(bar.Height(), GetSystemMetrics(SM_CYCAPTION));
    EXPECT_EQ(bar.top, GetSystemMetrics(SM_CYFRAME));
    EXPECT_FALSE(GetTitleBarRect(Popup(RECT{0, 0, 10, 10}), &bar));
}

TEST_F(WindowTest, ZOrderKeepsTopmostWindowsAbove) {
    HWND a = Popup(RECT{0, 0, 100, 100});
    HWND b = Popup(RECT{0, 0, 100, 100});
    HWND top = Popup(RECT{0, 0, 100, 100}, WS_POPUP | WS_VISIBLE, WS_EX_TOPMOST);
    EXPECT_EQ(mDesktop->StackingOrder().front(), top);
    BringWindowToTop(a);
    std::vector<HWND> expected{top, a, b};
    EXPECT_EQ(mDesktop->StackingOrder(), expected);
    SetWindowPos(b, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_EQ(mDesktop->StackingOrder().front(), b);
    EXPECT_TRUE(GetExStyle(b) & WS_EX_TOPMOST);
    SetWindowPos(b, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    expected = {top, b, a};
    EXPECT_EQ(mDesktop->StackingOrder(), expected);
    // A click lands on the highest window under the point.
    mDesktop->Click(POINT{50, 50});
    EXPECT_EQ(GetForegroundWindow(), top);
}

TEST_F(WindowTest, FocusAndKeysGoToTheFocusWindow) {
    HWND parent = Popup(RECT{0, 0, 300, 300});
    HWND child = CreateWindowEx(0, u"Recorder", u"", WS_CHILD | WS_VISIBLE, 10, 10, 100, 100, parent);
    EXPECT_EQ(GetFocus(), parent);
    Log().clear();
    EXPECT_EQ(SetFocus(child), parent);
    EXPECT_EQ(Count(parent, WM_KILLFOCUS), 1u);
    EXPECT_EQ(Count(child, WM_SETFOCUS), 1u);
    Log().clear();
    mDesktop->TypeKey('A', MOD_SHIFT);
    Drain();
    std::vector<UINT> expected{WM_KEYDOWN, WM_CHAR, WM_KEYUP};
    EXPECT_EQ(MessagesTo(child, {WM_KEYDOWN, WM_CHAR, WM_KEYUP}), expected);
    EXPECT_EQ(Last(child, WM_CHAR)->wParam, WPARAM(u'A'));
    EXPECT_EQ(Count(parent, WM_KEYDOWN), 0u);
    // Alt combinations are system keys and make no characters.
    Log().clear();
    mDesktop->TypeKey('X', MOD_ALT);
    Drain();
    EXPECT_EQ(Count(child, WM_SYSKEYDOWN), 1u);
    EXPECT_EQ(Count(child, WM_CHAR), 0u);
    // A disabled window cannot take the focus.
    EnableWindow(child, false);
    EXPECT_EQ(GetFocus(), nullptr);
    EXPECT_EQ(SetFocus(child), nullptr);
}

TEST_F(WindowTest, ReactivatedWindowGivesTheFocusBackToTheChildThatHadIt) {
    HWND game = Popup(RECT{0, 0, 300, 300});
    HWND render = CreateWindowEx(0, u"Recorder", u"", WS_CHILD | WS_VISIBLE, 10, 10, 100, 100, game);
    HWND other = Popup(RECT{400, 0, 600, 200});
    SetFocus(render);
    // The desktop takes the activation away and gives it back (another
    // program, a focus flap while windows map): the keys return to the child.
    InjectActivation(game, false);
    EXPECT_EQ(GetFocus(), nullptr);
    InjectActivation(game, true);
    EXPECT_EQ(GetFocus(), render);
    // Likewise after the program focused one of its other windows.
    SetFocus(other);
    EXPECT_EQ(GetForegroundWindow(), other);
    InjectActivation(game, true);
    EXPECT_EQ(GetFocus(), render);
    // A child hidden or destroyed meanwhile is not brought back.
    InjectActivation(game, false);
    ShowWindow(render, SW_HIDE);
    InjectActivation(game, true);
    EXPECT_NE(GetFocus(), render);
    SetFocus(nullptr);
    ShowWindow(render, SW_SHOW);
    SetFocus(render);
    InjectActivation(game, false);
    DestroyWindow(render);
    InjectActivation(game, true);
    EXPECT_EQ(GetForegroundWindow(), game);
    EXPECT_NE(GetFocus(), render);
}

TEST_F(WindowTest, TimersFireOnlyWhenDueAndOnlyWhenTheQueueIsEmpty) {
    ManualClock clock(1000);
    ScopedClock scoped(clock);
    HWND hwnd = Popup(RECT{0, 0, 50, 50});
    Drain();
    ASSERT_EQ(SetTimer(hwnd, 7, 100), 7u);
    Log().clear();
    Drain();
    EXPECT_EQ(Count(hwnd, WM_TIMER), 0u);
    clock.AdvanceMilliseconds(350); // late by several periods: one tick, not three
    PostMessage(hwnd, WM_USER, 0, 0);
    Drain();
    std::vector<UINT> expected{WM_USER, WM_TIMER};
    EXPECT_EQ(MessagesTo(hwnd, {WM_USER, WM_TIMER}), expected);
    EXPECT_EQ(Last(hwnd, WM_TIMER)->wParam, 7u);
    clock.AdvanceMilliseconds(100);
    EXPECT_TRUE(KillTimer(hwnd, 7));
    Log().clear();
    Drain();
    EXPECT_EQ(Count(hwnd, WM_TIMER), 0u);
    EXPECT_FALSE(KillTimer(hwnd, 7));
}

// A worker makes a long timer due: the waiting thread wakes and takes the
// WM_TIMER at once, and the timer runs its whole period again from there.
TEST_F(WindowTest, AnotherThreadMakesATimerDueAndWakesTheWait) {
    ManualClock clock(1000);
    ScopedClock scoped(clock);
    HWND hwnd = Popup(RECT{0, 0, 50, 50});
    Drain();
    ASSERT_EQ(SetTimer(hwnd, 3, 60000), 3u);
    Log().clear();
    EXPECT_FALSE(MakeTimerDue(hwnd, 4));
    std::thread worker([hwnd] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_TRUE(MakeTimerDue(hwnd, 3));
    });
    // Without the worker this would sleep the whole ten seconds.
    const auto start = std::chrono::steady_clock::now();
    WaitMessage(10000);
    worker.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    Drain();
    EXPECT_EQ(Count(hwnd, WM_TIMER), 1u);
    clock.AdvanceMilliseconds(59000);
    Drain();
    EXPECT_EQ(Count(hwnd, WM_TIMER), 1u);
    EXPECT_TRUE(KillTimer(hwnd, 3));
    EXPECT_FALSE(MakeTimerDue(hwnd, 3));
}

TEST_F(WindowTest, PeekFiltersAndQuitEndsAPumpLoop) {
    HWND a = Popup(RECT{0, 0, 50, 50});
    HWND b = Popup(RECT{0, 0, 50, 50});
    Drain();
    PostMessage(a, WM_USER + 1, 0, 0);
    PostMessage(b, WM_USER + 2, 0, 0);
    PostMessage(nullptr, WM_APP, 5, 0);
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, b, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, UINT(WM_USER + 2));
    ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_APP, WM_APP, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, nullptr);
    EXPECT_EQ(msg.wParam, 5u);
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, UINT(WM_USER + 1));

    // A window that quits from its procedure ends a classic loop; the loop has a watchdog.
    CurrentHook() = [](HWND, UINT m, WPARAM, LPARAM, bool* handled) -> LRESULT {
        if (m == WM_USER + 2) {
            PostQuitMessage(3);
            *handled = true;
        }
        return 0;
    };
    int32_t exitCode = -1;
    for (int turns = 0; turns < 1000; ++turns) {
        if (!PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            WaitMessage(10);
            continue;
        }
        if (msg.message == WM_QUIT) {
            exitCode = int32_t(msg.wParam);
            break;
        }
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    EXPECT_EQ(exitCode, 3);
}

TEST_F(WindowTest, WakeFromAnotherThreadEndsAWait) {
    std::thread waker([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        WakeUiThread();
    });
    auto start = std::chrono::steady_clock::now();
    WaitMessage(5000);
    auto waited = std::chrono::steady_clock::now() - start;
    waker.join();
    EXPECT_LT(waited, std::chrono::milliseconds(4000));
}

TEST_F(WindowTest, CloseAndSystemCommandsDoTheDefaultThing) {
    HWND hwnd = Popup(RECT{0, 0, 200, 200}, WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_VISIBLE);
    SendMessage(hwnd, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    EXPECT_TRUE(IsZoomed(hwnd));
    SendMessage(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_FALSE(IsZoomed(hwnd));
    mDesktop->RequestClose(hwnd);
    Drain();
    EXPECT_FALSE(IsWindow(hwnd));
}

// A window that is not the one in front asks for attention until it is
// activated; the one in front, and a window that already asks, are left alone.
TEST_F(WindowTest, FlashWindowMarksAWindowUntilItIsActivated) {
    HWND front = Popup(RECT{0, 0, 200, 200});
    HWND back = Popup(RECT{300, 0, 500, 200});
    SetForegroundWindow(front);
    EXPECT_TRUE(FlashWindow(front, true));
    EXPECT_FALSE(mDesktop->WantsAttention(front));
    EXPECT_FALSE(FlashWindow(back, false));
    EXPECT_FALSE(mDesktop->WantsAttention(back)) << "without invert nothing changes";
    EXPECT_FALSE(FlashWindow(back, true));
    EXPECT_TRUE(mDesktop->WantsAttention(back));
    SetForegroundWindow(back);
    EXPECT_FALSE(mDesktop->WantsAttention(back));

    // Minimised, even the active window asks, until it is restored.
    ShowWindow(back, SW_SHOWMINIMIZED);
    FlashWindow(back, true);
    EXPECT_TRUE(mDesktop->WantsAttention(back));
    ShowWindow(back, SW_RESTORE);
    EXPECT_FALSE(mDesktop->WantsAttention(back));
}


} // namespace
} // namespace kavex::ui::test
