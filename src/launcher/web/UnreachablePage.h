// The page shown when a site cannot be reached.
//
// A page whose top document fails at the network level (refused, no such
// host, no answer in time, a broken transfer) would otherwise leave the
// player looking at the launcher's waiting text for good. In the page's
// place the program shows its own page, in the launcher's colours, saying
// that the site cannot be reached, with a button that tries again; and it
// tries again by itself after a pause that grows with every failure (a few
// seconds at first, at most a minute) until the page loads.
#pragma once

#include <cstdint>
#include <string>

#include "common/String.h"

namespace kavex {

struct WebWindow;

// True for the navigation error statuses that mean the site was not reached.
bool isUnreachableStatus(int32_t status);

// The page's HTML for this address: "unreachable.html" of the program's
// resources with its placeholders filled ({{url}}, {{seconds}}), or a plain
// built-in page when the resource is missing.
std::string unreachablePageHtml(const String& url, uint32_t retrySeconds);

// A navigation of the page's top document to `url` failed with `status`:
// shows the page in its place and arms the retry. Other failures are left
// as they are. Returns whether the page was shown.
bool onPageUnreachable(WebWindow& window, const String& url, int32_t status);

// The retry timer of a page fired: loads the address again.
void retryUnreachablePage(WebWindow& window);

// The page loaded: the next failure starts again with the shortest pause.
void forgetUnreachablePage(WebWindow& window);

// The first pause and the longest one, in milliseconds (3000 and 60000;
// tests make them short).
void setUnreachableRetryPauses(uint32_t firstMs, uint32_t limitMs);

// The id of the retry timer on a web window.
inline constexpr uintptr_t _UNREACHABLE_RETRY_TIMER = 0x4B52;

} // namespace kavex
