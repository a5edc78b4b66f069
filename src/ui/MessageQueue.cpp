// The per-thread message queue, sending, dispatching and timers.
//
// Retrieval follows the classic order: posted messages (input included, as
// the core posts it), then WM_QUIT, then a WM_PAINT synthesised for the
// first window that still has an invalid area, then WM_TIMER for a due
// timer. Paint and timer messages are never stored: they are made when the
// queue is otherwise empty, so a busy queue delays them and they never pile up.
#include <algorithm>
#include <atomic>
#include <chrono>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "common/Log.h"
#include "platform/Clock.h"
#include "ui/TimerDue.h"
#include "ui/WindowInternal.h"

namespace kavex::ui {
namespace detail {

ThreadQueue& QueueOf(std::thread::id thread) { return System().queues[thread]; }

void SyncKeyState(const MSG& msg) {
    if (msg.message < WM_KEYDOWN || msg.message > WM_SYSKEYUP || msg.message == WM_CHAR) return;
    bool* keys = System().keysAtMessage;
    keys[VK_SHIFT] = (msg.lParam & _KEY_SHIFT_BIT) != 0;
    keys[VK_CONTROL] = (msg.lParam & _KEY_CONTROL_BIT) != 0;
    keys[VK_MENU] = (msg.lParam & _KEY_ALT_BIT) != 0;
    if (msg.wParam < 256) keys[msg.wParam] = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
}

void DropMessagesFor(WindowRecord* w) {
    WindowSystem& s = System();
    std::lock_guard<std::mutex> lock(s.queueLock);
    HWND hwnd = Handle(w);
    for (auto& [thread, queue] : s.queues)
        queue.posted.erase(std::remove_if(queue.posted.begin(), queue.posted.end(),
                                          [hwnd](const MSG& m) { return m.hwnd == hwnd; }),
                           queue.posted.end());
}

void KillTimersOf(WindowRecord* w) {
    WindowSystem& s = System();
    std::lock_guard<std::mutex> lock(s.queueLock);
    for (auto& [thread, queue] : s.queues)
        queue.timers.erase(std::remove_if(queue.timers.begin(), queue.timers.end(),
                                          [w](const TimerRecord& t) { return t.window == w; }),
                           queue.timers.end());
}

void WakeThread() {
    if (IWindowBackend* backend = Backend()) {
        backend->Wake();
        return;
    }
    WindowSystem& s = System();
    {
        std::lock_guard<std::mutex> lock(s.wakeLock);
        s.wakeFlag = true;
    }
    s.wakeSignal.notify_all();
}

} // namespace detail

using namespace detail;

namespace {

bool Matches(const MSG& m, HWND filter, UINT minMessage, UINT maxMessage) {
    if (filter != nullptr && m.hwnd != filter && !IsChild(filter, m.hwnd)) return false;
    if (minMessage == 0 && maxMessage == 0) return true;
    return m.message >= minMessage && m.message <= maxMessage;
}

MSG Stamp(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG m;
    m.hwnd = hwnd;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = Clock::Tick();
    WindowSystem& s = System();
    m.pt = s.cursor;
    return m;
}

// The milliseconds until the calling thread's next timer is due (0: one is due; UINT32_MAX: none).
uint32_t NextTimerDelay(ThreadQueue& queue, uint32_t now) {
    uint32_t best = UINT32_MAX;
    for (const TimerRecord& t : queue.timers) {
        int32_t left = int32_t(t.due - now); // tick differences survive the 32-bit wrap
        best = std::min(best, left <= 0 ? 0u : uint32_t(left));
    }
    return best;
}

bool Available(std::thread::id thread) {
    WindowSystem& s = System();
    {
        std::lock_guard<std::mutex> lock(s.queueLock);
        ThreadQueue& queue = QueueOf(thread);
        if (!queue.posted.empty() || queue.quitPending) return true;
        if (NextTimerDelay(queue, Clock::Tick()) == 0) return true;
    }
    return FindInvalid(thread) != nullptr;
}

} // namespace

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowRecord* w = Lookup(hwnd);
    if (w == nullptr) return 0;
    KX_ASSERT_TEXT(w->thread == std::this_thread::get_id(), u"SendMessage from another thread than the window's");
    return w->windowClass->proc(hwnd, message, wParam, lParam);
}

bool PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowSystem& s = System();
    std::thread::id thread = std::this_thread::get_id();
    if (hwnd != nullptr) {
        WindowRecord* w = Lookup(hwnd);
        if (w == nullptr) return false;
        thread = w->thread;
    }
    {
        std::lock_guard<std::mutex> lock(s.queueLock);
        QueueOf(thread).posted.push_back(Stamp(hwnd, message, wParam, lParam));
    }
    if (thread != std::this_thread::get_id()) WakeThread();
    return true;
}

