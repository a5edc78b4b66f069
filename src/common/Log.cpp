// The two log channels and the assertion report.
//
// Log file format (one file per channel):
//
//   bytes 0-1   FF FE, the UTF-16 little-endian byte order mark
//   then lines  UTF-16LE units, no terminators:
//               time stamp "YYYY/MM/DD-hh:mm:ss " (when time stamps are on)
//               the message text (at most 8191 units; longer messages are cut)
//               CR LF (when line ends are on)
//
// Each message (time stamp, text and line end) reaches its sink in one call
// and is written to the file with one write under the log lock, so lines
// from different threads never interleave.
#include "common/Log.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <string>

#include "BuildSettings.h"
#include "common/StringEncoding.h"
#include "common/StringFormatter.h"

namespace kavex {

namespace {

constexpr _dword _MESSAGE_UNITS = StringFormatter::_FORMAT_BUFFER_UNITS;
constexpr _dword _STAMP_UNITS = 32;
constexpr _dword _LINE_UNITS = _MESSAGE_UNITS + _STAMP_UNITS;

struct LogFile {
    int fd = -1;
};

struct LogState {
    std::atomic<bool> enabled{true};
    std::atomic<bool> timeStamps{true};
    std::atomic<bool> lineEnds{true};
    // Guards the sinks and serialises every write. Recursive because a sink
    // installed by a test may itself log.
    std::recursive_mutex lock;
    LogSink trace;
    LogSink error;
    LogSink debug;
    LogFile* traceFile = nullptr;
    LogFile* errorFile = nullptr;
};

// The state is never destroyed: worker threads and static destructors may
// still log while the process ends, and the files stay open until then.
LogState& State() {
    static LogState* state = new LogState;
    return *state;
}

enum class Channel { Trace, Error };

void WriteAll(int fd, const void* data, size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size != 0) {
        ssize_t written = ::write(fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return; // a failed write to a log file is ignored
        }
        bytes += written;
        size -= static_cast<size_t>(written);
    }
}

// The file sink: the message's UTF-16LE units and CR LF in a single write.
void FileSinkWrite(const char16_t* text, void* context, bool lineEnd) {
    auto* file = static_cast<LogFile*>(context);
    if (file == nullptr || file->fd < 0) {
        return;
    }
    unsigned char bytes[(_LINE_UNITS + 2) * 2];
    size_t n = 0;
    for (const char16_t* p = text; *p != 0 && n < _LINE_UNITS * 2; ++p) {
        bytes[n++] = static_cast<unsigned char>(*p & 0xFF);
        bytes[n++] = static_cast<unsigned char>(*p >> 8);
    }
    if (lineEnd) {
        const unsigned char crlf[4] = {'\r', 0, '\n', 0};
        std::memcpy(bytes + n, crlf, sizeof(crlf));
        n += sizeof(crlf);
    }
    WriteAll(file->fd, bytes, n);
}

// The debugger output: standard error in UTF-8, one write per message.
void DebugOutputWrite(const char16_t* text, bool lineEnd) {
    static char bytes[_LINE_UNITS * 3 + 2]; // used under the log lock only
    _dword n = Utf16ToAnsi(text, _COUNT_TO_END, bytes, sizeof(bytes) - 1);
    if (lineEnd) {
        bytes[n++] = '\n';
    }
    WriteAll(STDERR_FILENO, bytes, n);
}

void CloseFile(LogFile*& file) {
    if (file != nullptr) {
        if (file->fd >= 0) {
            ::close(file->fd);
        }
        delete file;
        file = nullptr;
    }
}

// Closes what OpenLogFiles opened; the caller holds the lock.
void CloseFilesLocked(LogState& state) {
    state.trace = LogSink();
    state.error = LogSink();
    CloseFile(state.traceFile);
    CloseFile(state.errorFile);
}

LogFile* CreateLogFile(const String& name) {
    std::string path = Utf16ToAnsi(name.View());
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return nullptr;
    }
    const unsigned char mark[2] = {0xFF, 0xFE};
    WriteAll(fd, mark, sizeof(mark));
    auto* file = new LogFile;
    file->fd = fd;
    return file;
}

