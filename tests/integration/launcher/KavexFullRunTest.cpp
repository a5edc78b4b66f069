// The whole kavex program on the simulated desktop, against loopback
// servers, the way a player's start goes (Overview, "the road of a typical
// start"): start-up runs the script, the launcher window shows the login
// page, the login page reaches a quiet game address, the main window waits
// for the game page's <param> list, the game stage downloads the loader
// (?pv=10005), verifies its signature, loads it and drives it every tick,
// and the run ends cleanly when the player leaves.
//
// The script. The program takes its embedded launcher.lua before any file,
// and this build embeds the demo operator's, whose addresses are fixed to
// the demo site (port 8765, which a test must not take). The test's script
// is therefore the program's other start-up script, config.lua, which the
// build does not embed, so the one beside the program file runs first (the
// test runs a copy of the program from its own folder). It sets mode 1 with the loopback addresses and then
// clears the `_launcher` global, so that the embedded launcher.lua stops at
// its first call (a script error, logged) and start-up goes on with what
// config.lua set.
//
// The loader is the test loader (tests/support/test_loader), signed with the
// build's demo signer, which the build trusts; it records every call into
// the file named by KAVEX_TEST_LOADER_LOG.
//
// The statistics reports. The start report and the loader blacklist go to
// the build's own addresses (cmake/KavexSettings.cmake, the demo site), not
// to a test's server. What the test can see is what goes to the addresses
// the script and the game page give: the channel report (`reportChannel`)
// and the tick reports with "&pf=" (the page's "tickurl").
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "support/ProgramRun.h"
#include "support/ScriptedHttpServer.h"

namespace kavex::test {

namespace {

namespace fs = std::filesystem;

std::string ReadUtf16LeAsAscii(const fs::path& path) {
    const std::string bytes = ProgramRunFile(path);
    std::string text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        if (bytes[i + 1] == 0) text += bytes[i];
    }
    return text;
}

std::vector<std::string> Lines(const fs::path& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

size_t CountPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
    return size_t(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& line) { return line.rfind(prefix, 0) == 0; }));
}

} // namespace

