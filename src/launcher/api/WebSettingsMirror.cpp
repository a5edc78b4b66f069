#include "launcher/api/WebSettingsMirror.h"

#include "launcher/web/PageManager.h"
#include "launcher/web/WebHostLink.h"

namespace kavex {

namespace {

// An empty font name keeps the web host's own caption face.
void CopyLook(const FloatingPageLook& look, FloatingPageParams& params, bool withPlacement) {
    if (withPlacement) {
        params.mX = int32_t(look.mX);
        params.mY = int32_t(look.mY);
        params.mWidth = int32_t(look.mWidth);
        params.mHeight = int32_t(look.mHeight);
        params.mTitleSuffix = look.mTitleSuffix;
    }
    params.mBorderColor = look.mBorderColor;
    params.mTitleColor = look.mTitleColor;
    if (!look.mTitleFont.IsEmpty()) params.mTitleFont = look.mTitleFont;
    params.mCaptionImage = look.mTitleBackground;
    params.mCloseImage = look.mCloseImage;
    params.mCloseHoverImage = look.mCloseHoverImage;
    params.mCloseTop = look.mCloseTop;
    params.mCloseRight = look.mCloseRight;
}

} // namespace

void publishWebHostSettings(const LauncherState& state) {
    WebHostSettings& settings = webHostSettings();
    // Pages sit on the skin: its frame colour shows until a page paints.
    // White is the frame's own default, which is exactly the flash to avoid.
    const uint32_t frame = state.mMainWindow.mBorderColor & 0xFFFFFFu;
    settings.mPageBackground = frame != 0xFFFFFFu ? frame : _DEFAULT_PAGE_BACKGROUND;
    // The scripts may have added pages already (the login page).
    for (const PageManager::Entry& entry : pageManager().pages()) setPageBackground(*entry.mPage, settings.mPageBackground);
}

void publishImLook(const LauncherState& state) { CopyLook(state.mImLook, webHostSettings().mIm, true); }

void publishVideoLook(const LauncherState& state) { CopyLook(state.mVideoLook, webHostSettings().mVideo, false); }

int32_t webHostPendingConfirmation() { return webHostSettings().mPendingConfirmation; }

} // namespace kavex
