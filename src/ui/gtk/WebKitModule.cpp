// Loading the WebKit engine the program carries (see WebKitModule.h).
#include "ui/gtk/WebKitModule.h"

#include <fcntl.h>
#include <gmodule.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/Log.h"
#include "platform/FileSystem.h"
#include "ui/gtk/GtkDesktop.h"

// The module's bytes, placed by the build (src/CMakeLists.txt). Weak, so that
// a program built without them links and reports that it has no engine.
extern "C" {
extern const unsigned char kavex_webkit_module[] __attribute__((weak));
extern const unsigned char kavex_webkit_module_end[] __attribute__((weak));
// The libraries the module brings: full paths, one a line, in the order the
// system loader loads them.
extern const unsigned char kavex_webkit_libraries[] __attribute__((weak));
extern const unsigned char kavex_webkit_libraries_end[] __attribute__((weak));
}

namespace kavex::ui {

namespace {

constexpr const char* _ENTRY_POINT = "kavex_create_webkit_engine";
using EntryPoint = IWebEngine* (*)();

// Loads the file through GModule, as GTK loads its own modules: libraries
// the module brings open modules of their own through GModule from their
// constructors, and GModule's lock is then taken in the one order GTK takes
// it.
GModule* OpenModule(const std::string& path, std::string& error) {
    GModule* module = g_module_open(path.c_str(), G_MODULE_BIND_LOCAL);
    if (module == nullptr) {
        const char* reason = g_module_error();
        error += reason != nullptr ? reason : "the module does not load";
    }
    return module;
}

// Loads the bytes as a shared object. An anonymous file first; where the
// system does not let such a file hold code, a private temporary file that
// is gone again once loaded.
GModule* LoadBytes(const unsigned char* bytes, size_t size, std::string& error) {
#ifdef MFD_EXEC
    const unsigned int flags = MFD_CLOEXEC | MFD_EXEC;
#else
    const unsigned int flags = MFD_CLOEXEC;
#endif
    int fd = memfd_create("kavex-webkit", flags);
    if (fd < 0 && errno == EINVAL) fd = memfd_create("kavex-webkit", MFD_CLOEXEC);
    if (fd >= 0) {
        GModule* handle = nullptr;
        if (FileSystem::WriteAll(fd, bytes, size)) {
            handle = OpenModule("/proc/self/fd/" + std::to_string(fd), error);
        } else {
            error = std::string("cannot write the anonymous file: ") + std::strerror(errno);
        }
        ::close(fd);
        if (handle != nullptr) return handle;
    } else {
        error = std::string("no anonymous file: ") + std::strerror(errno);
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const char* temporary = std::getenv("TMPDIR");
    std::string pattern = runtime != nullptr && *runtime == '/' ? runtime
                          : temporary != nullptr && *temporary == '/' ? temporary
                                                                      : "/tmp";
    pattern += "/kavex-webkit-XXXXXX";
    fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        error += std::string("; no temporary file: ") + std::strerror(errno);
        return nullptr;
    }
    GModule* handle = nullptr;
    error += "; ";
    if (FileSystem::WriteAll(fd, bytes, size)) {
        handle = OpenModule(pattern, error);
    } else {
        error += "cannot write " + pattern + ": " + std::strerror(errno);
    }
    ::unlink(pattern.c_str());
    ::close(fd);
    return handle;
}

// Loads the module's libraries one at a time, those loaded last first, so
// that each has what it needs already there. The system loader holds its
// lock while it loads, and every thread started meanwhile waits for it (the
// text machinery starts threads for each new font it is asked for): one
// load of the whole engine held it for a good part of a second, these hold
// it for a library each. A library that does not load here (the machine has
// another set) is left to the module's own load, which reports what fails.
void LoadLibrariesOneByOne() {
    const unsigned char* begin = kavex_webkit_libraries;
    const unsigned char* end = kavex_webkit_libraries_end;
    if (begin == nullptr || end == nullptr || end <= begin) return;
    std::vector<std::string> paths;
    std::string_view list(reinterpret_cast<const char*>(begin), size_t(end - begin));
    while (!list.empty()) {
        const size_t line = std::min(list.find('\n'), list.size());
        if (line > 0 && list[0] == '/') paths.emplace_back(list.substr(0, line));
        list.remove_prefix(std::min(line + 1, list.size()));
    }
    for (auto path = paths.rbegin(); path != paths.rend(); ++path) {
        // Through GModule, as the module itself (see OpenModule); held for
        // the rest of the process, as the module holds them.
        if (GModule* library = g_module_open(path->c_str(), G_MODULE_BIND_LOCAL)) g_module_make_resident(library);
    }
}

// The load, done once. The module stays loaded for the rest of the process:
// WebKit cannot be unloaded.
struct ModuleLoad {
    EntryPoint mEntry = nullptr;
    std::string mError;

    ModuleLoad() {
        const unsigned char* begin = kavex_webkit_module;
        const unsigned char* end = kavex_webkit_module_end;
        if (begin == nullptr || end == nullptr || end <= begin) {
            mError = "the program carries no web engine";
            return;
        }
        LoadLibrariesOneByOne();
        GModule* module = LoadBytes(begin, size_t(end - begin), mError);
        if (module == nullptr) return;
        g_module_make_resident(module);
        gpointer entry = nullptr;
        if (g_module_symbol(module, _ENTRY_POINT, &entry) && entry != nullptr) {
            mEntry = reinterpret_cast<EntryPoint>(entry);
            mError.clear();
        } else {
            mError = std::string("the web engine module has no ") + _ENTRY_POINT;
        }
    }
};

// The load runs on a thread of its own from PrepareWebKitEngine on; the
// engine's maker waits for it. Both are called on the window thread. The
// future's destructor waits for a load still running when the program
// leaves without a page.
std::future<std::unique_ptr<ModuleLoad>>& PendingLoad() {
    static std::future<std::unique_ptr<ModuleLoad>> load;
    return load;
}

const ModuleLoad& FinishedLoad() {
    static std::unique_ptr<ModuleLoad> loaded;
    if (loaded == nullptr) {
        PrepareWebKitEngine();
        loaded = PendingLoad().valid() ? PendingLoad().get() : std::make_unique<ModuleLoad>();
    }
    return *loaded;
}

} // namespace

void PrepareWebKitEngine() {
    static bool started = false;
    if (started || gtk::GtkDesktop::Current() == nullptr) return;
    started = true;
    PendingLoad() = std::async(std::launch::async, [] { return std::make_unique<ModuleLoad>(); });
}

std::unique_ptr<IWebEngine> CreateLoadedWebKitEngine() {
    if (gtk::GtkDesktop::Current() == nullptr) return nullptr;
    const ModuleLoad& load = FinishedLoad();
    if (load.mEntry == nullptr) {
        Failure(u"[MC] The web engine could not be loaded: %ls", String::FromUtf8(load.mError).Text());
        return nullptr;
    }
    return std::unique_ptr<IWebEngine>(load.mEntry());
}

} // namespace kavex::ui