_dword WriteStamp(char16_t* buffer) {
    std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    char text[_STAMP_UNITS];
    int n = std::snprintf(text, sizeof(text), "%.4d/%.2d/%.2d-%.2d:%.2d:%.2d ", local.tm_year + 1900,
                          local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    if (n < 0) {
        n = 0;
    }
    for (int i = 0; i < n; ++i) {
        buffer[i] = static_cast<char16_t>(text[i]);
    }
    buffer[n] = 0;
    return static_cast<_dword>(n);
}

// Formats on the caller's stack, behind the time stamp when stamps are on.
void FormatLine(char16_t* line, const char16_t* format, va_list arguments) {
    _dword start = State().timeStamps.load(std::memory_order_relaxed) ? WriteStamp(line) : 0;
    StringFormatter::FormatInto(line + start, _MESSAGE_UNITS, format, arguments);
}

void Emit(Channel channel, const char16_t* line) {
    LogState& state = State();
    bool lineEnd = state.lineEnds.load(std::memory_order_relaxed);
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    const LogSink& sink = channel == Channel::Trace ? state.trace : state.error;
    if (sink.write != nullptr) {
        sink.write(line, sink.context, lineEnd);
    } else if (state.debug.write != nullptr) {
        state.debug.write(line, state.debug.context, lineEnd);
    } else {
        DebugOutputWrite(line, lineEnd);
    }
}

bool SameLocked(const LogState& state) {
    return state.trace.write == state.error.write && state.trace.context == state.error.context;
}

// Formats once and writes to the channel; the failure pattern also writes
// the same line to Error when the channels go to different places.
void EmitFormatted(Channel channel, bool failure, const char16_t* format, va_list arguments) {
    if (!State().enabled.load(std::memory_order_relaxed)) {
        return;
    }
    char16_t line[_LINE_UNITS];
    FormatLine(line, format, arguments);
    Emit(channel, line);
    if (failure && !LogChannelsSame()) {
        Emit(Channel::Error, line);
    }
}

} // namespace

void Trace(const char16_t* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    EmitFormatted(Channel::Trace, false, format, arguments);
    va_end(arguments);
}

void Error(const char16_t* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    EmitFormatted(Channel::Error, false, format, arguments);
    va_end(arguments);
}

void Failure(const char16_t* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    EmitFormatted(Channel::Trace, true, format, arguments);
    va_end(arguments);
}

bool LogChannelsSame() {
    LogState& state = State();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    return SameLocked(state);
}

namespace {

// The assertion report goes to Error in three lines: build date, expression
// and file:line. Installed while the program starts, before main runs.
void ReportAssertToError(const char16_t* expression, const char* shownFile, int line) {
    Error(u"Build Date : %ls\r\nAssertion Failed : %ls\r\n%s:%d", KAVEX_BUILD_DATE_TEXT, expression, shownFile, line);
}

void ReportFailureToError(const char16_t* text) { Failure(u"%ls", text); }

[[maybe_unused]] const bool gAssertReporterInstalled =
    (SetAssertReporter(&ReportAssertToError), SetFailureReporter(&ReportFailureToError), true);

} // namespace

String LogFileName(const String& folder, const String& tag, const String& baseName, const char16_t* channel) {
    String where = folder.IsEmpty() ? String(AnsiToUtf16(std::filesystem::current_path().string())) : folder;
    // Folders given with the engine's separator still work here.
    where.ReplaceUnit(u'\\', u'/');
    String base = baseName.IsEmpty() ? ProgramBaseName() : baseName;
    return StringFormatter::Format(u"%ls/%ls-%ls%ls[%ls].log", where.Text(), base.Text(), tag.Text(),
                                   tag.IsEmpty() ? u"" : u"-", channel);
}

String ProgramBaseName() {
    std::error_code failure;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", failure);
    if (failure || program.empty()) {
        return String(u"kavex");
    }
    return String(AnsiToUtf16(program.stem().string()));
}

bool OpenLogFiles(const String& folder, const String& tag, const String& baseName) {
    String traceName = LogFileName(folder, tag, baseName, u"Trace");
    String errorName = LogFileName(folder, tag, baseName, u"Error");
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(Utf16ToAnsi(traceName.View())).parent_path(), ignored);

    LogState& state = State();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    CloseFilesLocked(state);
    state.traceFile = CreateLogFile(traceName);
    state.errorFile = CreateLogFile(errorName);
    if (state.traceFile != nullptr) {
        state.trace = LogSink{FileSinkWrite, state.traceFile};
    }
    if (state.errorFile != nullptr) {
        state.error = LogSink{FileSinkWrite, state.errorFile};
    }
    return state.traceFile != nullptr && state.errorFile != nullptr;
}

void CloseLogFiles() {
    LogState& state = State();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    CloseFilesLocked(state);
}

void SetLogSinks(const LogSink& trace, const LogSink& error) {
    LogState& state = State();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    CloseFilesLocked(state);
    state.trace = trace;
    state.error = error;
}

void SetDebugOutput(const LogSink& sink) {
    LogState& state = State();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    state.debug = sink;
}

void SetLogEnabled(bool enabled) { State().enabled.store(enabled, std::memory_order_relaxed); }
bool LogEnabled() { return State().enabled.load(std::memory_order_relaxed); }
void SetLogTimeStamps(bool on) { State().timeStamps.store(on, std::memory_order_relaxed); }
void SetLogLineEnds(bool on) { State().lineEnds.store(on, std::memory_order_relaxed); }

String LogTimeStamp() {
    char16_t stamp[_STAMP_UNITS];
    WriteStamp(stamp);
    return String(stamp);
}

} // namespace kavex
