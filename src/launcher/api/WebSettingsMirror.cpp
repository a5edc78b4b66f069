#include "launcher/api/WebSettingsMirror.h"

#include "launcher/web/PageManager.h"
#include "launcher/web/WebHostLink.h"

namespace kavex {

void publishWebHostSettings(const LauncherState& state) {
    WebHostSettings& settings = webHostSettings();
    // Pages sit on the skin: its frame colour shows until a page paints.
    // White is the frame's own default, which is exactly the flash to avoid.
    const uint32_t frame = state.mMainWindow.mBorderColor & 0xFFFFFFu;
    settings.mPageBackground = frame != 0xFFFFFFu ? frame : _DEFAULT_PAGE_BACKGROUND;
    // The scripts may have added pages already (the login page).
    for (const PageManager::Entry& entry : pageManager().pages()) setPageBackground(*entry.mPage, settings.mPageBackground);
}

} // namespace kavex
