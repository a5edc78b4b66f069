// kavex-demo-server: the demo operator site on loopback, for `make demo`,
// the tests and anyone trying the program without a site of their own.
#include <httplib.h>
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <thread>

#include "DemoFiles.h"
#include "DemoOptions.h"
#include "DemoSite.h"

using namespace kavex::demo;
namespace fs = std::filesystem;

namespace {

constexpr const char* _LOOPBACK = "127.0.0.1";
constexpr size_t _MAX_REQUEST_BODY = 64 * 1024;

const char* NotFoundPage() {
    return "<!doctype html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>404</title>"
           "<link rel=\"stylesheet\" href=\"/style.css\"></head><body class=\"plain\"><main class=\"card\">"
           "<h1>页面不存在</h1><p>Page not found.</p><p><a href=\"/login.html\">返回登录 · Back to login</a></p>"
           "</main></body></html>\n";
}

// The folders the server uses unless told otherwise, found from where the
// server itself is: installed (<prefix>/bin), the demo site and loader that
// the operator's package installs beside it; in a build folder, the copy of
// the site the build keeps there and the build's own signed loader and
// program. No path of the machine that built it is compiled in.
void SetDefaultFolders(DemoOptions& options, fs::path& program) {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    const fs::path folder = error ? fs::current_path(error) : self.parent_path();
    const fs::path prefix = folder.parent_path();
    if (fs::is_directory(prefix / KAVEX_DEMO_INSTALLED_SITE, error)) {
        options.root = prefix / KAVEX_DEMO_INSTALLED_SITE;
        options.data = prefix / KAVEX_DEMO_INSTALLED_DATA;
        program = prefix / KAVEX_DEMO_INSTALLED_PROGRAM;
    } else {
        options.root = folder / "demo" / "site";
        options.data = folder;
        program = folder / "kavex";
    }
}

} // namespace

int main(int argc, char** argv) {
    // Every line of output is read by scripts while the server runs.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    DemoOptions options;
    fs::path installedProgram;
    SetDefaultFolders(options, installedProgram);
    std::string error;
    bool help = false;
    if (!ParseOptions(argc, argv, options, error, help)) {
        std::fprintf(stderr, "kavex-demo-server: %s\n%s", error.c_str(), UsageText());
        return 2;
    }
    if (help) {
        std::fputs(UsageText(), stdout);
        return 0;
    }
    std::error_code ignored;
    if (!std::filesystem::is_directory(options.root, ignored)) {
        std::fprintf(stderr, "kavex-demo-server: no site folder at %s\n", options.root.c_str());
        return 1;
    }
    DemoFiles files;
    if (!FindDemoFiles(options.data, options.offerUpgrade, files, error)) {
        std::fprintf(stderr, "kavex-demo-server: %s\n", error.c_str());
        return 1;
    }
    // Installed, the data folder holds only the loader: the release offered
    // is the program installed beside the server.
    if (options.offerUpgrade.empty() && !fs::is_regular_file(files.program, ignored)) files.program = installedProgram;

    // The signals are taken by sigwait below; every thread the server starts
    // inherits the blocked set, so none of them is interrupted.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    httplib::Server server;
    DemoSite site(options, files);
    server.set_payload_max_length(_MAX_REQUEST_BODY);
    server.set_logger([](const httplib::Request& request, const httplib::Response& response) {
        // The path only: queries may carry what a player typed.
        std::printf("%s %s %d\n", request.method.c_str(), request.path.c_str(), response.status);
    });
    server.set_error_handler([](const httplib::Request&, httplib::Response& response) {
        if (response.status == 404 && response.body.empty()) {
            response.set_content(NotFoundPage(), "text/html; charset=utf-8");
        }
    });
    server.set_exception_handler([](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
        response.status = 500;
        response.set_content("the demo site failed on this request\n", "text/plain");
    });

    int port = options.port;
    if (port == 0) {
        port = server.bind_to_any_port(_LOOPBACK);
    } else if (!server.bind_to_port(_LOOPBACK, port)) {
        port = -1;
    }
    if (port <= 0) {
        std::fprintf(stderr, "kavex-demo-server: cannot listen on %s:%d (is another server using it?)\n", _LOOPBACK,
                     options.port);
        return 1;
    }
    site.SetPort(port);
    site.Install(server);
    std::printf("kavex-demo-server: listening on http://%s:%d/ (site %s, loader digest %s)\n", _LOOPBACK, port,
                options.root.c_str(), files.loaderDigest.c_str());

    std::thread listener([&server] { server.listen_after_bind(); });
    int signal = 0;
    sigwait(&stopSignals, &signal);
    server.stop();
    listener.join();
    std::printf("kavex-demo-server: stopped\n");
    return 0;
}
