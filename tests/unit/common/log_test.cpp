/*
 * These tests cover the process-wide logger: a Trace and an Error channel, each going to a
 * `LogSink` callback, a UTF-16LE file or the debugger output, controlled by switches for output,
 * time stamps and line ends. `Capture` records each call a sink receives, and `LogTest` puts every
 * switch and sink back after each test. `ReadLogFile` and `Lines` parse a file the way the logger
 * writes it. The tests check that `Failure` writes once when both channels go to one place and
 * twice otherwise. They also cover file naming, replacing files on reopen, cutting long messages,
 * whole lines from two threads, and assertion reports that do not stop execution.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "BuildSettings.h"
#include "common/Log.h"
#include "common/StringEncoding.h"
#include "support/TestEnvironment.h"

namespace kavex {
namespace {

namespace fs = std::filesystem;

// `Sink()` passes this object as the context, so the object must stay alive while a channel points
// at it.
struct Capture {
    struct Call {
        std::u16string text;
        bool lineEnd;
    };
    std::vector<Call> calls;
    // The function is static because a `LogSink` holds a plain function plus a context pointer.
    static void Write(const char16_t* text, void* context, bool lineEnd) {
        static_cast<Capture*>(context)->calls.push_back({text, lineEnd});
    }
    LogSink Sink() { return LogSink{&Capture::Write, this}; }
};

// Every test leaves the process-wide log state as it found it: no files, the
// real debugger output, all switches on.
class LogTest : public ::testing::Test {
protected:
    // Runs even after a failed assertion, so no test leaves a sink pointing at one of its own
    // objects.
    void TearDown() override {
        SetLogSinks(LogSink(), LogSink());
        SetDebugOutput(LogSink());
        SetLogEnabled(true);
        SetLogTimeStamps(true);
        SetLogLineEnds(true);
    }
};

// Reads a log file: checks the FF FE mark and returns the UTF-16LE text after it.
std::u16string ReadLogFile(const fs::path& path) {
    // The whole file is read as raw bytes: the FF FE mark first, then an even number of bytes.
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_GE(bytes.size(), 2u) << path;
    if (bytes.size() < 2) return {};
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0xFE);
    EXPECT_EQ(bytes.size() % 2, 0u);
    std::u16string text;
    // Each unit is little-endian, low byte first; for example bytes 41 00 give u'A'.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
        text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                             (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    }
    return text;
}

// Splits on CR LF; every line must end with it.
std::vector<std::u16string> Lines(const std::u16string& text) {
    std::vector<std::u16string> lines;
    size_t start = 0;
    // "a\r\nb\r\n" gives {"a", "b"}; anything after the last CR LF fails the check below.
    for (size_t at; (at = text.find(u"\r\n", start)) != std::u16string::npos; start = at + 2) {
        lines.push_back(text.substr(start, at - start));
    }
    EXPECT_EQ(start, text.size()) << "text after the last line end";
    return lines;
}

const std::regex& StampPattern() {
    // "YYYY/MM/DD-hh:mm:ss " is 20 characters, which is why messages are read from offset 20.
    static const std::regex pattern("^\\d{4}/\\d{2}/\\d{2}-\\d{2}:\\d{2}:\\d{2} ");
    return pattern;
}

// `std::regex` works only on narrow text.
std::string Narrow(const std::u16string& text) { return Utf16ToAnsi(text); }

TEST_F(LogTest, TimeStampHasTheEngineLayout) {
    std::string stamp = Narrow(std::u16string(LogTimeStamp().View()));
    EXPECT_EQ(stamp.size(), 20u);
    EXPECT_TRUE(std::regex_match(stamp, std::regex("\\d{4}/\\d{2}/\\d{2}-\\d{2}:\\d{2}:\\d{2} "))) << stamp;
}

TEST_F(LogTest, WithoutFilesAFailureReachesTheDebuggerOutputOnce) {
    Capture debug;
    SetDebugOutput(debug.Sink());
    // Without files both channels reach the same debugger output, so `Failure` must write one
    // line, not two.
    EXPECT_TRUE(LogChannelsSame());
    Failure(u"[KL] broken %d %ls %s", 7, u"wide", "narrow");
    ASSERT_EQ(debug.calls.size(), 1u);
    std::string line = Narrow(debug.calls[0].text);
    EXPECT_TRUE(std::regex_search(line, StampPattern())) << line;
    EXPECT_EQ(line.substr(20), "[KL] broken 7 wide narrow");
    EXPECT_TRUE(debug.calls[0].lineEnd);
}

TEST_F(LogTest, SwitchesControlStampLineEndAndWholeOutput) {
    Capture debug;
    SetDebugOutput(debug.Sink());
    // With both switches off, the sink gets only the message, and `lineEnd` is false.
    SetLogTimeStamps(false);
    SetLogLineEnds(false);
    Trace(u"[MC] plain");
    ASSERT_EQ(debug.calls.size(), 1u);
    EXPECT_EQ(debug.calls[0].text, u"[MC] plain");
    EXPECT_FALSE(debug.calls[0].lineEnd);

    // With output disabled, all three levels are dropped, so the call count stays at 1.
    SetLogEnabled(false);
    EXPECT_FALSE(LogEnabled());
    Trace(u"[MC] dropped");
    Error(u"[MC] dropped");
    Failure(u"[MC] dropped");
    EXPECT_EQ(debug.calls.size(), 1u);
}

TEST_F(LogTest, DifferentSinksMakeFailureWriteBothChannels) {
    Capture trace, error;
    SetLogSinks(trace.Sink(), error.Sink());
    EXPECT_FALSE(LogChannelsSame());
    SetLogTimeStamps(false);
    // With separate sinks, `Failure` reaches both channels, while `Error` reaches only the error
    // sink.
    Failure(u"[WS] lost %u", 3u);
    Error(u"[WS] only error");
    ASSERT_EQ(trace.calls.size(), 1u);
    EXPECT_EQ(trace.calls[0].text, u"[WS] lost 3");
    ASSERT_EQ(error.calls.size(), 2u);
    EXPECT_EQ(error.calls[0].text, u"[WS] lost 3");
    EXPECT_EQ(error.calls[1].text, u"[WS] only error");

    // The same function with the same context counts as one place.
    SetLogSinks(trace.Sink(), trace.Sink());
    EXPECT_TRUE(LogChannelsSame());
}

TEST_F(LogTest, FileNamesFollowTheEnginePattern) {
    struct Case {
        const char16_t* folder;
        const char16_t* tag;
        const char16_t* channel;
        const char16_t* expected;
    } cases[] = {
        {u"/data/kavex", u"mc1234", u"Trace", u"/data/kavex/launcher-mc1234-[Trace].log"},
        {u"/data/kavex", u"mc1234", u"Error", u"/data/kavex/launcher-mc1234-[Error].log"},
        {u"/data/kavex", u"", u"Trace", u"/data/kavex/launcher-[Trace].log"},
        {u"C:\\logs", u"x", u"Error", u"C:/logs/launcher-x-[Error].log"},
    };
    for (const Case& c : cases) {
        // Backslashes become '/', and an empty tag drops the "-tag" part of the name.
        EXPECT_EQ(LogFileName(String(c.folder), String(c.tag), String(u"launcher"), c.channel), String(c.expected))
            << Narrow(c.expected);
    }
    EXPECT_EQ(ProgramBaseName(), String(u"test_common"));
    // An empty program name falls back to `ProgramBaseName()`, here the test executable's name.
    String defaulted = LogFileName(String(u"/f"), String(u"t"), String(), u"Trace");
    EXPECT_EQ(defaulted, String(u"/f/test_common-t-[Trace].log"));
}

TEST_F(LogTest, FilesHoldMarkStampedLinesAndTheFailurePattern) {
    fs::path folder = test::MakeTempDir() / "deep" / "kavex"; // missing folders are created
    fs::path tracePath = folder / "launcher-mc1234-[Trace].log";
    fs::path errorPath = folder / "launcher-mc1234-[Error].log";

    Capture debug;
    SetDebugOutput(debug.Sink());
    // The path goes through UTF-8 to build the UTF-16 String the logger takes.
    ASSERT_TRUE(OpenLogFiles(String(Utf8ToUtf16(folder.string())), String(u"mc1234"), String(u"launcher")));
    EXPECT_FALSE(LogChannelsSame());
    Trace(u"[LS] Dump Lua Alloc End");
    Failure(u"[KL] Out of memory");
    Error(u"[WS] error only");
    AssertReport(u"IsIndexValid( index )", "/build/tree/src/common/Array.cpp", 42);
    // Once files are open, nothing more reaches the debugger output.
    EXPECT_TRUE(debug.calls.empty());

    std::vector<std::u16string> trace = Lines(ReadLogFile(tracePath));
    ASSERT_EQ(trace.size(), 2u);
    for (const auto& line : trace) EXPECT_TRUE(std::regex_search(Narrow(line), StampPattern()));
    EXPECT_EQ(trace[0].substr(20), u"[LS] Dump Lua Alloc End");
    EXPECT_EQ(trace[1].substr(20), u"[KL] Out of memory");

    std::vector<std::u16string> error = Lines(ReadLogFile(errorPath));
    // Error gets 5 lines: the two messages plus the three-line assertion report. Trace gets only
    // `Trace` and `Failure`.
    ASSERT_EQ(error.size(), 5u);
    EXPECT_EQ(error[0].substr(20), u"[KL] Out of memory");
    EXPECT_EQ(error[1].substr(20), u"[WS] error only");
    // The assertion report spans three lines: build date, expression, file:line.
    EXPECT_EQ(error[2].substr(20), std::u16string(u"Build Date : ") + KAVEX_BUILD_DATE_TEXT);
    // Only the first report line carries a stamp; here the "/build/tree/" part of the path is
    // dropped.
    EXPECT_EQ(error[3], u"Assertion Failed : IsIndexValid( index )");
    EXPECT_EQ(error[4], u"src/common/Array.cpp:42");
}

TEST_F(LogTest, ReopeningReplacesTheFiles) {
    fs::path folder = test::MakeTempDir();
    String where(Utf8ToUtf16(folder.string()));
    SetLogTimeStamps(false);
    // The old file holds text that reopening must replace.
    std::ofstream(folder / "p-a-[Error].log") << "old content that must disappear";
    ASSERT_TRUE(OpenLogFiles(where, String(u"a"), String(u"p")));
    Trace(u"first");
    ASSERT_TRUE(OpenLogFiles(where, String(u"a"), String(u"p")));
    Trace(u"second");
    // The files are closed before the reads so they see everything written.
    CloseLogFiles();
    // Only the text written after the reopen remains, and an Error file with nothing written holds
    // just the mark.
    EXPECT_EQ(ReadLogFile(folder / "p-a-[Trace].log"), u"second\r\n");
    EXPECT_EQ(ReadLogFile(folder / "p-a-[Error].log"), u"");
}

TEST_F(LogTest, LongMessageIsCutAndStillEndsTheLine) {
    fs::path folder = test::MakeTempDir();
    ASSERT_TRUE(OpenLogFiles(String(Utf8ToUtf16(folder.string())), String(), String(u"p")));
    std::u16string longText(9000, u'x');
    Trace(u"%ls", longText.c_str());
    CloseLogFiles();
    std::vector<std::u16string> lines = Lines(ReadLogFile(folder / "p-[Trace].log"));
    ASSERT_EQ(lines.size(), 1u);
    // The 9000 units are cut to 8191 after the 20-character stamp, yet `Lines` still found the CR
    // LF.
    EXPECT_EQ(lines[0].size(), 20u + 8191u);
}

TEST_F(LogTest, UncreatableFileLeavesTheChannelOnTheDebuggerOutput) {
    fs::path folder = test::MakeTempDir();
    // A folder where the Error file should be makes that one file impossible.
    fs::create_directories(folder / "p-[Error].log");
    Capture debug;
    SetDebugOutput(debug.Sink());
    SetLogTimeStamps(false);
    // `OpenLogFiles` reports the failure, but the Trace file still opens; the Error channel keeps
    // using the debugger output.
    EXPECT_FALSE(OpenLogFiles(String(Utf8ToUtf16(folder.string())), String(), String(u"p")));
    // `Failure` lands in both places: the Trace file and the debugger output.
    Failure(u"[MC] both");
    CloseLogFiles();
    EXPECT_EQ(ReadLogFile(folder / "p-[Trace].log"), u"[MC] both\r\n");
    ASSERT_EQ(debug.calls.size(), 1u);
    EXPECT_EQ(debug.calls[0].text, u"[MC] both");
}

TEST_F(LogTest, LinesFromTwoThreadsNeverInterleave) {
    fs::path folder = test::MakeTempDir();
    ASSERT_TRUE(OpenLogFiles(String(Utf8ToUtf16(folder.string())), String(u"t"), String(u"p")));
    // Each of the two threads writes 400 lines, 800 in all.
    constexpr int _LINES = 400;
    auto writer = [](const char16_t* name) {
        for (int i = 0; i < _LINES; ++i) Trace(u"[MC] %ls line %d with some padding text", name, i);
    };
    std::thread a(writer, u"alpha");
    std::thread b(writer, u"beta");
    a.join();
    b.join();
    CloseLogFiles();
    std::vector<std::u16string> lines = Lines(ReadLogFile(folder / "p-t-[Trace].log"));
    ASSERT_EQ(lines.size(), 2u * _LINES);
    std::regex whole("^\\d{4}/\\d{2}/\\d{2}-\\d{2}:\\d{2}:\\d{2} \\[MC\\] (alpha|beta) line \\d+ with some padding text$");
    // Every line must match the whole pattern, so text from one thread can never split a line from
    // the other.
    for (const auto& line : lines) ASSERT_TRUE(std::regex_match(Narrow(line), whole)) << Narrow(line);
}

TEST_F(LogTest, FailedCheckReportsAndCarriesOn) {
    Capture trace, error;
    SetLogSinks(trace.Sink(), error.Sink());
    SetLogTimeStamps(false);
    int reached = 0;
    // A false check writes a report to the Error channel and execution goes on; the true check
    // below writes nothing.
    KX_ASSERT(reached == 1);
    KX_ASSERT_TEXT(false, u"pointer != _null");
    KX_ASSERT(reached == 0);
    reached = 2;
    EXPECT_EQ(reached, 2);
    EXPECT_TRUE(trace.calls.empty());
    ASSERT_EQ(error.calls.size(), 2u);
    std::string first = Narrow(error.calls[0].text);
    // The report holds the expression, a CR LF, and the source path of this test file.
    EXPECT_NE(first.find("Assertion Failed : reached == 1\r\n"), std::string::npos) << first;
    EXPECT_NE(first.find("tests/unit/common/log_test.cpp:"), std::string::npos) << first;
    EXPECT_NE(Narrow(error.calls[1].text).find("Assertion Failed : pointer != _null"), std::string::npos);
}

} // namespace
} // namespace kavex
