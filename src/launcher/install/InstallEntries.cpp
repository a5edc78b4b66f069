/*
 * Carries out start-up's installation step and the uninstall. writeInstallationEntries compares
 * the running file with the installed copy's path: a different file refreshes that copy, or does
 * the uninstall itself when one was asked for, while the installed copy asked to uninstall only
 * starts a temporary copy of itself. Otherwise the requested entries are written through
 * WriteEntries. Every entry is named after the web settings' title, which is also how
 * uninstallProgram finds each one to remove it.
 */
#include "launcher/install/InstallEntries.h"

#include "BuildSettings.h"
#include "common/CommandLine.h"
#include "common/Log.h"
#include "launcher/install/Housekeeping.h"
#include "launcher/install/InstallPaths.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/KnownFolders.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "platform/Shortcut.h"

namespace kavex {

namespace {

// The time budget of the retry loop in deleteDataFolder.
constexpr _dword _FOLDER_DELETE_LIMIT_MS = 10000;
constexpr const char16_t* _UNINSTALL_ACTION_ID = u"Uninstall";
constexpr const char16_t* _UNINSTALL_ACTION_NAME = u"Uninstall";
// Every installation shows this same version in the program list, whatever the build.
constexpr const char16_t* _DISPLAY_VERSION = u"1.0";

// The uninstall entry "Uninstall\<title>" with the values the system's
// program list shows. False when the keys cannot be opened.
bool WriteUninstallEntry(const LauncherState& state, const String& installed, const InstallPublisher& publisher) {
    RegistryKey key(RegistryRoot::CurrentUser);
    // The entry's key is named after the title, so two programs with one title share one entry;
    // uninstallProgram deletes this same subkey.
    if (!key.CreateSubKey(String(_UNINSTALL_KEY) + u"\\" + state.WebSettings().mTitle)) return false;
    // The quotes keep a path with spaces one item of the uninstall command and of the icon value.
    const String quoted = String(u"\"") + installed + u"\"";
    bool ok = key.WriteString(u"DisplayName", state.WebSettings().mTitle);
    // Each write runs even after an earlier one failed, because the call comes before `&& ok`; the
    // result is false if any value failed.
    ok = key.WriteString(u"UninstallString", quoted + u" " + _UNINSTALL_ARGUMENT) && ok;
    ok = key.WriteString(u"Publisher", publisher.mName) && ok;
    ok = key.WriteString(u"Contact", publisher.mName) && ok;
    ok = key.WriteString(u"URLInfoAbout", publisher.mInformationAddress) && ok;
    ok = key.WriteString(u"HelpLink", publisher.mInformationAddress) && ok;
    ok = key.WriteString(u"DisplayVersion", _DISPLAY_VERSION) && ok;
    ok = key.WriteString(u"InstallLocation", folderPart(installed)) && ok;
    ok = key.WriteString(u"DisplayIcon", quoted) && ok;
    // These two values leave the program list offering removal only.
    ok = key.WriteDword(u"NoModify", 1) && ok;
    ok = key.WriteDword(u"NoRepair", 1) && ok;
    return ok;
}

// The start-menu entry for the installed copy, with the uninstall run as
// its "Uninstall" action.
void WriteStartMenuEntry(const LauncherState& state, const String& installed) {
    const String file = shortcutFile(KnownFolders::StartMenu(), state.WebSettings().mTitle);
    // The shortcut shows the picture when it was written or already there, and otherwise takes its
    // icon from the program file.
    const String icon = writeProgramIcon(installed) ? programIconPath(installed) : installed;
    // A shortcut that could not be made gets no action.
    if (!Shortcut::Create(file, installed, folderPart(installed), String(), String(), icon)) return;
    Shortcut::AddAction(file, _UNINSTALL_ACTION_ID, _UNINSTALL_ACTION_NAME, installed, _UNINSTALL_ARGUMENT);
}

void WriteEntries(LauncherState& state, const String& installed, const InstallPublisher& publisher) {
    // Without a title no entry could be named, so nothing is written.
    if (state.WebSettings().mTitle.IsEmpty()) return;
    if (state.mAppAutoStart) Shortcut::SetAutoStart(state.WebSettings().mTitle, installed, String());
    // An install request makes both the uninstall entry and the start-menu entry; their failures
    // are ignored.
    if (state.mInstallRequested) {
        WriteUninstallEntry(state, installed, publisher);
        WriteStartMenuEntry(state, installed);
    }
    if (state.mShortcutRequested) {
        // The desktop shortcut's picture is written first; its result is not checked.
        writeProgramIcon(installed);
        createDesktopShortcut(state, state.WebSettings().mTitle, installed);
    }
}

// The installed copy cannot delete its own folder while it runs from it, so
// it hands the uninstall to a temporary copy of itself.
void StartUninstallCopy(LauncherState& state, const String& programFile) {
    // The copy goes into the temporary folder, which deleteDataFolder leaves alone, so it can run
    // while the data folder is removed.
    const String copy = FileSystem::TempFileName(KnownFolders::Temporary(), u"kavex-");
    if (copy.IsEmpty()) return;
    // A copy that failed part-way is deleted, so no broken program is left behind.
    if (!FileSystem::CopyFile(programFile, copy)) {
        FileSystem::DeleteFile(copy);
        return;
    }
    const String command = CommandLine().Add(copy).Add(_UNINSTALL_ARGUMENT).Text();
    Trace(u"[MC] Start process: %ls", command.Text());
    // Only a copy that started ends this run; otherwise its file is deleted and this run goes on.
    if (Process::Start(command, String())) {
        state.mRunState = _RUN_LEAVE_NOW;
    } else {
        FileSystem::DeleteFile(copy);
    }
}

} // namespace

InstallPublisher InstallPublisher::FromBuildSettings() {
    return InstallPublisher{String(KAVEX_PUBLISHER_NAME), String(KAVEX_INFORMATION_ADDRESS)};
}

bool refreshInstalledCopy(const String& programFile, const String& installedCopy) {
    // An existing copy with equal bytes is not written again.
    if (FileSystem::FileExists(installedCopy) && FileSystem::SameContents(programFile, installedCopy)) return true;
    // The copy is replaced as a whole, so a copy that is running at this
    // moment keeps running from its old file.
    return FileSystem::CopyFile(programFile, installedCopy);
}

String uninstallableDataFolder(const String& entered, const String& dataRoot, const String& startFolder) {
    // A symbolic link is refused before resolving, since the resolved path would be its target's.
    if (entered.IsEmpty() || FileSystem::IsSymbolicLink(entered)) return String();
    const String folder = FileSystem::ResolvedPath(entered);
    if (folder.IsEmpty()) return String();
    const String root = FileSystem::ResolvedPath(dataRoot);
    // The root is compared with a trailing separator and at least one character must follow it, so
    // root "/r" accepts "/r/a" but neither "/r" nor "/rx".
    if (!root.IsEmpty() && folder.Length() > root.Length() + 1 && folder.StartsWith(joinPath(root, String()).Text())) {
        return folder;
    }
    // The folder beside the program counts only when it resolves exactly to "<start folder>/data".
    if (!startFolder.IsEmpty() && folder == FileSystem::ResolvedPath(joinPath(startFolder, u"data"))) return folder;
    return String();
}

bool deleteDataFolder(const LauncherState& state) {
    const String folder = uninstallableDataFolder(state.mDataFolder, KnownFolders::KavexData(), state.mStartFolder);
    // The temporary folder is left alone whatever happens below, and a
    // folder being deleted must not stay the current directory.
    FileSystem::ChangeFolder(KnownFolders::Temporary());
    if (folder.IsEmpty()) {
        Failure(u"[MC] Not deleting the data folder \"%ls\": it is not a folder of this program's own",
                state.mDataFolder.Text());
        return false;
    }
    Trace(u"[MC] Deleting folder: %ls", folder.Text());
    const _dword start = Clock::Tick();
    // The loop stops once the tree is removed or gone, or when the budget runs out; between
    // attempts dispatchOneMessage keeps the windows answering.
    while (FileSystem::FolderExists(folder)) {
        if (FileSystem::RemoveFolderTree(folder) || !FileSystem::FolderExists(folder)) break;
        if (Clock::Tick() - start >= _FOLDER_DELETE_LIMIT_MS) break;
        dispatchOneMessage();
    }
    return !FileSystem::FolderExists(folder);
}

void uninstallProgram(LauncherState& state) {
    // The entries are removed even when the data folder could not be deleted.
    deleteDataFolder(state);
    if (!state.WebSettings().mTitle.IsEmpty()) {
        RegistryKey key(RegistryRoot::CurrentUser);
        // Only the title's subkey is deleted, and only when the uninstall key opens.
        if (key.OpenSubKey(_UNINSTALL_KEY)) key.DeleteSubKey(state.WebSettings().mTitle);
        FileSystem::DeleteFile(shortcutFile(KnownFolders::StartMenu(), state.WebSettings().mTitle));
        FileSystem::DeleteFile(shortcutFile(KnownFolders::Desktop(), state.WebSettings().mTitle));
        // An autostart entry would start a program that is gone at every log-in.
        Shortcut::RemoveAutoStart(state.WebSettings().mTitle);
    }
    state.mRunState = _RUN_LEAVE_NOW;
}

void writeInstallationEntries(LauncherState& state, const InstallPublisher& publisher) {
    // An empty executable path falls back to the running program's own file.
    const String programFile = state.mExePath.IsEmpty() ? KnownFolders::ProgramFile() : state.mExePath;
    const String installed = installedCopyPath(state);
    if (programFile != installed) {
        if (state.mUninstallRequested) {
            uninstallProgram(state);
            return;
        }
        // Without a file name there is no copy to refresh, but the entries below are still
        // written.
        if (!state.mFileName.IsEmpty()) refreshInstalledCopy(programFile, installed);
    } else if (state.mUninstallRequested) {
        // No entries are written here; the temporary copy does the uninstall.
        StartUninstallCopy(state, programFile);
        return;
    }
    WriteEntries(state, installed, publisher);
}

} // namespace kavex
