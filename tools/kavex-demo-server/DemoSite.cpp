#include "DemoSite.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <map>

#include "PageText.h"

namespace kavex::demo {

namespace fs = std::filesystem;

namespace {

// The demo's game servers. Their names travel through the server
// information and getGsName into the main window's menu bar.
constexpr DemoServerEntry _SERVERS[] = {
    {1, "S1 青龙"},
    {2, "S2 白虎"},
    {3, "S3 朱雀"},
};

constexpr const char* _USER_COOKIE = "kavex_demo_user";
// The name the demo's guest login signs in with.
constexpr const char* _GUEST_NAME = "游客 Guest";
// User names are cut to this many bytes (at a character boundary).
constexpr size_t _MAX_USER_BYTES = 48;
// The loader protocol version the program asks for.
constexpr const char* _LOADER_VERSION = "10005";
// Megabytes the loader folder must have free; small, so any disk will do.
constexpr const char* _LOADER_SIZE_MB = "20";

// Stands in for an installer or hall program when the data folder has none:
// unsigned, so the program downloads it but never starts it.
constexpr const char* _PLACEHOLDER_PROGRAM =
    "#!/bin/sh\n# Placeholder of the Kavex demo site: the demo has no browser plug-in and no hall.\nexit 0\n";

const DemoServerEntry* FindServer(const std::string& id) {
    for (const DemoServerEntry& server : _SERVERS) {
        if (id == std::to_string(server.id)) return &server;
    }
    return nullptr;
}

const char* ContentType(const fs::path& file) {
    static const std::map<std::string, const char*> types = {
        {".html", "text/html; charset=utf-8"}, {".css", "text/css; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"}, {".png", "image/png"},
        {".svg", "image/svg+xml"}, {".ico", "image/x-icon"},
        {".txt", "text/plain; charset=utf-8"}, {".json", "application/json"},
    };
    auto found = types.find(file.extension().string());
    return found == types.end() ? "application/octet-stream" : found->second;
}

// A site path made of plain names: no "..", no ".", no backslash, no
// control character. Anything else is refused before the disk is looked at.
bool IsPlainSitePath(const std::string& path) {
    if (path.empty() || path[0] != '/') return false;
    size_t start = 1;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string segment = path.substr(start, end - start);
        if (segment == ".." || segment == ".") return false;
        start = end + 1;
    }
    for (unsigned char c : path) {
        if (c < 0x20 || c == 0x7F || c == '\\' || c == ':') return false;
    }
    return true;
}

// Cuts a UTF-8 text to at most `limit` bytes without splitting a character,
// and drops control characters.
std::string CleanName(const std::string& text, size_t limit) {
    std::string out;
    for (unsigned char c : text) {
        if (c >= 0x20 && c != 0x7F) out += char(c);
    }
    size_t first = out.find_first_not_of(' ');
    out = first == std::string::npos ? std::string() : out.substr(first, out.find_last_not_of(' ') - first + 1);
    if (out.size() > limit) {
        size_t cut = limit;
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
        out.resize(cut);
    }
    return out;
}

std::string CookieValue(const std::string& header, const std::string& name) {
    size_t at = 0;
    while (at < header.size()) {
        size_t end = header.find(';', at);
        if (end == std::string::npos) end = header.size();
        std::string pair = header.substr(at, end - at);
        size_t first = pair.find_first_not_of(' ');
        if (first != std::string::npos) pair = pair.substr(first);
        if (pair.compare(0, name.size() + 1, name + "=") == 0) return UrlDecode(pair.substr(name.size() + 1));
        at = end + 1;
    }
    return {};
}

void Redirect(httplib::Response& response, const std::string& location) {
    response.status = 302;
    response.set_header("Location", location);
    response.set_content("", "text/plain");
}

void NoStore(httplib::Response& response) { response.set_header("Cache-Control", "no-store"); }

} // namespace

DemoSite::DemoSite(DemoOptions options, DemoFiles files)
    : mOptions(std::move(options)), mFiles(std::move(files)), mPort(mOptions.port) {}

std::string DemoSite::SiteBase(const httplib::Request& request) const {
    // Pages are reached under the name the client used (127.0.0.1 or
    // localhost); a Host header that is not a plain host and port is ignored.
    const std::string host = request.get_header_value("Host");
    bool plain = !host.empty() && host.size() < 64;
    for (char c : host) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != ':' && c != '-') plain = false;
    }
    return "http://" + (plain ? host : "127.0.0.1:" + std::to_string(mPort));
}

std::string DemoSite::UserOf(const httplib::Request& request) const {
    return CleanName(CookieValue(request.get_header_value("Cookie"), _USER_COOKIE), _MAX_USER_BYTES);
}