void PostQuitMessage(int32_t exitCode) {
    WindowSystem& s = System();
    std::lock_guard<std::mutex> lock(s.queueLock);
    ThreadQueue& queue = QueueOf(std::this_thread::get_id());
    queue.quitPending = true;
    queue.quitCode = exitCode;
}

bool PeekMessage(MSG* msg, HWND filter, UINT minMessage, UINT maxMessage, UINT removeFlags) {
    if (msg == nullptr) return false;
    WindowSystem& s = System();
    std::thread::id thread = std::this_thread::get_id();
    bool remove = (removeFlags & PM_REMOVE) != 0;
    {
        std::lock_guard<std::mutex> lock(s.queueLock);
        ThreadQueue& queue = QueueOf(thread);
        for (auto it = queue.posted.begin(); it != queue.posted.end(); ++it) {
            if (!Matches(*it, filter, minMessage, maxMessage)) continue;
            *msg = *it;
            if (remove) {
                queue.posted.erase(it);
                SyncKeyState(*msg);
            }
            return true;
        }
        bool quitInRange = (minMessage == 0 && maxMessage == 0) || (WM_QUIT >= minMessage && WM_QUIT <= maxMessage);
        if (queue.quitPending && quitInRange) {
            *msg = Stamp(nullptr, WM_QUIT, WPARAM(queue.quitCode), 0);
            if (remove) queue.quitPending = false;
            return true;
        }
    }
    bool paintInRange = (minMessage == 0 && maxMessage == 0) || (WM_PAINT >= minMessage && WM_PAINT <= maxMessage);
    if (paintInRange) {
        WindowRecord* w = FindInvalid(thread);
        if (w != nullptr && (filter == nullptr || filter == Handle(w) || IsChild(filter, Handle(w)))) {
            *msg = Stamp(Handle(w), WM_PAINT, 0, 0);
            return true; // the paint message stays until the window is valid
        }
    }
    bool timerInRange = (minMessage == 0 && maxMessage == 0) || (WM_TIMER >= minMessage && WM_TIMER <= maxMessage);
    if (timerInRange) {
        std::lock_guard<std::mutex> lock(s.queueLock);
        ThreadQueue& queue = QueueOf(thread);
        uint32_t now = Clock::Tick();
        for (TimerRecord& t : queue.timers) {
            if (int32_t(t.due - now) > 0) continue;
            HWND hwnd = Handle(t.window);
            if (filter != nullptr && hwnd != filter && !IsChild(filter, hwnd)) continue;
            *msg = Stamp(hwnd, WM_TIMER, t.id, 0);
            // A late timer fires once, then runs a whole period from now: ticks never queue up.
            if (remove) t.due = now + std::max<uint32_t>(t.elapse, 1);
            return true;
        }
    }
    return false;
}

namespace {

// A rest at least this long lets the thread give freed memory back first.
constexpr uint32_t _REST_TO_TRIM_MS = 200;
// And the memory is given back at most this often.
constexpr auto _TRIM_INTERVAL = std::chrono::seconds(5);

// Start-up (pictures decoded, scripts run) and every page shown free
// megabytes that the C library would otherwise keep resident for the whole
// run; a thread about to rest hands them back to the system, now and then.
void GiveBackFreedMemory() {
#if defined(__GLIBC__)
    static std::atomic<int64_t> last{0};
    const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
    int64_t before = last.load();
    if (before != 0 && now - before < std::chrono::milliseconds(_TRIM_INTERVAL).count()) return;
    if (!last.compare_exchange_strong(before, now)) return;
    malloc_trim(0);
#endif
}

} // namespace

bool WaitMessage(uint32_t timeoutMs) {
    std::thread::id thread = std::this_thread::get_id();
    if (Available(thread)) {
        // The desktop's own events still get their turn: a queue that is
        // never empty (a window repainted every frame) must not shut out
        // input and the page engines.
        if (IWindowBackend* backend = Backend()) backend->Wait(0);
        return true;
    }
    WindowSystem& s = System();
    uint32_t wait = timeoutMs;
    {
        std::lock_guard<std::mutex> lock(s.queueLock);
        wait = std::min(wait, NextTimerDelay(QueueOf(thread), Clock::Tick()));
    }
    if (wait >= _REST_TO_TRIM_MS) GiveBackFreedMemory();
    if (IWindowBackend* backend = Backend()) {
        backend->Wait(wait);
    } else {
        std::unique_lock<std::mutex> lock(s.wakeLock);
        s.wakeSignal.wait_for(lock, std::chrono::milliseconds(wait), [&s] { return s.wakeFlag; });
        s.wakeFlag = false;
    }
    return Available(thread);
}

void WakeUiThread() { WakeThread(); }

