// The road a player's text takes through the whole program, the same on
// every window system: text with CJK, an emoji (U+1F600) and a CJK Extension
// B character (U+20BB7) goes in through the launcher script, a game page
// parameter, a page's window.external call and the server information
// JSON, and must come out unchanged where the program hands it on: the
// loader's _KavexSetup, the trace log and the main window's name item.
//
// The program runs as KavexFullRunTest runs it: config.lua in the working
// folder sets mode 1 with loopback addresses and clears `_launcher`, so the
// embedded launcher.lua stops at its first call. The loader is the test
// loader signed with the build's demo signer; it writes every call as UTF-8
// to the file named by KAVEX_TEST_LOADER_LOG.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "common/StringEncoding.h"
#include "support/ProgramRun.h"
#include "support/ScriptedHttpServer.h"

namespace kavex::test {

// 游客😀𠮷é in UTF-8.
inline const std::string _RICH_TEXT = "\xE6\xB8\xB8\xE5\xAE\xA2\xF0\x9F\x98\x80\xF0\xA0\xAE\xB7\xC3\xA9";

// Runs the program on `backend` for `milliseconds` and checks every place
// the text arrives at. A page's window.external call counts only once the
// game page sits in the main window; with a web engine that runs scripts the
// page waits for that, while the simulated engine runs its calls at load,
// in the login window, where they have no effect (the web host's own tests
// take that path with the same text).
inline void WalkTheTextRoad(const char* backend, int milliseconds, bool pageScriptsRun) {
    namespace fs = std::filesystem;
    const fs::path work = MakeTempDir("text road \xE6\xB8\xB8");
    const ProgramHome home(work);
    const fs::path calls = work / "calls.log";
    const SignedTestLoader loader(work / "signed.lod");
    const std::string& digest = loader.mDigest;

    // The game page: its parameters and a window.external call whose text
    // writes the emoji as an escaped surrogate pair.
    ScriptedHttpServer site;
    ASSERT_TRUE(site.IsRunning());
    site.Redirect("/frame/login", "/game/play");
    HttpScript page;
    page.mContentType = "text/html; charset=utf-8";
    const std::string call = "getGsName('\xE5\x8C\xBA\\uD83D\\uDE00\xF0\xA0\xAE\xB7')"; // 区😀𠮷
    page.mBody = "<html><head><meta charset=\"utf-8\"></head><body><object id=\"game\">"
                 "<param name=\"libmd5\" value=\"" + digest + "\">"
                 "<param name=\"liburl\" value=\"" + site.Url("/kavex3d.lod") + "\">"
                 "<param name=\"size\" value=\"5\">"
                 "<param name=\"param1\" value=\"nick=" + _RICH_TEXT + "\">"
                 "</object>"
                 "<script>setTimeout(function() { window.external." + call + "; }, 3000);</script>"
                 "</body></html>";
    site.Script("/game/play", page);
    site.Serve("/kavex3d.lod", loader.mBytes);
    // The server information: a list whose server name holds the text.
    HttpScript info;
    info.mContentType = "application/json; charset=utf-8";
    info.mBody = "{\"status\":\"0\",\"data\":{\"user\":\"" + _RICH_TEXT + "\"},\"list\":[{\"server_name\":\"" +
                 _RICH_TEXT + "\",\"server_url\":\"" + site.Url("/game/play") + "\"}]}";
    site.Script("/info", info);

    std::ofstream(work / "config.lua")
        << "-- The test's launcher script (see TextRoad.h).\n"
           "local L = _launcher\n"
           "L.appName = 'textroad'\n"
           "L.title = 'Text road'\n"
           "L:setQuietURLs('/game/')\n"
           "L:setFrameURLs('" << site.Url("/frame/") << "')\n"
           "L:setInfoServer('" << site.Url("/info") << "', '', '', 'status', '0')\n"
           "L:addCustomDropDownMenu(1, 1, 'd1.png', 'd2.png', 'd3.png', 'server_name', 'server_name', 'server_url')\n"
           "L:addWebWindow(10, 10, 300, 200, '" << site.Url("/frame/login") << "', 2, true, 0)\n"
           "print('script says " << _RICH_TEXT << "')\n"
           "_launcher = nil\n";
    std::ofstream(home.mData / "kavex" / "mc.cfg") << "mclog noautoupgrade\n";

    const std::string command =
        home.Command("KAVEX_TEST_LOADER_LOG=" + ShellQuote(calls.string()) + " KAVEX_BACKEND=" + backend +
                         " KAVEX_HEADLESS_EXIT_AFTER_MS=" + std::to_string(milliseconds),
                     "/noshortcut > " + ShellQuote((work / "kavex.out").string()) + " 2>&1");
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << ProgramRunFile(work / "kavex.out");

    // The trace log is UTF-16LE.
    std::string trace;
    for (const auto& entry : fs::directory_iterator(home.mData / "kavex")) {
        if (entry.path().filename().string().find("[Trace].log") == std::string::npos) continue;
        const std::string bytes = ProgramRunFile(entry.path());
        std::u16string units;
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
            units.push_back(char16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8));
        if (!units.empty() && units[0] == 0xFEFF) units.erase(0, 1);
        trace += Utf16ToUtf8(units);
    }
    ASSERT_FALSE(trace.empty()) << ProgramRunFile(work / "kavex.out");
    for (const std::string& line : std::vector<std::string>{
             "script says " + _RICH_TEXT,
             "[MC] Found game url, " + site.Url("/game/play"),
             "\"server_name\":\"" + _RICH_TEXT + "\"",
         })
        EXPECT_NE(trace.find(line), std::string::npos) << line << "\n" << trace;
    if (pageScriptsRun) {
        const std::string named = "[MC] Got gs name: \xE5\x8C\xBA\xF0\x9F\x98\x80\xF0\xA0\xAE\xB7";
        EXPECT_NE(trace.find(named), std::string::npos) << named << "\n" << trace;
    }
    EXPECT_EQ(trace.find("\xEF\xBF\xBD"), std::string::npos) << "a replacement character\n" << trace;

    // The loader received the parameter exactly as the page wrote it.
    std::vector<std::string> loaderCalls;
    std::ifstream in(calls);
    for (std::string line; std::getline(in, line);) loaderCalls.push_back(line);
    ASSERT_GE(loaderCalls.size(), 3u) << trace;
    EXPECT_EQ(loaderCalls[1].rfind("message 1104 ", 0), 0u) << "the device scale comes first";
    EXPECT_EQ(loaderCalls[2], "setup param1=nick=" + _RICH_TEXT) << trace;
}

} // namespace kavex::test
