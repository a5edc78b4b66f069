// Sample skin pictures for the window tests: PNG files written into a
// temporary folder, packed into a resource set and installed as the
// windows' picture source, so that widgets find them by name.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "launcher/windows/SkinPictures.h"
#include "platform/Resources.h"
#include "support/TestEnvironment.h"
#include "ui/Canvas.h"

namespace kavex::test {

class SkinFixture : public ::testing::Test {
protected:
    void SetUp() override { mFolder = MakeTempDir("skin"); }
    void TearDown() override { setSkinResources(nullptr); }

    // A picture whose pixel(x, y) is un-premultiplied 0xAARRGGBB.
    template <typename PixelFunction>
    void AddPicture(const std::string& name, int32_t width, int32_t height, PixelFunction pixel) {
        ui::Surface surface(width, height);
        ui::Canvas canvas(surface);
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) canvas.Clear(ui::RECT{x, y, x + 1, y + 1}, pixel(x, y));
        }
        ASSERT_TRUE(surface.WritePng(String::FromUtf8((mFolder / name).string())));
    }
    void AddSolid(const std::string& name, int32_t width, int32_t height, uint32_t argb) {
        AddPicture(name, width, height, [argb](int32_t, int32_t) { return argb; });
    }
    void AddBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::ofstream out(mFolder / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // Packs what was added and points the windows at it.
    void Install() {
        ASSERT_TRUE(PackFolder(String::FromUtf8(mFolder.string()), mBlob));
        mResources.Open(mBlob.data(), mBlob.size(), String());
        setSkinResources(&mResources);
    }

    std::filesystem::path mFolder;
    std::vector<_byte> mBlob;
    ResourceSet mResources;
};

inline uint32_t Alpha(uint32_t argb) { return argb >> 24; }

// Horizontal extent of the pixels in a row band that differ from `background`; {-1, -1} when none.
inline std::pair<int32_t, int32_t> InkColumns(const ui::Surface& surface, const ui::RECT& band, uint32_t background) {
    int32_t first = -1, last = -1;
    for (int32_t x = band.left; x < band.right; ++x) {
        for (int32_t y = band.top; y < band.bottom; ++y) {
            if (surface.PixelAt(x, y) != background) {
                if (first < 0) first = x;
                last = x;
                break;
            }
        }
    }
    return {first, last};
}

} // namespace kavex::test
