/*
 * Writes and edits freedesktop desktop-entry files: shortcuts, added actions and per-user
 * autostart entries. Each writer builds the whole file as text in memory and hands it to
 * FileSystem::WriteFile in one call. Exec values pass through two layers of escaping. ExecArgument
 * quotes one argument by the Exec rules, NativeExecLine joins the program and its split arguments,
 * and EscapeValue then applies the key file's string escapes to every value written. AddAction
 * edits an existing file by rebuilding it line by line.
 */
#include "platform/Shortcut.h"

#include <string>
#include <sys/stat.h>
#include <vector>

#include "Common/Array.h"
#include "common/CommandLine.h"
#include "common/StringEncoding.h"
#include "platform/FileSystem.h"
#include "platform/KnownFolders.h"
#include "platform/NativePath.h"

namespace kavex::Shortcut {

namespace {

// Escapes of a string value in the key file: `\`, line ends, tabs, and a
// leading blank that would otherwise be cut.
std::string EscapeValue(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        // Only a blank at the start is escaped, because inner blanks survive reading as they are:
        // " a b" becomes "\sa b".
        case ' ': out += i == 0 ? "\\s" : " "; break;
        default: out.push_back(c);
        }
    }
    return out;
}

// One Exec argument: quoted when it holds a reserved character, and then
// `"`, `` ` ``, `$` and `\` escaped inside; `%` always doubled.
std::string ExecArgument(const std::string& argument, bool alwaysQuote) {
    static const std::string _RESERVED = " \t\n\"'\\><~|&;$*?#()`";
    // An empty argument is quoted as well, so it stays a separate, empty argument rather than
    // vanishing.
    bool quote = alwaysQuote || argument.empty() || argument.find_first_of(_RESERVED) != std::string::npos;
    std::string out = quote ? "\"" : "";
    for (char c : argument) {
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out.push_back('\\');
        out.push_back(c);
        // '%' is doubled whether or not the argument is quoted, so "50% off" becomes "\"50%%
        // off\"". EscapeValue later doubles the backslashes added above: a$b becomes "a\$b" in the
        // Exec value and "a\\$b" in the file.
        if (c == '%') out.push_back('%');
    }
    if (quote) out.push_back('"');
    return out;
}

std::string NativeExecLine(const String& program, const String& arguments) {
    // The program is always quoted. Each argument from SplitCommandLine is converted to the native
    // encoding and quoted only when needed.
    std::string line = ExecArgument(ToNativePath(program), true);
    for (const String& item : SplitCommandLine(arguments.Text())) line += " " + ExecArgument(Utf16ToAnsi(item.View()), false);
    return line;
}

bool WriteText(const String& path, const std::string& text) {
    return FileSystem::WriteFile(text.data(), static_cast<_dword>(text.size()), path);
}

std::string EntryText(const std::string& name, const std::string& exec, const String& workingFolder,
                      const String& description, const String& iconFile) {
    // Keys come in a fixed order, and Comment, Path and Icon are written only when given. Each
    // value goes through EscapeValue, so Exec holds the NativeExecLine result with its backslashes
    // doubled.
    std::string text = "[Desktop Entry]\nType=Application\nVersion=1.4\n";
    text += "Name=" + EscapeValue(name) + "\n";
    if (!description.IsEmpty()) text += "Comment=" + EscapeValue(Utf16ToAnsi(description.View())) + "\n";
    text += "Exec=" + EscapeValue(exec) + "\n";
    if (!workingFolder.IsEmpty()) text += "Path=" + EscapeValue(ToNativePath(workingFolder)) + "\n";
    if (!iconFile.IsEmpty()) text += "Icon=" + EscapeValue(ToNativePath(iconFile)) + "\n";
    text += "Terminal=false\n";
    return text;
}

// A name that stays one file name inside its folder.
bool ValidFileName(const String& name) {
    // The native form is checked; rejecting "", ".", ".." and any '/' or '\' keeps AutoStartPath
    // inside the autostart folder.
    std::string native = Utf16ToAnsi(name.View());
    return !native.empty() && native != "." && native != ".." && native.find('/') == std::string::npos &&
           native.find('\\') == std::string::npos;
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // A final "\n" adds no empty last line: "a\n\nb\n" gives "a", "", "b". A "\r" stays at the end
    // of its line.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

} // namespace

String DesktopFilePath(const String& linkPath) {
    String path = linkPath;
    // The ".lnk" test ignores case: "Game.LNK" becomes "Game.desktop", and "Game" becomes
    // "Game.desktop".
    if (path.EndsWith(u".lnk", true)) path = path.Sub(0, static_cast<int32_t>(path.Length() - 4));
    if (!path.EndsWith(u".desktop")) path += u".desktop";
    return path;
}

String ExecLine(const String& program, const String& arguments) {
    // Returns the line before EscapeValue, converted back from the native encoding.
    return FromNativePath(NativeExecLine(program, arguments));
}

