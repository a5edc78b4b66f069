#include "ui/LoadingScreen.h"

namespace kavex::ui {
namespace {

constexpr uint32_t _BACKGROUND = 0xFF111111;
constexpr uint32_t _TEXT_COLOUR = 0xFFFFFF;
constexpr double _PERCENT_FONT_SIZE = 10;
constexpr double _MESSAGE_FONT_SIZE = 13;
constexpr int32_t _MESSAGE_HALF_WIDTH = 200;
constexpr int32_t _MESSAGE_HEIGHT = 60;

} // namespace

uint32_t LoadingAnimation::Advance(uint32_t deltaMs, Image* image)
{
    // Saturating, so that a huge delta cannot wrap round to a small one.
    mElapsedMs = deltaMs > UINT32_MAX - mElapsedMs ? UINT32_MAX : mElapsedMs + deltaMs;
    if (mElapsedMs > _FRAME_MS) {
        mElapsedMs = 0;
        mFrame = (mFrame + 1) % _FRAME_COUNT;
    }
    if (image != nullptr)
        image->SelectFrame(mFrame);
    return mFrame;
}

void PaintLoadingScreen(Canvas& canvas, int32_t clientWidth, int32_t clientHeight, const Image* loadingImage,
                        double progress, const String& message, bool showMessage)
{
    canvas.Clear(RECT{0, 0, clientWidth, clientHeight}, _BACKGROUND);

    // The corner, not the centre, of the picture sits by the middle of the
    // window; that is where players have always seen it.
    const int32_t x = (clientWidth - 2) / 2;
    const int32_t y = (clientHeight - 2) / 2;
    const int32_t width = loadingImage != nullptr ? loadingImage->Width() : 0;
    const int32_t height = loadingImage != nullptr ? loadingImage->Height() : 0;
    canvas.DrawImage(loadingImage, x, y, width, height);

    const SkinFont percentFont{u"Arial", _PERCENT_FONT_SIZE};
    canvas.DrawText(FormatPercent(progress), percentFont, RECT{x, y, x + width, y + height}, Align::Center,
                    Align::Center, _TEXT_COLOUR);

    if (showMessage) {
        const SkinFont messageFont{u"Arial", _MESSAGE_FONT_SIZE};
        const int32_t left = x + width / 2 - _MESSAGE_HALF_WIDTH;
        const int32_t top = y + height;
        canvas.DrawText(message, messageFont, RECT{left, top, left + 2 * _MESSAGE_HALF_WIDTH, top + _MESSAGE_HEIGHT},
                        Align::Center, Align::Center, _TEXT_COLOUR, true);
    }
}

} // namespace kavex::ui
