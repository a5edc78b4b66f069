#include "platform/KnownFolders.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <pwd.h>
#include <string>
#include <unistd.h>

#include "platform/NativePath.h"

namespace kavex::KnownFolders {

namespace {

// An environment variable that names an absolute folder, trailing `/` cut.
bool AbsoluteVariable(const char* name, std::string& value) {
    const char* text = getenv(name);
    if (!text || text[0] != '/') return false;
    value = text;
    TrimTrailingSeparators(value);
    return true;
}

std::string NativeHome() {
    std::string home;
    if (AbsoluteVariable("HOME", home)) return home;
    struct passwd entry;
    struct passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/') {
        home = found->pw_dir;
        TrimTrailingSeparators(home);
        return home;
    }
    return std::string();
}

// $NAME when absolute, else the home folder followed by `fallback`.
std::string XdgFolder(const char* name, const char* fallback) {
    std::string value;
    if (AbsoluteVariable(name, value)) return value;
    std::string home = NativeHome();
    return home.empty() ? std::string() : home + fallback;
}

// XDG_DESKTOP_DIR from user-dirs.dirs. Its lines look like
//   XDG_DESKTOP_DIR="$HOME/Desktop"
// where the value is either "$HOME/..." or an absolute path, inside double
// quotes with `\` escaping the next character.
std::string UserDirsDesktop(const std::string& home) {
    std::string config = XdgFolder("XDG_CONFIG_HOME", "/.config");
    if (config.empty()) return std::string();
    FILE* file = fopen((config + "/user-dirs.dirs").c_str(), "re");
    if (!file) return std::string();
    std::string result;
    char line[4096];
    while (fgets(line, sizeof line, file)) {
        std::string text = line;
        size_t start = text.find_first_not_of(" \t");
        if (start == std::string::npos || text.compare(start, 16, "XDG_DESKTOP_DIR=") != 0) continue;
        size_t open = text.find('"', start + 16);
        if (open == std::string::npos) continue;
        std::string value;
        bool closed = false;
        for (size_t i = open + 1; i < text.size(); ++i) {
            if (text[i] == '\\' && i + 1 < text.size()) {
                value.push_back(text[++i]);
            } else if (text[i] == '"') {
                closed = true;
                break;
            } else {
                value.push_back(text[i]);
            }
        }
        if (!closed) continue;
        if (value.compare(0, 5, "$HOME") == 0 && (value.size() == 5 || value[5] == '/')) {
            value = home + value.substr(5);
        }
        if (!value.empty() && value[0] == '/') {
            TrimTrailingSeparators(value);
            result = value;
        }
    }
    fclose(file);
    return result;
}

String FromNative(const std::string& path) { return path.empty() ? String() : FromNativePath(path); }

} // namespace

String ProgramFile() {
    char buffer[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) return String();
    std::string path(buffer, static_cast<size_t>(length));
    // Once the file is replaced or removed (an upgrade hand-over deletes the
    // downloaded copy while it may still be running), the kernel appends this
    // mark to the link; the program's name is still the path it started from.
    static const std::string _DELETED_MARK = " (deleted)";
    if (path.size() > _DELETED_MARK.size() &&
        path.compare(path.size() - _DELETED_MARK.size(), _DELETED_MARK.size(), _DELETED_MARK) == 0 &&
        access(path.c_str(), F_OK) != 0) {
        path.resize(path.size() - _DELETED_MARK.size());
    }
    return FromNativePath(path);
}

String Profile() { return FromNative(NativeHome()); }

String Desktop() {
    std::string home = NativeHome();
    if (home.empty()) return String();
    std::string desktop = UserDirsDesktop(home);
    return FromNative(desktop.empty() ? home + "/Desktop" : desktop);
}

String StartMenu() {
    std::string data = XdgFolder("XDG_DATA_HOME", "/.local/share");
    return FromNative(data.empty() ? data : data + "/applications");
}

String LocalAppData() { return FromNative(XdgFolder("XDG_DATA_HOME", "/.local/share")); }

String Config() { return FromNative(XdgFolder("XDG_CONFIG_HOME", "/.config")); }

String Temporary() {
    std::string folder;
    if (!AbsoluteVariable("TMPDIR", folder)) folder = "/tmp";
    return FromNativePath(folder);
}

String KavexData() {
    std::string data = XdgFolder("XDG_DATA_HOME", "/.local/share");
    return FromNative(data.empty() ? data : data + "/kavex");
}

} // namespace kavex::KnownFolders