namespace {

// The character a key gives on a plain keyboard layout; 0 for keys without one.
char16_t CharacterOf(uint32_t vk, bool shift) {
    if (vk >= 'A' && vk <= 'Z') return shift ? char16_t(vk) : char16_t(vk - 'A' + 'a');
    if (vk >= '0' && vk <= '9') {
        static const char16_t shifted[] = u")!@#$%^&*(";
        return shift ? shifted[vk - '0'] : char16_t(vk);
    }
    switch (vk) {
    case VK_SPACE: return u' ';
    case VK_RETURN: return u'\r';
    case VK_BACK: return u'\b';
    case VK_TAB: return u'\t';
    case VK_ESCAPE: return 0x1B;
    default: return 0;
    }
}

} // namespace

bool TranslateMessage(const MSG* msg) {
    if (msg == nullptr || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return false;
    if (GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0) return false;
    char16_t unit = CharacterOf(uint32_t(msg->wParam), GetKeyState(VK_SHIFT) < 0);
    if (unit == 0) return false;
    // The character comes right after its key, ahead of input that was already waiting.
    WindowRecord* w = Lookup(msg->hwnd);
    if (w == nullptr) return false;
    WindowSystem& s = System();
    std::lock_guard<std::mutex> lock(s.queueLock);
    QueueOf(w->thread).posted.push_front(Stamp(msg->hwnd, WM_CHAR, unit, msg->lParam & 0xFFFF));
    return true;
}

LRESULT DispatchMessage(const MSG* msg) {
    if (msg == nullptr) return 0;
    WindowRecord* w = Lookup(msg->hwnd);
    if (w == nullptr) return 0;
    if (msg->message != WM_PAINT) return SendMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
    if (!w->invalid && !w->ncInvalid) return 0;
    LRESULT result = SendMessage(msg->hwnd, WM_PAINT, 0, 0);
    if ((w = Lookup(msg->hwnd)) == nullptr) return result;
    // A layered window shows the pixels it hands over, so whatever its
    // procedure did, there is nothing left to paint; other windows that did
    // not validate would get WM_PAINT forever, so the core validates them too.
    if (w->invalid || w->ncInvalid) {
        if (!(TopLevelOf(w)->layeredPixels))
            Trace(u"[MC] Window %p did not validate itself in WM_PAINT", static_cast<void*>(w));
        ValidateAll(w);
    }
    PresentIfComplete(TopLevelOf(w));
    return result;
}

uintptr_t SetTimer(HWND hwnd, uintptr_t id, uint32_t elapseMs) {
    WindowRecord* w = Lookup(hwnd);
    if (hwnd != nullptr && w == nullptr) return 0;
    WindowSystem& s = System();
    std::lock_guard<std::mutex> lock(s.queueLock);
    ThreadQueue& queue = QueueOf(w != nullptr ? w->thread : std::this_thread::get_id());
    if (w == nullptr) id = queue.nextTimerId++;
    uint32_t due = Clock::Tick() + std::max<uint32_t>(elapseMs, 1);
    for (TimerRecord& t : queue.timers)
        if (t.window == w && t.id == id) {
            t.elapse = elapseMs;
            t.due = due;
            return id;
        }
    queue.timers.push_back(TimerRecord{w, id, elapseMs, due});
    return w == nullptr ? id : (id != 0 ? id : 1);
}

bool MakeTimerDue(HWND hwnd, uintptr_t id) {
    if (hwnd == nullptr) return false;
    // Only the address is compared, never followed: the window may be going
    // away on its own thread meanwhile, and a window's timers go with it.
    const auto* window = reinterpret_cast<const WindowRecord*>(hwnd);
    WindowSystem& s = System();
    bool found = false;
    {
        std::lock_guard<std::mutex> lock(s.queueLock);
        const uint32_t now = Clock::Tick();
        for (auto& [thread, queue] : s.queues)
            for (TimerRecord& t : queue.timers)
                if (t.window == window && t.id == id) {
                    t.due = now;
                    found = true;
                }
    }
    if (found) WakeThread();
    return found;
}

bool KillTimer(HWND hwnd, uintptr_t id) {
    WindowRecord* w = Lookup(hwnd);
    if (hwnd != nullptr && w == nullptr) return false;
    WindowSystem& s = System();
    std::lock_guard<std::mutex> lock(s.queueLock);
    ThreadQueue& queue = QueueOf(w != nullptr ? w->thread : std::this_thread::get_id());
    auto it = std::find_if(queue.timers.begin(), queue.timers.end(),
                           [w, id](const TimerRecord& t) { return t.window == w && t.id == id; });
    if (it == queue.timers.end()) return false;
    queue.timers.erase(it);
    // A WM_TIMER already posted for it is not delivered after the kill.
    HWND handle = hwnd;
    queue.posted.erase(std::remove_if(queue.posted.begin(), queue.posted.end(),
                                      [handle, id](const MSG& m) {
                                          return m.hwnd == handle && m.message == WM_TIMER && m.wParam == id;
                                      }),
                       queue.posted.end());
    return true;
}

} // namespace kavex::ui
