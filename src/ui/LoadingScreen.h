// The screen shown in the render window while the game loader starts: the
// loading animation, the percentage over it and, when loading failed, the
// reason below it.
#pragma once

#include <cstdint>

#include "common/String.h"
#include "ui/Canvas.h"

namespace kavex::ui {

// The animation clock of the loading picture. Every tick adds the time since
// the previous one; once more than 83 ms have gathered, the frame moves on by
// exactly one (however long the pause was, so a stalled program resumes the
// animation where it left off) and the gathered time starts again from zero.
class LoadingAnimation {
public:
    static constexpr uint32_t _FRAME_COUNT = 24;
    static constexpr uint32_t _FRAME_MS = 83;

    // Adds deltaMs and returns the frame to show; selects it on the image when one is given.
    uint32_t Advance(uint32_t deltaMs, Image* image = nullptr);
    uint32_t Frame() const { return mFrame; }
    void Reset() { mFrame = 0, mElapsedMs = 0; }

private:
    uint32_t mFrame = 0;
    uint32_t mElapsedMs = 0;
};

// Paints the whole client area: opaque 0x111111, the picture's active frame
// in its own size with its top-left corner at ((w - 2) / 2, (h - 2) / 2),
// the progress as FormatPercent in white "Arial" 10 px centred on the
// picture and, when showMessage is set, the message in white "Arial" 13 px
// centred in the 400 x 60 box under the picture. A missing picture counts
// as a 0 x 0 one at the same corner.
void PaintLoadingScreen(Canvas& canvas, int32_t clientWidth, int32_t clientHeight, const Image* loadingImage,
                        double progress, const String& message, bool showMessage);

} // namespace kavex::ui
