/*
 * Shows a local error page in place of a web page whose site could not be reached, and arms a
 * per-window timer that loads the address again. onPageUnreachable builds the HTML with
 * unreachablePageHtml, grows the pause kept in the window's mRetryPauseMs and sets the timer. When
 * it fires, retryUnreachablePage navigates again. forgetUnreachablePage clears the retry state
 * once a page loads, so the next failure starts from the first pause. The first and longest pauses
 * are process-wide atomics that setUnreachableRetryPauses can change.
 */
#include "launcher/web/UnreachablePage.h"

#include <algorithm>
#include <atomic>

#include "common/HtmlText.h"
#include "common/Log.h"
#include "common/Memory.h"
#include "launcher/web/WebSite.h"
#include "launcher/web/WebWindow.h"
#include "launcher/windows/FrameWindow.h"
#include "platform/Resources.h"
#include "ui/Window.h"

namespace kavex {

using namespace ui;

namespace {

constexpr const char16_t* _PAGE_RESOURCE = u"unreachable.html";

std::atomic<uint32_t> gFirstPauseMs{3000};
std::atomic<uint32_t> gLongestPauseMs{60000};

// The built-in page, used only when the program carries no "unreachable.html".
constexpr const char* _FALLBACK_PAGE =
    "<!doctype html><html><head><meta charset=\"utf-8\"></head><body>"
    "<p>无法连接到服务器。程序将在 {{seconds}} 秒后自动重试。</p>"
    "<button name=\"retry\" value=\"{{url}}\" onclick=\"location.href=this.value\">立即重试</button>"
    "</body></html>";

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so a replacement that itself contains `from` is
    // not scanned again.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

uint32_t Hex(const void* pointer) { return uint32_t(reinterpret_cast<uintptr_t>(pointer)); }

} // namespace

bool isUnreachableStatus(int32_t status) {
    return status == ui::_WEB_STATUS_CONNECT_FAILED || status == ui::_WEB_STATUS_TIMEOUT ||
           status == ui::_WEB_STATUS_TRANSFER_FAILED;
}

std::string unreachablePageHtml(const String& url, uint32_t retrySeconds) {
    std::string page;
    ByteBuffer bytes;
    if (LoadResource(String(_PAGE_RESOURCE), bytes) && bytes.Size() > 0) {
        page.assign(reinterpret_cast<const char*>(bytes.Data()), bytes.Size());
    } else {
        page = _FALLBACK_PAGE;
    }
    // Placeholders are filled after the address is escaped, so an address
    // holding "{{seconds}}" changes nothing but its own text.
    const std::string seconds = std::to_string(retrySeconds);
    // A temporary marker holds the address's place while the seconds are filled in.
    const std::string marker = "\x01url\x01";
    ReplaceAll(page, "{{url}}", marker);
    ReplaceAll(page, "{{seconds}}", seconds);
    ReplaceAll(page, marker, HtmlEscape(url.ToUtf8()));
    return page;
}

bool onPageUnreachable(WebWindow& window, const String& url, int32_t status) {
    // Only network-level failures on a live window with an address are handled; the caller keeps
    // its own handling for all others.
    if (!window.mSite || window.mHwnd == nullptr || url.IsEmpty() || !isUnreachableStatus(status)) return false;
    // A different address starts a fresh pause sequence; the same address keeps doubling.
    if (!(url == window.mRetryUrl)) window.mRetryPauseMs = 0;
    window.mRetryUrl = url;
    // With the defaults the pauses run 3000, 6000, 12000, 24000, 48000, then stay at 60000. The
    // max keeps the cap from falling below the first pause.
    window.mRetryPauseMs = window.mRetryPauseMs == 0
                               ? gFirstPauseMs.load()
                               : std::min(window.mRetryPauseMs * 2, std::max(gLongestPauseMs.load(), gFirstPauseMs.load()));
    const uint32_t pause = window.mRetryPauseMs;
    Trace(u"[MC] Page 0x%x cannot reach %ls (status %d), retry in %u ms", Hex(window.mSite.get()), url.Text(), status,
          pause);
    // The seconds are rounded up, so 1500 ms shows as 2 and 3000 ms as 3.
    window.mSite->View()->ShowErrorDocument(unreachablePageHtml(url, (pause + 999) / 1000), url);
    SetTimer(window.mHwnd, _UNREACHABLE_RETRY_TIMER, pause);

    // The page's place shows the news instead of staying empty: the error
    // document is a complete document, shown as a loaded page is.
    if (window.mType == WebWindow::_TYPE_IM || window.mType == WebWindow::_TYPE_VIDEO) return true;
    // The error document counts as a finished page, so the window is shown instead of staying
    // empty.
    window.mReady = true;
    window.mPageDone = true;
    showWebPage(window);
    if (window.mType == WebWindow::_TYPE_POPUP) {
        // A visible frame that carries this pop-up is made to follow and re-place it now that it
        // shows.
        FrameWindow* frame = frameWindowTable().FindByHandle(window.mOwner);
        if (frame != nullptr && frame->mAttachedWindow == window.mHwnd && frame->mHwnd != nullptr &&
            IsWindowVisible(frame->mHwnd)) {
            followAttached(frame, true);
            placeAttached(frame);
        }
    }
    return true;
}

void retryUnreachablePage(WebWindow& window) {
    // The timer is killed first, so each arming gives exactly one retry.
    KillTimer(window.mHwnd, _UNREACHABLE_RETRY_TIMER);
    if (window.mRetryUrl.IsEmpty()) return;
    Trace(u"[MC] Page 0x%x tries %ls again", Hex(window.mSite.get()), window.mRetryUrl.Text());
    // The address is copied so it stays intact if the navigation clears or replaces mRetryUrl.
    const String url = window.mRetryUrl;
    navigate(window, url);
}

void forgetUnreachablePage(WebWindow& window) {
    // The timer is only killed when a retry could have been armed.
    if (window.mHwnd != nullptr && !window.mRetryUrl.IsEmpty()) KillTimer(window.mHwnd, _UNREACHABLE_RETRY_TIMER);
    window.mRetryUrl = String();
    window.mRetryPauseMs = 0;
}

void setUnreachableRetryPauses(uint32_t firstMs, uint32_t limitMs) {
    // Both pauses are at least 1 ms, because a pause of 0 marks "no failure yet" in
    // onPageUnreachable.
    gFirstPauseMs.store(std::max<uint32_t>(firstMs, 1));
    gLongestPauseMs.store(std::max<uint32_t>(limitMs, 1));
}

} // namespace kavex