bool DemoSite::AutoFor(const httplib::Request& request) const {
    if (request.get_param_value("auto") == "1") return true;
    // The option starts the walk at the login; each later step carries the
    // mark itself, so a player sent back to the server list (the exit page
    // of a closed game) stays there.
    return mOptions.autoLogin != AutoLogin::None &&
           (request.path == "/" || request.path == "/login.html" || request.path == "/login");
}

void DemoSite::Install(httplib::Server& server) {
    server.Get("/login", [this](const httplib::Request& q, httplib::Response& r) { Login(q, r); });
    server.Post("/login", [this](const httplib::Request& q, httplib::Response& r) { Login(q, r); });
    server.Get("/files/kavex3d.lod", [this](const httplib::Request& q, httplib::Response& r) { ServeLoader(q, r); });
    server.Get("/files/kavex", [this](const httplib::Request&, httplib::Response& r) {
        ServeFile(mFiles.program, "application/octet-stream", r);
    });
    server.Get("/files/kavex.md5", [this](const httplib::Request&, httplib::Response& r) { ServeProgramDigest(r); });
    server.Get("/files/kavex-plugin-setup", [this](const httplib::Request&, httplib::Response& r) {
        if (mFiles.pluginSetup.empty()) r.set_content(_PLACEHOLDER_PROGRAM, "application/octet-stream");
        else ServeFile(mFiles.pluginSetup, "application/octet-stream", r);
    });
    server.Get("/files/hall", [this](const httplib::Request&, httplib::Response& r) {
        if (mFiles.hall.empty()) r.set_content(_PLACEHOLDER_PROGRAM, "application/octet-stream");
        else ServeFile(mFiles.hall, "application/octet-stream", r);
    });
    // No loader is banned: the answer holds no record at all.
    server.Get("/dev/bl", [](const httplib::Request&, httplib::Response& r) {
        NoStore(r);
        r.set_content("", "application/octet-stream");
    });
    auto report = [this](const httplib::Request& q, httplib::Response& r) {
        mReports.Add(q.target);
        NoStore(r);
        r.set_content("ok\n", "text/plain");
    };
    server.Get("/s", report);
    server.Get("/channel", report);
    server.Get("/s/log", [this](const httplib::Request&, httplib::Response& r) {
        NoStore(r);
        r.set_content(mReports.Text(), "text/plain; charset=utf-8");
    });
    server.Get("/info", [this](const httplib::Request& q, httplib::Response& r) { ServeInfo(q, r); });
    server.Get(R"(/.*)", [this](const httplib::Request& q, httplib::Response& r) { ServeSiteFile(q, r); });
}

void DemoSite::Login(const httplib::Request& request, httplib::Response& response) {
    const std::string base = SiteBase(request);
    // Demo only: the guest login needs no account, and named logins are
    // accepted with any password, which is never checked nor kept.
    std::string user;
    if (request.get_param_value("guest") == "1") {
        user = _GUEST_NAME;
    } else {
        user = CleanName(request.get_param_value("user"), _MAX_USER_BYTES);
    }
    if (user.empty()) {
        Redirect(response, base + "/login.html?error=1");
        return;
    }
    response.set_header("Set-Cookie", std::string(_USER_COOKIE) + "=" + UrlEncode(user) +
                                          "; Path=/; HttpOnly; SameSite=Lax");
    const bool autoLogin = AutoFor(request);
    Redirect(response, base + (autoLogin ? "/servers.html?auto=1" : "/servers.html"));
}

void DemoSite::ServeFile(const fs::path& path, const char* type, httplib::Response& response) {
    std::optional<std::string> bytes = ReadWholeFile(path);
    if (!bytes) {
        response.status = 404;
        response.set_content("not available on this demo site: " + path.filename().string() + "\n", "text/plain");
        return;
    }
    NoStore(response);
    response.set_content(std::move(*bytes), type);
}

void DemoSite::ServeProgramDigest(httplib::Response& response) {
    // Read at each request, so a rebuilt program is matched at once and no
    // upgrade starts; with --offer-upgrade it is the offered file's digest.
    std::optional<std::string> digest = FileDigestText(mFiles.program);
    if (!digest) {
        response.status = 404;
        response.set_content("no micro-client release on this demo site\n", "text/plain");
        return;
    }
    NoStore(response);
    // Exactly the 32 digits: the program refuses anything longer.
    response.set_content(*digest, "text/plain");
}

void DemoSite::ServeLoader(const httplib::Request& request, httplib::Response& response) {
    if (request.has_param("pv") && request.get_param_value("pv") != _LOADER_VERSION) {
        response.status = 400;
        response.set_content(std::string("this site serves loader protocol version ") + _LOADER_VERSION + "\n",
                             "text/plain");
        return;
    }
    ServeFile(mFiles.loader, "application/octet-stream", response);
}

