// Frame window 0 drawn with a sample skin and a button in each of its three
// looks, compared with stored reference pictures so that a drawing
// regression fails. Run with KAVEX_UPDATE_REFERENCES=1 to write the
// pictures again (tests/data/reference/) after an intended change.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "launcher/windows/FrameControls.h"
#include "launcher/windows/FrameWindow.h"
#include "WindowFixture.h"

namespace kavex::test {
namespace {

using namespace ui;

// Per channel; text-free pictures differ at most by rounding between Cairo builds.
constexpr int32_t _CHANNEL_TOLERANCE = 3;

// Builds the path from KAVEX_SOURCE_DIR, so reference pictures are read from and written into the
// source tree and not the build directory.
std::filesystem::path ReferenceFolder() {
    return std::filesystem::path(KAVEX_SOURCE_DIR) / "tests" / "data" / "reference";
}

// Only the exact value "1" turns on writing. Unset, empty or any other value, such as "true" or
// "yes", leaves the test comparing against the stored pictures.
bool UpdatingReferences() {
    const char* value = std::getenv("KAVEX_UPDATE_REFERENCES");
    return value != nullptr && std::string(value) == "1";
}

// The reference's pixels, drawn unscaled into a surface; invalid when missing.
Surface LoadReference(const std::filesystem::path& path) {
    // A missing file gives a failed stream and so an empty byte vector. When decoding yields no
    // image, a default Surface is returned, and the caller tests that with IsValid.
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto image = Image::FromBytes(bytes.data(), bytes.size());
    if (image == nullptr) return Surface();
    Surface surface(image->Width(), image->Height());
    Canvas canvas(surface);
    // The image is drawn at its own width and height at the origin, so each stored pixel lands on
    // the same coordinate as in the capture it is compared with.
    canvas.DrawImage(image.get(), 0, 0, image->Width(), image->Height());
    return surface;
}

// Returns the largest absolute difference over the four 8-bit channels, alpha included. Example:
// 0xFF102030 against 0xFF10231F differs by 0, 0, 3 and 17 from the top byte down, so the result is
// 17, well above the tolerance of 3.
int32_t ChannelDistance(uint32_t a, uint32_t b) {
    int32_t worst = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        // Each channel is widened to int32_t before subtracting, so a smaller value minus a larger
        // one gives a negative number for abs instead of wrapping as unsigned.
        worst = std::max(worst, std::abs(int32_t((a >> shift) & 0xFF) - int32_t((b >> shift) & 0xFF)));
    }
    return worst;
}

class FrameReferenceTest : public WindowFixture {};

TEST_F(FrameReferenceTest, LauncherWindowMatchesItsReferencePictures) {
    // A vertical gradient skin with rounded, fully transparent corners and a
    // translucent band, and buttons with a frame so stretching shows.
    AddPicture("ref_skin.png", 40, 30, [](int32_t x, int32_t y) -> uint32_t {
        // dx and dy measure how far a pixel lies outside the inner box 6..33 by 6..23. A squared
        // distance above 36 (a radius of 6) is fully transparent. At (0,0) dx = dy = 6 and 72 >
        // 36, so the pixel is clear; at (3,3) the sum is 18, so it is drawn.
        const int32_t dx = x < 6 ? 6 - x : (x > 33 ? x - 33 : 0);
        const int32_t dy = y < 6 ? 6 - y : (y > 23 ? y - 23 : 0);
        if (dx * dx + dy * dy > 36) return 0u;
        // Row 20 is half-alpha white. The other rows get red and green that rise with y, so a
        // vertical stretch or an offset changes many pixels.
        if (y == 20) return 0x80FFFFFFu;
        return 0xFF000000u | uint32_t(0x20 + 5 * y) << 16 | uint32_t(0x40 + 3 * y) << 8 | 0xA0u;
    });
    auto buttonPicture = [this](const std::string& name, uint32_t fill) {
        AddPicture(name, 8, 8, [fill](int32_t x, int32_t y) -> uint32_t {
            // A one-pixel white border around the fill. Stretching the 8 x 8 picture to the 32 x
            // 24 button thickens that border unevenly, so a scaling change shows up in the
            // comparison.
            return (x == 0 || y == 0 || x == 7 || y == 7) ? 0xFFFFFFFFu : fill;
        });
    };
    buttonPicture("ref_up.png", 0xFFC03030u);
    buttonPicture("ref_hover.png", 0xFF30C030u);
    // This fill has an alpha of 0xC0, so the pressed picture also tests how a translucent button
    // blends over the skin.
    buttonPicture("ref_down.png", 0xC03030C0u);
    Install();

    ASSERT_TRUE(createFrameWindow(0, u"Launcher", 100, 100, 160, 120, FrameWindow::_TYPE_LAYERED));
    ASSERT_TRUE(setFrameBackground(0, u"ref_skin.png"));
    // The close button sits at (110,20) with a size of 32 x 24, so its centre is (126,32) in frame
    // coordinates.
    ASSERT_TRUE(addCloseButton(110, 20, 32, 24, u"ref_up.png", u"ref_hover.png", u"ref_down.png", 0));
    HWND hwnd = frameWindowTable().Get(0)->mHwnd;
    ShowWindow(hwnd, SW_SHOW);
    Drain();

    const char* looks[] = {"frame0_button_up.png", "frame0_button_hover.png", "frame0_button_pressed.png"};
    // The loop index is also the expected button state (0 up, 1 hover, 2 pressed), and the
    // assertion at the top of each pass checks it before capturing.
    for (int32_t state = 0; state < 3; ++state) {
        SCOPED_TRACE(looks[state]);
        // The screen point is the frame origin (100,100) plus the button centre (126,32). The
        // press in the next pass happens at that same spot.
        if (state == 1) mDesktop->MoveMouse(POINT{100 + 126, 100 + 32});
        if (state == 2) mDesktop->PressButton();
        Drain();
        ASSERT_EQ(state, frameWindowTable().Get(0)->mButtons[0].mState);
        Surface shown;
        ASSERT_TRUE(CaptureWindow(hwnd, &shown));
        const std::filesystem::path path = ReferenceFolder() / looks[state];
        // In update mode the capture is written and the comparison is skipped, so the test passes
        // whatever is drawn.
        if (UpdatingReferences()) {
            std::filesystem::create_directories(path.parent_path());
            ASSERT_TRUE(shown.WritePng(String::FromUtf8(path.string())));
            continue;
        }
        Surface reference = LoadReference(path);
        ASSERT_TRUE(reference.IsValid()) << path << " is missing; run with KAVEX_UPDATE_REFERENCES=1";
        ASSERT_EQ(reference.Width(), shown.Width());
        ASSERT_EQ(reference.Height(), shown.Height());
        int32_t differing = 0;
        for (int32_t y = 0; y < shown.Height(); ++y) {
            for (int32_t x = 0; x < shown.Width(); ++x) {
                if (ChannelDistance(reference.PixelAt(x, y), shown.PixelAt(x, y)) > _CHANNEL_TOLERANCE) {
                    // Only the first five differing pixels are reported, to keep the output short.
                    // The count keeps going, so the final expectation shows the total.
                    if (++differing <= 5) {
                        ADD_FAILURE() << "pixel " << x << ", " << y << ": " << std::hex << shown.PixelAt(x, y)
                                      << " instead of " << reference.PixelAt(x, y);
                    }
                }
            }
        }
        EXPECT_EQ(0, differing);
    }
    // Ends the press started for the pressed look before the test finishes.
    mDesktop->ReleaseButton();
    Drain();
}

} // namespace
} // namespace kavex::test
