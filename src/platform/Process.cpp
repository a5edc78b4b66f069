#include "platform/Process.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "Common/Array.h"
#include "common/CommandLine.h"
#include "common/Log.h"
#include "common/Split.h"
#include "common/StringEncoding.h"
#include "platform/NativePath.h"

extern char** environ;

namespace kavex::Process {

namespace {

// The text cut to the engine's limit in the system code page and read back,
// so that splitting sees exactly what would have been passed on.
String CutToLimit(const String& text) {
    char bytes[_MAX_COMMAND_BYTES + 1];
    Utf16ToAnsi(text.Text(), static_cast<int32_t>(text.Length()), bytes, sizeof bytes);
    return String(std::u16string_view(AnsiToUtf16(bytes)));
}

std::vector<std::string> SplitToArguments(const String& commandLine) {
    std::vector<std::string> arguments;
    for (const String& item : SplitCommandLine(commandLine.Text())) arguments.push_back(Utf16ToAnsi(item.View()));
    return arguments;
}

bool IsExecutableFile(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// A bare program name as execvp would find it.
bool FoundInPath(const std::string& name) {
    const char* path = getenv("PATH");
    std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        std::string folder = end > start ? folders.substr(start, end - start) : std::string(".");
        if (IsExecutableFile(folder + "/" + name)) return true;
        start = end + 1;
    }
    return false;
}

// "scheme:" followed by something, the scheme a letter then letters, digits, "+", "-" or ".".
bool LooksLikeAddress(const std::string& target) {
    size_t colon = target.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= target.size()) return false;
    if (!isalpha(static_cast<unsigned char>(target[0]))) return false;
    for (size_t i = 1; i < colon; ++i) {
        char c = target[i];
        if (!isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

std::string AbsoluteFromCurrent(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    char current[PATH_MAX];
    if (!getcwd(current, sizeof current)) return path;
    return std::string(current) + "/" + path;
}

void ReapInBackground(pid_t child) {
    std::thread([child] {
        int status;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

std::atomic<OpenerFailureHandler> gOpenerFailure{nullptr};
constexpr const char* _OPENER = "xdg-open";

void TellOpenerFailure(const std::string& target, const String& reason) {
    Failure(u"[MC] Cannot open %ls: %ls", String::FromUtf8(target).Text(), reason.Text());
    if (OpenerFailureHandler handler = gOpenerFailure.load()) handler(String::FromUtf8(target), reason);
}

// The opener's exit status is the only word of its failure.
void WatchOpener(pid_t child, std::string target) {
    std::thread([child, target = std::move(target)] {
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        if (code != 0) TellOpenerFailure(target, OpenerExitReason(code));
    }).detach();
}

bool Spawn(const std::vector<std::string>& arguments, const std::string& workingFolder, int* processId) {
    if (arguments.empty() || arguments[0].empty()) return false;
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    // Only standard input, output and error go to the child, whatever flags
    // other descriptors of this process carry.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (!workingFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    // Signals this process ignores (a network library ignores SIGPIPE) or
    // blocks must not stay ignored or blocked in the new program.
    sigset_t none;
    sigemptyset(&none);
    sigset_t reset;
    sigemptyset(&reset);
    for (int sig : {SIGPIPE, SIGXFSZ, SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGCHLD, SIGUSR1, SIGUSR2, SIGALRM}) {
        sigaddset(&reset, sig);
    }
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &reset);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t child = 0;
    int result = posix_spawnp(&child, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    const bool opener = arguments[0] == _OPENER && !processId;
    const std::string target = arguments.size() > 1 ? arguments[1] : std::string();
    if (result != 0) {
        if (opener) TellOpenerFailure(target, String::FromUtf8(std::string(_OPENER) + ": " + std::strerror(result)));
        return false;
    }
    if (processId) {
        *processId = child;
    } else if (opener) {
        WatchOpener(child, target);
    } else {
        ReapInBackground(child);
    }
    return true;
}

} // namespace

bool Start(const String& commandLine, const String& workingFolder, int* processId) {
    std::vector<std::string> arguments = SplitToArguments(CutToLimit(commandLine));
    if (arguments.empty()) return false;
    // The program is a path: `\` is a separator, and a relative path means the
    // current directory of this process, not the child's working folder.
    for (char& c : arguments[0]) {
        if (c == '\\') c = '/';
    }
    if (arguments[0].find('/') != std::string::npos) arguments[0] = AbsoluteFromCurrent(arguments[0]);
    std::string folder = workingFolder.IsEmpty() ? std::string() : ToNativePath(CutToLimit(workingFolder));
    return Spawn(arguments, folder, processId);
}

std::vector<std::string> ShellArguments(const String& file, const String& parameters) {
    std::string target = ToNativePath(file);
    if (target.empty()) return {};
    struct stat info;
    bool exists = stat(target.c_str(), &info) == 0;
    // A bare name that is no file here is a program to look up in PATH, as a
    // shell would; anything else is a file relative to the current directory.
    bool lookUp = !exists && target.find('/') == std::string::npos;
    if (lookUp ? FoundInPath(target) : IsExecutableFile(target)) {
        std::vector<std::string> arguments{lookUp ? target : AbsoluteFromCurrent(target)};
        for (std::string& item : SplitToArguments(parameters)) arguments.push_back(std::move(item));
        return arguments;
    }
    if (exists) {
        if (S_ISDIR(info.st_mode) || S_ISREG(info.st_mode)) return {"xdg-open", AbsoluteFromCurrent(target)};
        return {};
    }
    // The address is passed as it was given: the `\` of a URL is not a separator.
    std::string address = Utf16ToAnsi(file.View());
    if (LooksLikeAddress(address)) return {"xdg-open", address};
    return {};
}

void SetOpenerFailureHandler(OpenerFailureHandler handler) { gOpenerFailure.store(handler); }

String OpenerExitReason(int exitCode) {
    // The exit statuses xdg-open documents.
    switch (exitCode) {
    case 0: return String();
    case 1: return u"xdg-open: error in the command line";
    case 2: return u"xdg-open: the file does not exist";
    case 3: return u"xdg-open: a required tool could not be found (no browser or file opener is set up)";
    case 4: return u"xdg-open: the action failed";
    default: return String::FromUtf8("xdg-open: ended with status " + std::to_string(exitCode));
    }
}

bool Run(const String& file, const String& parameters) {
    return Spawn(ShellArguments(file, parameters), std::string(), nullptr);
}

bool ShellOpen(const String& commandLine) {
    Array<String> items = SplitCommandLine(commandLine.Text());
    if (items.IsEmpty()) return false;
    // Each further item becomes one parameter, whatever blanks it holds.
    std::vector<std::string> arguments = ShellArguments(items[0], String());
    if (arguments.empty()) return false;
    if (arguments[0] != "xdg-open") {
        for (_dword i = 1; i < items.Length(); ++i) arguments.push_back(Utf16ToAnsi(items[i].View()));
    }
    return Spawn(arguments, std::string(), nullptr);
}

bool RunElevatedHidden(const String& file, const String& parameters) { return Run(file, parameters); }

bool Wait(int processId, _dword timeoutMs, int* exitCode) {
    if (processId <= 0) return false;
    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        int status = 0;
        pid_t done = waitpid(processId, &status, timeoutMs == _WAIT_FOREVER ? 0 : WNOHANG);
        if (done < 0 && errno == EINTR) continue;
        if (done < 0) return false;
        if (done == processId) {
            if (exitCode) *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return true;
        }
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        long long elapsed = (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000;
        if (elapsed >= static_cast<long long>(timeoutMs)) return false;
        struct timespec pause = {0, 2 * 1000000};
        nanosleep(&pause, nullptr);
    }
}

int CurrentId() { return static_cast<int>(getpid()); }

} // namespace kavex::Process
