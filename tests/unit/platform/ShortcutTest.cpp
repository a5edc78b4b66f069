// Desktop entries for shortcuts, the autostart entry and the uninstall action.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "platform/Shortcut.h"
#include "support/TestEnvironment.h"

namespace kavex {
namespace {

namespace fs = std::filesystem;

// Tests how Shortcut turns shortcut requests into desktop entry files. The path and Exec helpers
// are checked first, then Create, AddAction and the autostart calls, which write real files in
// temporary folders. Finally the desktop-file-validate tool runs over each kind of entry. Paths go
// in as String through this helper, and the results are read back with test::FileContents and
// stat. Autostart entries live under XDG_CONFIG_HOME, which the test environment sets.
String ToString(const fs::path& path) { return String::FromUtf8(path.string()); }

TEST(Shortcut, DesktopFileNames) {
    // A ".lnk" ending in either case is replaced by ".desktop", a name with no ending gets
    // ".desktop" added, and one already ending in ".desktop" is left as it is.
    EXPECT_TRUE(Shortcut::DesktopFilePath(u"/d/Kavex Game.lnk") == String(u"/d/Kavex Game.desktop"));
    EXPECT_TRUE(Shortcut::DesktopFilePath(u"/d/Game.LNK") == String(u"/d/Game.desktop"));
    EXPECT_TRUE(Shortcut::DesktopFilePath(u"/d/Game") == String(u"/d/Game.desktop"));
    EXPECT_TRUE(Shortcut::DesktopFilePath(u"/d/Game.desktop") == String(u"/d/Game.desktop"));
}

TEST(Shortcut, ExecQuotingFollowsTheDesktopEntryRules) {
    struct Case {
        const char16_t* program;
        const char16_t* arguments;
        const char16_t* exec;
    } cases[] = {
        {u"/x/l", u"/min", u"\"/x/l\" /min"},
        {u"/x/l", u"", u"\"/x/l\""},
        {u"/my games/k$1", u"\"a b\" 100% it's", u"\"/my games/k\\$1\" \"a b\" 100%% \"it's\""},
        {u"C:\\x\\l.exe", u"back\\slash `cmd`", u"\"C:/x/l.exe\" \"back\\\\slash\" \"\\`cmd\\`\""},
        // Doubled quotes inside quotes are one quote of the argument.
        {u"/p", u"\"say \"\"hi\"\"\"", u"\"/p\" \"say \\\"hi\\\"\""},
    };
    // The program is always quoted, and its backslashes become slashes. As the cases show, an
    // argument is quoted when it holds a blank, an apostrophe, a backslash or a backquote. Inside
    // quotes '$', '`', '"' and '\' each gain a backslash, and '%' is doubled even outside quotes.
    for (const Case& c : cases) {
        EXPECT_TRUE(Shortcut::ExecLine(c.program, c.arguments) == String(c.exec))
            << Shortcut::ExecLine(c.program, c.arguments).ToUtf8();
    }
}

TEST(Shortcut, CreateWritesARunnableEntryAndReplacesIt) {
    fs::path dir = test::MakeTempDir();
    // Name comes from the file name without ".lnk", and the line break in the description becomes
    // the two characters \n. The working folder and icon are written unquoted even though they
    // contain a blank.
    ASSERT_TRUE(Shortcut::Create(ToString(dir / "Kavex Game.lnk"), u"/opt/k g/kavex", u"/opt/k g", u"Play\nnow",
                                 u"-s", u"/opt/k g/icon.png"));
    fs::path file = dir / "Kavex Game.desktop";
    EXPECT_EQ(test::FileContents(file), "[Desktop Entry]\n"
                              "Type=Application\n"
                              "Version=1.4\n"
                              "Name=Kavex Game\n"
                              "Comment=Play\\nnow\n"
                              "Exec=\"/opt/k g/kavex\" -s\n"
                              "Path=/opt/k g\n"
                              "Icon=/opt/k g/icon.png\n"
                              "Terminal=false\n");
    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    // The entry is expected to be executable by its owner.
    EXPECT_TRUE(info.st_mode & S_IXUSR);

    // The same shortcut again replaces the file; empty fields are left out.
    ASSERT_TRUE(Shortcut::Create(ToString(dir / "Kavex Game.lnk"), u"/opt/other", u"", u"", u"", u""));
    EXPECT_EQ(test::FileContents(file), "[Desktop Entry]\nType=Application\nVersion=1.4\nName=Kavex Game\n"
                              "Exec=\"/opt/other\"\nTerminal=false\n");
    // Replacing writes the same .desktop file and leaves no second file, temporary or otherwise,
    // in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 1);
    // An empty program makes Create fail.
    EXPECT_FALSE(Shortcut::Create(ToString(dir / "x.lnk"), u"", u"", u"", u"", u""));
}

TEST(Shortcut, AddActionListsAndWritesTheGroupOnce) {
    fs::path dir = test::MakeTempDir();
    fs::path file = dir / "Game.desktop";
    ASSERT_TRUE(Shortcut::Create(ToString(file), u"/opt/game", u"", u"", u"", u""));
    // Adding the same action twice must not repeat it in the list or in the groups.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(Shortcut::AddAction(ToString(file), u"Uninstall", u"Uninstall", u"/opt/game", u"/uninstall"));
    }
    std::string text = test::FileContents(file);
    // The Actions key follows the last key of the main group, each id in it ends with ';', and the
    // action group comes after a blank line.
    EXPECT_NE(text.find("Terminal=false\nActions=Uninstall;\n\n[Desktop Action Uninstall]\nName=Uninstall\n"
                        "Exec=\"/opt/game\" /uninstall\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("Actions="), text.rfind("Actions="));
    EXPECT_EQ(text.find("[Desktop Action"), text.rfind("[Desktop Action"));
    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_TRUE(info.st_mode & S_IXUSR); // the rewrite keeps the run bit

    // An existing action list is extended.
    std::ofstream(dir / "other.desktop") << "[Desktop Entry]\nType=Application\nActions=Play\n";
    // An existing list written without a closing ';' gets one before the new id is appended.
    ASSERT_TRUE(Shortcut::AddAction(ToString(dir / "other.desktop"), u"Uninstall", u"Remove", u"/g", u""));
    EXPECT_NE(test::FileContents(dir / "other.desktop").find("Actions=Play;Uninstall;\n"), std::string::npos);

    std::ofstream(dir / "bad.desktop") << "no entry here\n";
    // AddAction fails on a file with no [Desktop Entry] group, on a missing file, and on an id
    // containing ']', which would end the group header.
    EXPECT_FALSE(Shortcut::AddAction(ToString(dir / "bad.desktop"), u"Uninstall", u"U", u"/g", u""));
    EXPECT_FALSE(Shortcut::AddAction(ToString(dir / "missing.desktop"), u"Uninstall", u"U", u"/g", u""));
    EXPECT_FALSE(Shortcut::AddAction(ToString(file), u"Un]install", u"U", u"/g", u""));
}

TEST(Shortcut, AutoStartEntry) {
    // The autostart entry is named after the given name and sits in the autostart folder under
    // XDG_CONFIG_HOME.
    fs::path expected = fs::path(getenv("XDG_CONFIG_HOME")) / "autostart" / "Kavex.desktop";
    EXPECT_FALSE(Shortcut::HasAutoStart(u"Kavex"));
    ASSERT_TRUE(Shortcut::SetAutoStart(u"Kavex", u"/x/l", u"/min"));
    EXPECT_TRUE(Shortcut::HasAutoStart(u"Kavex"));
    std::string text = test::FileContents(expected);
    EXPECT_NE(text.find("Exec=\"/x/l\" /min\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Name=Kavex\n"), std::string::npos);
    EXPECT_TRUE(Shortcut::RemoveAutoStart(u"Kavex"));
    EXPECT_FALSE(fs::exists(expected));
    // Removing an entry that is already gone still succeeds.
    EXPECT_TRUE(Shortcut::RemoveAutoStart(u"Kavex"));
    // Names that are empty or that could reach outside the autostart folder are refused.
    for (const char16_t* bad : {u"", u"..", u"../escape", u"a/b"}) {
        EXPECT_FALSE(Shortcut::SetAutoStart(bad, u"/x/l", u"")) << String(bad).ToUtf8();
    }
}

// Every kind of entry the program writes passes the desktop's own validator,
// with the names, folders and arguments a player's machine can hold.
TEST(Shortcut, EntriesPassDesktopFileValidate) {
    // The folder and file names hold CJK, and the program name holds '$', backquotes, a backslash,
    // quotes and '%', all characters the Exec quoting has to handle.
    fs::path dir = test::MakeTempDir() / "游戏 文件夹";
    fs::create_directories(dir);
    const String program = ToString(dir / "k$ `x` \\ \"q\" 100%");
    const String folder = ToString(dir);
    const String icon = ToString(dir / "图标.png");
    const String arguments = u"/uninstall \"a b\" 50%";
    std::vector<fs::path> files;

    // A .lnk name with a two-line comment and arguments, a start-menu entry with an uninstall
    // action, and an autostart entry together cover what Create, AddAction and SetAutoStart write.
    files.push_back(dir / "游戏.desktop");
    ASSERT_TRUE(Shortcut::Create(ToString(dir / "游戏.lnk"), program, folder, u"说明\n第二行", arguments, icon));
    files.push_back(dir / "Start menu.desktop");
    ASSERT_TRUE(Shortcut::Create(ToString(files.back()), program, folder, u"", u"", icon));
    ASSERT_TRUE(Shortcut::AddAction(ToString(files.back()), u"Uninstall", u"卸载 Uninstall", program, u"/uninstall"));
    files.push_back(fs::path(getenv("XDG_CONFIG_HOME")) / "autostart" / "游戏.desktop");
    ASSERT_TRUE(Shortcut::SetAutoStart(u"游戏", program, arguments));

    for (const fs::path& file : files) {
        ASSERT_TRUE(fs::exists(file)) << file;
        // The path is shell-quoted because it holds blanks and CJK, and stderr is merged so any
        // warning lands in the captured output.
        const std::string command = "desktop-file-validate " + test::ShellQuote(file.string()) + " 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string output;
        char buffer[1024];
        size_t count = 0;
        while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, count);
        // The validator must exit with zero and print nothing, so warnings fail the test as well.
        EXPECT_EQ(pclose(pipe), 0) << file << "\n" << output << "\n" << test::FileContents(file);
        EXPECT_EQ(output, "") << test::FileContents(file);
    }
}

} // namespace
} // namespace kavex