bool Create(const String& linkPath, const String& target, const String& workingFolder, const String& description,
            const String& arguments, const String& iconFile) {
    if (linkPath.IsEmpty() || target.IsEmpty()) return false;
    String path = DesktopFilePath(linkPath);
    std::string native = ToNativePath(path);
    size_t slash = native.rfind('/');
    // The entry's Name is the file name without its folder and without the ".desktop" that
    // DesktopFilePath ensured: "/home/u/Desktop/Game.lnk" gives "Game". A path of just ".desktop"
    // leaves an empty name and fails.
    std::string name = native.substr(slash == std::string::npos ? 0 : slash + 1);
    name.resize(name.size() - 8); // ".desktop"
    if (name.empty()) return false;
    std::string text = EntryText(name, NativeExecLine(target, arguments), workingFolder, description, iconFile);
    // The run bit is set only after the text is written, and a failure at either step returns
    // false.
    return WriteText(path, text) && FileSystem::MakeRunnable(path);
}

bool AddAction(const String& desktopFile, const String& actionId, const String& actionName, const String& program,
               const String& arguments) {
    std::string id = Utf16ToAnsi(actionId.View());
    // Action ids are key-file group names and list items: keep them plain.
    if (id.empty() || id.find_first_of(";[]\n\r=") != std::string::npos) return false;
    ByteBuffer bytes;
    // The whole file is read, rebuilt into out line by line, and written back in one call.
    if (!FileSystem::ReadFile(bytes, desktopFile)) return false;
    std::vector<std::string> lines =
        SplitLines(std::string(reinterpret_cast<const char*>(bytes.Data()), bytes.Size()));

    std::string actionGroup = "[Desktop Action " + id + "]";
    std::string out;
    std::string group;
    bool sawEntry = false;
    bool listed = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        // A header sets the current group before the checks below, so the old action group loses
        // its header along with its lines. Leaving [Desktop Entry] without having written an
        // Actions= line inserts one just before the next header.
        if (!line.empty() && line[0] == '[') {
            if (!group.empty() && group == "[Desktop Entry]" && !listed) {
                out += "Actions=" + id + ";\n";
                listed = true;
            }
            group = line;
            if (group == "[Desktop Entry]") sawEntry = true;
        }
        if (group == actionGroup) continue; // the old form of this action goes
        // A missing closing ';' is added, then the id is appended unless already listed:
        // "Actions=edit" with id "play" becomes "Actions=edit;play;".
        if (group == "[Desktop Entry]" && line.compare(0, 8, "Actions=") == 0) {
            std::string list = line.substr(8);
            if (!list.empty() && list.back() != ';') list.push_back(';');
            bool present = false;
            for (size_t start = 0; start < list.size();) {
                size_t end = list.find(';', start);
                present = present || (end - start == id.size() && list.compare(start, end - start, id) == 0);
                start = end + 1;
            }
            if (!present) list += id + ";";
            out += "Actions=" + list + "\n";
            listed = true;
            continue;
        }
        out += line + "\n";
    }
    if (!sawEntry) return false;
    // Handles a file whose last group is [Desktop Entry] and has no Actions= line.
    if (group == "[Desktop Entry]" && !listed) out += "Actions=" + id + ";\n";
    // The new action group always goes at the end of the file, wherever the old one stood.
    if (out.size() >= 2 && out.compare(out.size() - 2, 2, "\n\n") != 0) out += "\n"; // a blank line between groups
    out += actionGroup + "\n";
    out += "Name=" + EscapeValue(Utf16ToAnsi(actionName.View())) + "\n";
    out += "Exec=" + EscapeValue(NativeExecLine(program, arguments)) + "\n";
    return WriteText(desktopFile, out);
}

String AutoStartPath(const String& name) {
    String config = KnownFolders::Config();
    // Empty when the config folder is unknown or the name is not a single file name; every
    // autostart function below fails on an empty path.
    if (config.IsEmpty() || !ValidFileName(name)) return String();
    return config + u"/autostart/" + name + u".desktop";
}

bool SetAutoStart(const String& name, const String& program, const String& arguments) {
    String path = AutoStartPath(name);
    if (path.IsEmpty() || program.IsEmpty()) return false;
    std::string text = EntryText(Utf16ToAnsi(name.View()), NativeExecLine(program, arguments), String(), String(),
                                 String());
    // Autostart entries carry no Path, Comment or Icon, and this key is appended after Terminal.
    text += "X-GNOME-Autostart-enabled=true\n";
    return WriteText(path, text);
}

bool RemoveAutoStart(const String& name) {
    String path = AutoStartPath(name);
    if (path.IsEmpty()) return false;
    // A missing entry counts as removed, so removing it twice succeeds.
    return !FileSystem::FileExists(path) || FileSystem::DeleteFile(path);
}

bool HasAutoStart(const String& name) {
    String path = AutoStartPath(name);
    return !path.IsEmpty() && FileSystem::FileExists(path);
}

} // namespace kavex::Shortcut
