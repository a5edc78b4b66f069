/*
 * Maps each of the four site flags to its slot in mFlags (scroll bars at 0, as ScrollBarsShown
 * reads); any other letter gives -1, reads as off and is never stored.
 */
#include "ui/WebViewBase.h"

namespace kavex::ui {

namespace {

int FlagIndex(WebSiteFlag flag) {
    switch (flag) {
    case _SITE_SCROLL_BARS: return 0;
    case _SITE_PLUGINS: return 1;
    case _SITE_SCRIPT_DIALOGS: return 2;
    case _SITE_CONTEXT_MENU: return 3;
    }
    return -1;
}

} // namespace

bool WebViewBase::SiteFlag(WebSiteFlag flag) const {
    const int index = FlagIndex(flag);
    return index >= 0 && mFlags[index];
}

bool WebViewBase::StoreSiteFlag(WebSiteFlag flag, bool on) {
    const int index = FlagIndex(flag);
    if (index < 0 || mFlags[index] == on) return false;
    mFlags[index] = on;
    return true;
}

} // namespace kavex::ui
