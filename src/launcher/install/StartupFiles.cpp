/*
 * Works out which folder start-up keeps its files in, and reads and writes the small start-up
 * files in and around it. PlanDataFolder only decides. ChooseDataFolder runs it, records a folder
 * beside the program in install.inf, and creates the chosen folder. ReadFirstLine serves both
 * mc.cfg and install.inf. The boss-key pair hands off to the BossKeyConfig reader and writer, and
 * LoadStartupScript tries an injected resource lookup before a file in the program folder.
 */
#include "launcher/install/StartupFiles.h"

#include "common/Compression.h"
#include "common/Path.h"
#include "common/TextReader.h"
#include "launcher/windows/BossKeyConfig.h"
#include "platform/FileSystem.h"

namespace kavex {

namespace {

String Join(const String& folder, const char16_t* name) {
    String path = folder;
    path += u"/";
    path += name;
    return path;
}

} // namespace

String ReadFirstLine(const String& path) {
    ByteBuffer bytes;
    if (!FileSystem::ReadFile(bytes, path) || bytes.Size() == 0) return String();
    TextReader reader(std::move(bytes));
    // No separators, so the reader takes the text exactly as it stands.
    reader.SetSeparators(String());
    String text;
    if (!reader.ReadRest(text)) return String();
    std::u16string_view view = text.View();
    // The text is cut at the first CR or LF, so "mclog\r\nx" yields "mclog"; a file with no line
    // end is returned whole.
    size_t end = view.find_first_of(u"\r\n");
    if (end == std::u16string_view::npos) return text;
    return String(view.substr(0, end));
}

McConfig ReadMcConfig(const String& path) {
    McConfig config;
    std::u16string_view line;
    String first = ReadFirstLine(path);
    line = first.View();
    // Both switches are plain case-sensitive substring tests on the first line: "mclog
    // noautoupgrade" turns logging on and upgrades off, while an empty or missing file keeps
    // logging off and upgrades on.
    config.mLogToFile = line.find(u"mclog") != std::u16string_view::npos;
    config.mAutoUpgrade = line.find(u"noautoupgrade") == std::u16string_view::npos;
    return config;
}

DataFolderChoice PlanDataFolder(bool useCurrentPath, const String& startFolder, const String& kavexFolder,
                                const String& appName) {
    DataFolderChoice choice;
    const String besideProgram = Join(startFolder, u"data");
    if (useCurrentPath) {
        choice.mDataFolder = besideProgram;
        choice.mInstallFolder = besideProgram;
        return choice;
    }
    const String defaultFolder = Join(kavexFolder, appName.Text());
    choice.mDataFolder = defaultFolder;
    const String infPath = Join(defaultFolder, _INSTALL_INF_NAME);
    if (FileSystem::FileExists(infPath)) {
        String named = ReadFirstLine(infPath);
        // If install.inf names a folder that no longer exists, the default install folder stays
        // chosen; the folder beside the program is considered only when install.inf is absent.
        if (!named.IsEmpty() && FileSystem::FolderExists(named)) choice.mDataFolder = named;
    } else if (FileSystem::FolderExists(besideProgram)) {
        choice.mDataFolder = besideProgram;
        choice.mRecordInInstallInf = true;
    }
    choice.mInstallFolder = choice.mDataFolder;
    return choice;
}

DataFolderChoice ChooseDataFolder(bool useCurrentPath, const String& startFolder, const String& kavexFolder,
                                  const String& appName) {
    DataFolderChoice choice = PlanDataFolder(useCurrentPath, startFolder, kavexFolder, appName);
    // Only a leading dot hides a folder here, and the scripts and the loader
    // find the folder beside the program by its name "data", so it stays
    // visible.
    if (choice.mRecordInInstallInf) {
        // UTF-16LE units only: no mark, no terminator, no line end.
        std::u16string_view units = choice.mDataFolder.View();
        std::string bytes;
        bytes.reserve(units.size() * 2);
        // The low byte goes first, so the unit for "/" (0x002F) is written as 2F 00.
        for (char16_t unit : units) {
            bytes.push_back(char(unit & 0xFF));
            bytes.push_back(char(unit >> 8));
        }
        FileSystem::WriteFile(bytes.data(), _dword(bytes.size()), Join(Join(kavexFolder, appName.Text()), _INSTALL_INF_NAME));
    }
    FileSystem::CreateFolderPath(choice.mDataFolder);
    return choice;
}

// mcconfig.ini is the boss key's own file: one reader and one writer serve
// start-up and the settings window.
bool ReadBossKeyConfig(const String& folder, int32_t& bossKey, bool& enabled) {
    BossKeyConfig config;
    if (!readBossKeyConfig(Join(folder, _MCCONFIG_INI_NAME), &config)) return false;
    bossKey = config.hotkey;
    enabled = config.enabled;
    return true;
}

bool WriteBossKeyConfig(const String& folder, int32_t bossKey, bool enabled) {
    return writeBossKeyConfig(Join(folder, _MCCONFIG_INI_NAME), BossKeyConfig{bossKey, enabled});
}

bool LoadStartupScript(const String& name, const String& programFolder, bool unwrap, ResourceLookup lookup,
                       ByteBuffer& bytes) {
    ByteBuffer found;
    bool have = lookup != nullptr && lookup(name, found);
    // The program folder is tried only when the lookup is absent or lacks the name. On any failure
    // `bytes` keeps its old contents, because it is replaced only at the end.
    if (!have && !programFolder.IsEmpty()) have = FileSystem::ReadFile(found, Join(programFolder, name.Text()));
    if (!have) return false;
    if (unwrap && !DecompressBuffer(found)) return false;
    bytes = std::move(found);
    return true;
}

} // namespace kavex
