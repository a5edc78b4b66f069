#include "launcher/windows/FrameWidgets.h"

#include <cmath>

#include "common/StringFormatter.h"
#include "ui/Window.h"

namespace kavex {

using namespace ui;

namespace {

String FaceOrDefault(const String& face) { return face.IsEmpty() ? String(_DEFAULT_WIDGET_FACE) : face; }

// Labels take a font height as the controls do (ControlFont).
SkinFont LabelFont(const String& face, int32_t height) {
    SkinFont font;
    font.face = FaceOrDefault(face);
    font.pixelSize = ControlFontPixels(height);
    return font;
}

// The progress text's size is an em size in pixels.
SkinFont EmFont(const String& face, int32_t size) {
    SkinFont font;
    font.face = FaceOrDefault(face);
    font.pixelSize = size > 0 ? size : 12;
    return font;
}

Align AlignOf(int32_t align) {
    switch (align) {
    case 1: return Align::Center;
    case 2: return Align::Far;
    default: return Align::Near;
    }
}

} // namespace

const Image* FrameButton::CurrentImage() const {
    const Image* picked = nullptr;
    if (mState == _STATE_HOVER) {
        picked = mImageHover.get();
    } else if (mState == _STATE_PRESSED) {
        picked = mImagePressed.get();
    }
    return picked != nullptr ? picked : mImageUp.get();
}

void FrameButton::Draw(Canvas& canvas) const {
    const Image* image = CurrentImage();
    if (image == nullptr) return; // a button without pictures still reacts, it only shows nothing
    canvas.DrawImage(image, mRect.mX1, mRect.mY1, mRect.Width(), mRect.Height());
}

void FrameLabel::Draw(Canvas& canvas) const {
    if (mText.IsEmpty()) return;
    canvas.DrawText(mText, LabelFont(mFont, mSize), mRect.ToRect(), AlignOf(mAlign), Align::Near, mColor, true);
}

namespace {

// The share that is drawn as done; a value outside 0..1 (or not a number)
// would otherwise read outside the pictures.
double ClampedProgress(float progress) {
    if (!(progress > 0.0f)) return 0.0;
    return progress >= 1.0f ? 1.0 : double(progress);
}

} // namespace

String FrameProgressBar::PercentText() const {
    return StringFormatter::Format(u"%3.0f%%", ClampedProgress(mProgress) * 100.0);
}

void FrameProgressBar::Draw(Canvas& canvas) const {
    const int32_t width = mRect.Width();
    const int32_t height = mRect.Height();
    if (width <= 0 || height <= 0) return;

    // The bar is composed off-screen and then copied over the target, so it
    // replaces what was there (alpha included) instead of blending with it.
    Surface bar(width, height, canvas.DeviceScale());
    if (!bar.IsValid()) return;
    {
        Canvas barCanvas(bar);
        const double done = width * ClampedProgress(mProgress);
        if (done > 0.0) {
            barCanvas.DrawImagePart(mImageDone.get(), 0, 0, 0, 0, done, height);
        }
        if (done < width) {
            barCanvas.DrawImagePart(mImageRest.get(), done, 0, done, 0, width - done, height);
        }
        barCanvas.DrawText(PercentText(), EmFont(mFont, mSize), RECT{0, 0, width, height}, AlignOf(mAlign),
                           Align::Near, mColor & 0xFFFFFFu, false);
    }
    const RECT target = mRect.ToRect();
    canvas.Clear(target, 0);
    canvas.DrawSurface(bar, mRect.mX1, mRect.mY1);
}

} // namespace kavex
