// The launcher window as a player first sees it: the kavex program runs its
// embedded default script and skin on the simulated desktop, and the pixels
// of the launcher window must match the stored reference picture, so that a
// change to the skin, the default layout or the drawing code shows up here.
// Run with KAVEX_UPDATE_REFERENCES=1 to write the reference again after an
// intended change (tests/data/reference/launcher_default.png).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>

#include "support/PngPicture.h"
#include "support/TestEnvironment.h"

namespace kavex::test {

namespace {

// Anti-aliased text may differ by a shade between font builds; the skin and
// the layout may not.
constexpr int _CHANNEL_TOLERANCE = 24;
constexpr double _DIFFERING_SHARE = 0.005;

} // namespace

// The picture at the device scale of an ordinary desktop and of a HiDPI one
// (KAVEX_HEADLESS_SCALE=2): the same layout with twice the pixels each way,
// text drawn at that resolution, not a stretched copy.
TEST(LauncherReference, DefaultSkinAndLayoutMatchTheReferencePicture) {
    const struct {
        int scale;
        const char* reference;
    } cases[] = {{1, "launcher_default.png"}, {2, "launcher_default_scale2.png"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reference);
        std::filesystem::path work = MakeTempDir("reference");
        std::filesystem::path shots = work / "shots";
        std::string command = "cd " + ShellQuote(work.string()) +
                              " && KAVEX_BACKEND=headless KAVEX_HEADLESS_EXIT_AFTER_MS=1500 KAVEX_HEADLESS_SCALE=" +
                              std::to_string(c.scale) + " KAVEX_SCREENSHOT_DIR=" + ShellQuote(shots.string()) +
                              " timeout 60 " + ShellQuote(std::string(KAVEX_BINARY_DIR) + "/kavex") + " /noshortcut";
        int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0);

        std::filesystem::path shown = shots / "launcher.png";
        std::filesystem::path reference = std::filesystem::path(KAVEX_SOURCE_DIR) / "tests/data/reference" / c.reference;
        const char* update = std::getenv("KAVEX_UPDATE_REFERENCES");
        if (update != nullptr && std::string(update) == "1") {
            std::filesystem::create_directories(reference.parent_path());
            std::filesystem::copy_file(shown, reference, std::filesystem::copy_options::overwrite_existing);
        }

        PngPicture now(shown), expected(reference);
        ASSERT_TRUE(now.Valid()) << shown << " was not written";
        ASSERT_TRUE(expected.Valid()) << reference << " is missing; run with KAVEX_UPDATE_REFERENCES=1";
        ASSERT_EQ(now.Width(), 1200 * c.scale);
        ASSERT_EQ(now.Height(), 780 * c.scale);
        ASSERT_EQ(now.Width(), expected.Width());
        ASSERT_EQ(now.Height(), expected.Height());
        long differing = 0;
        for (int y = 0; y < now.Height(); ++y) {
            for (int x = 0; x < now.Width(); ++x) {
                if (ChannelDistance(now.At(x, y), expected.At(x, y)) > _CHANNEL_TOLERANCE) ++differing;
            }
        }
        EXPECT_LE(differing, long(_DIFFERING_SHARE * now.Width() * now.Height()))
            << differing << " pixels differ from the reference; the picture of this run is " << shown;
    }
}

} // namespace kavex::test