TEST(KavexProgram, HeadlessRunGoesFromTheLoginPageToARunningLoader) {
    const fs::path work = MakeTempDir("fullrun");
    const ProgramHome home(work);
    const fs::path& data = home.mData;
    const fs::path calls = work / "calls.log";

    // The loader, signed by the build's demo signer.
    const SignedTestLoader loader(work / "signed.lod");
    const std::string& loaderBytes = loader.mBytes;
    const std::string& digest = loader.mDigest;

    // The operator's site: the login page sends the browser on to the game
    // page, which lists the game parameters.
    ScriptedHttpServer site;
    ASSERT_TRUE(site.IsRunning());
    site.Redirect("/frame/login", "/game/play");
    site.Serve("/game/play", "<html><body><object id=\"game\">"
                             "<param name=\"libmd5\" value=\"" + digest + "\">"
                             "<param name=\"liburl\" value=\"" + site.Url("/kavex3d.lod") + "\">"
                             "<param name=\"size\" value=\"5\">"
                             "<param name=\"tickurl\" value=\"" + site.Url("/tick?id=9") + "\">"
                             "<param name=\"param1\" value=\"alpha\">"
                             "</object></body></html>");
    site.Serve("/kavex3d.lod", loaderBytes);
    site.Serve("/tick", "");
    site.Serve("/channel", "");

    // Start-up scripts are read from the program's own folder, never from
    // the current directory; ProgramHome runs a copy of the program there.
    std::ofstream(work / "config.lua")
        << "-- The test's launcher script (see KavexFullRunTest.cpp).\n"
           "local L = _launcher\n"
           "L.appName = 'fullrun'\n"
           "L.title = 'Full run'\n"
           "L:setQuietURLs('/game/')\n"
           "L:setFrameURLs('" << site.Url("/frame/") << "')\n"
           "L:reportChannel('" << site.Url("/channel?c=7") << "')\n"
           "L:addWebWindow(10, 10, 300, 200, '" << site.Url("/frame/login") << "', 2, true, 0)\n"
           "print('config.lua ran, mode 1')\n"
           "_launcher = nil\n";
    std::ofstream(data / "kavex" / "mc.cfg") << "mclog noautoupgrade\n";

    const std::string command =
        home.Command("KAVEX_TEST_LOADER_LOG=" + ShellQuote(calls.string()) +
                         " KAVEX_BACKEND=headless KAVEX_HEADLESS_EXIT_AFTER_MS=4000",
                     "/noshortcut");
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    std::string trace;
    for (const auto& entry : fs::directory_iterator(data / "kavex")) {
        if (entry.path().filename().string().find("[Trace].log") != std::string::npos)
            trace += ReadUtf16LeAsAscii(entry.path());
    }
    ASSERT_FALSE(trace.empty());
    for (const std::string& line : std::vector<std::string>{
             "config.lua ran, mode 1",
             "[MC] Report to url " + site.Url("/channel?c=7"),
             "[MC] Show frame window, 0, 0",
             "[MC] Found game url, " + site.Url("/game/play"),
             "[MC] No game window, continue loop main window.",
             "[MC] Use remote loader: " + site.Url("/kavex3d.lod") + ", " + digest,
             "[MC] Show game window, game stage 2, mc type 1",
             "[MC] Download loader from " + site.Url("/kavex3d.lod") + "?pv=10005",
         })
        EXPECT_NE(trace.find(line), std::string::npos) << line << "\n" << trace;
    EXPECT_EQ(trace.find("Invalid"), std::string::npos) << trace;

    // The pages, the loader download and the reports the servers received.
    EXPECT_GE(site.RequestCount("/frame/login"), 1u);
    EXPECT_GE(site.RequestCount("/game/play"), 1u);
    const std::vector<RecordedRequest> downloads = site.Requests("/kavex3d.lod");
    ASSERT_EQ(downloads.size(), 1u);
    EXPECT_EQ(downloads[0].mQuery, "pv=10005");
    ASSERT_EQ(site.RequestCount("/channel"), 1u);
    EXPECT_EQ(site.Requests("/channel")[0].mQuery, "c=7");
    std::vector<std::string> ticks;
    for (const RecordedRequest& request : site.Requests("/tick")) ticks.push_back(request.mQuery);
    std::sort(ticks.begin(), ticks.end());
    EXPECT_EQ(ticks, (std::vector<std::string>{"id=9&pf=0", "id=9&pf=1"}));

    // The loader: created, set up with the page's parameters, driven every
    // tick until the player left, and deleted.
    const std::vector<std::string> loaderCalls = Lines(calls);
    ASSERT_GE(loaderCalls.size(), 4u) << trace;
    EXPECT_EQ(loaderCalls[0].rfind("create ", 0), 0u);
    EXPECT_NE(loaderCalls[0].find(" 1 [||]"), std::string::npos) << loaderCalls[0];
    EXPECT_EQ(loaderCalls[1], "message 1104 1 0") << "the device scale";
    EXPECT_EQ(loaderCalls[2], "setup tickurl=" + site.Url("/tick?id=9"));
    EXPECT_EQ(loaderCalls[3], "setup param1=alpha");
    EXPECT_EQ(CountPrefix(loaderCalls, "create"), 1u);
    EXPECT_GE(CountPrefix(loaderCalls, "update"), 10u);
    EXPECT_GE(CountPrefix(loaderCalls, "render"), 10u);
    EXPECT_EQ(loaderCalls.back(), "delete");
    // The loader file went where the loader folder is: under the kavex folder.
    EXPECT_EQ(ProgramRunFile(data / "kavex" / "fullrun" / "kavex3d.lod"), loaderBytes);
}

} // namespace kavex::test