void DemoSite::ServeInfo(const httplib::Request& request, httplib::Response& response) {
    const std::string base = SiteBase(request);
    const DemoServerEntry* current = FindServer(request.get_param_value("sid"));
    std::string user = UserOf(request);
    if (user.empty()) user = _GUEST_NAME;
    // The members the default launcher script names: user_name and
    // logout_url (user menu), server_name and server_url (server drop-down),
    // gsurl (IM menu), read from "data" since no IM flag key is configured.
    std::string json = "{\"status\":\"ok\",\"data\":{";
    json += "\"user_name\":" + JsonString(user);
    json += ",\"logout_url\":" + JsonString(base + "/logout.html");
    json += ",\"server_name\":" + JsonString(current ? current->name : "");
    json += ",\"gsurl\":" + JsonString(base + "/im.html");
    json += "},\"servers\":[";
    bool first = true;
    for (const DemoServerEntry& server : _SERVERS) {
        if (!first) json += ",";
        first = false;
        json += "{\"server_name\":" + JsonString(server.name) + ",\"server_url\":" +
                JsonString(base + "/game.html?sid=" + std::to_string(server.id)) + "}";
    }
    json += "]}";
    NoStore(response);
    response.set_content(json, "application/json");
}

void DemoSite::ServeSiteFile(const httplib::Request& request, httplib::Response& response) {
    const std::string& path = request.path;
    if (!IsPlainSitePath(path)) {
        response.status = 404;
        return;
    }
    std::string relative = path.substr(1);
    if (relative.empty() || relative.back() == '/') relative += "index.html";
    if (relative == "support") relative = "help.html";

    if (mOptions.autoLogin == AutoLogin::Redirect) {
        // Page engines without scripts walk the road by redirects alone.
        const std::string base = SiteBase(request);
        if (relative == "login.html" && !request.has_param("error")) {
            Redirect(response, base + "/login?guest=1&auto=1");
            return;
        }
        if (relative == "servers.html" && request.get_param_value("auto") == "1") {
            Redirect(response, base + "/game.html?sid=" + std::to_string(_SERVERS[0].id));
            return;
        }
    }

    std::error_code error;
    const fs::path root = fs::weakly_canonical(mOptions.root, error);
    const fs::path file = fs::weakly_canonical(root / relative, error);
    // A link inside the site folder must not lead out of it either.
    auto [rootEnd, fileAt] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
    if (error || rootEnd != root.end() || !fs::is_regular_file(file, error)) {
        response.status = 404;
        return;
    }
    if (file.extension() == ".html") {
        ServePage(file, relative, request, response);
        return;
    }
    ServeFile(file, ContentType(file), response);
}

void DemoSite::ServePage(const fs::path& file, const std::string& name, const httplib::Request& request,
                         httplib::Response& response) {
    std::optional<std::string> page = ReadWholeFile(file);
    if (!page) {
        response.status = 404;
        return;
    }
    const std::string base = SiteBase(request);
    std::string user = UserOf(request);
    std::map<std::string, std::string> values;
    values["site"] = base;
    values["user"] = user.empty() ? _GUEST_NAME : user;
    values["user_literal"] = ScriptLiteral(values["user"]);
    values["auto"] = AutoFor(request) ? "1" : "0";
    values["error"] = request.get_param_value("error") == "1" ? "1" : "0";
    values["channel"] = CleanName(request.get_param_value("channel"), 32);

    std::string rows;
    for (const DemoServerEntry& server : _SERVERS) {
        rows += "<li><a class=\"server\" href=\"game.html?sid=" + std::to_string(server.id) + "\">" +
                HtmlEscape(server.name) + "</a></li>\n";
    }
    values["server_rows"] = rows;
    values["first_server"] = "game.html?sid=" + std::to_string(_SERVERS[0].id);

    const DemoServerEntry* server = FindServer(request.get_param_value("sid"));
    if (server == nullptr) server = &_SERVERS[0];
    values["sid"] = std::to_string(server->id);
    values["server_name"] = server->name;
    values["server_name_literal"] = ScriptLiteral(server->name);
    values["libmd5"] = mFiles.loaderDigest;
    values["liburl"] = base + "/files/kavex3d.lod";
    values["size"] = _LOADER_SIZE_MB;
    values["tickurl"] = base + "/s?tick=1&sid=" + values["sid"];
    // Alternative hosts for the loader download: the same server under its
    // other loopback name, port included.
    values["cdnip"] = "127.0.0.1:" + std::to_string(mPort) + "|localhost:" + std::to_string(mPort);

    NoStore(response);
    if (name == "logout.html") {
        response.set_header("Set-Cookie", std::string(_USER_COOKIE) + "=; Path=/; Max-Age=0; SameSite=Lax");
    }
    response.set_content(FillTemplate(*page, values), "text/html; charset=utf-8");
}

} // namespace kavex::demo
