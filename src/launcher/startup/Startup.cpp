#include "launcher/startup/Startup.h"

#include <future>
#include <vector>

#include "common/Log.h"
#include "launcher/api/KavexLauncher.h"
#include "launcher/install/PluginSetup.h"
#include "launcher/install/RunningCopy.h"
#include "launcher/install/SystemCopy.h"
#include "launcher/runloop/MainWindowSetup.h"
#include "launcher/services/TencentBridge.h"
#include "launcher/startup/StartupHooks.h"
#include "launcher/startup/StartupSteps.h"
#include "launcher/state/LauncherState.h"
#include "launcher/web/WebEngineHost.h"
#include "launcher/windows/FrameButtonAction.h"
#include "launcher/windows/FrameControls.h"
#include "launcher/windows/FrameIds.h"
#include "launcher/windows/FrameWindow.h"
#include "launcher/windows/MainWindow.h"
#include "platform/Debugger.h"
#include "platform/Environment.h"
#include "platform/FileSystem.h"
#include "platform/KnownFolders.h"
#include "platform/Process.h"
#include "platform/Resources.h"
#include "platform/Signature.h"
#include "script/LuaScriptManager.h"
#include "script/ScriptPrint.h"
#include "ui/Canvas.h"
#include "ui/Window.h"

namespace kavex {

namespace {

// The command line keeps at most this many units, terminator included.
constexpr _dword _MAX_CMD_UNITS = 1024;

constexpr int32_t _LAUNCHER_WIDTH = 800;
constexpr int32_t _LAUNCHER_HEIGHT = 600;

// The exit code of a program whose file failed its self-check, so that
// whoever started it (a shortcut, the upgrade relay, a script) can tell.
constexpr int _EXIT_DAMAGED_PROGRAM = 1;

// Said when the program file fails its self-check.
constexpr const char16_t* _DAMAGED_PROGRAM_TEXT = u"微端程序文件已损坏，请重新下载安装。";

bool LoadProgramResource(const String& name, ByteBuffer& bytes) { return LoadResource(name, bytes); }

String FolderOf(const String& path) {
    std::u16string_view view = path.View();
    size_t slash = view.find_last_of(u'/');
    if (slash == std::u16string_view::npos) return String();
    if (slash == 0) return String(u"/");
    return String(view.substr(0, slash));
}

String FileNameOf(const String& path) {
    std::u16string_view view = path.View();
    size_t slash = view.find_last_of(u'/');
    return slash == std::u16string_view::npos ? path : String(view.substr(slash + 1));
}

// User buttons call their script; the other buttons keep the frame's own actions.
void LauncherButtonClick(int32_t kind, ScriptObject* scriptButton, FrameWindow* frame) {
    if (kind == FrameButton::_KIND_USER) {
        if (auto* button = dynamic_cast<KavexLauncherButton*>(scriptButton)) button->Click();
        return;
    }
    frameButtonAction(kind, scriptButton, frame);
}

void SetRunState(int32_t runState) { GetLauncherState().mRunState = runState; }

void InstallHooks() {
    setFrameMessageHook(&LauncherFrameMessageHook);
    setFrameButtonClickHandler(&LauncherButtonClick);
    FrameActionHooks actions;
    actions.setRunState = &SetRunState;
    setFrameActionHooks(actions);
    installStartupHooks(GetLauncherState());
}

void RunScript(IScriptManager& scripts, const char16_t* name, bool unwrap, ResourceLookup lookup) {
    ByteBuffer bytes;
    if (LoadStartupScript(String(name), GetLauncherState().mStartFolder, unwrap, lookup, bytes)) {
        scripts.RunBuffer(bytes, IScriptManager::_RESULT_DISCARD);
    }
}

void DeleteScriptManager() {
    delete GetScriptManager();
}

void DestroyLauncherWindow(LauncherState& state) {
    if (FrameWindow* launcher = state.FrameWindows().Get(_LAUNCHER_FRAME)) destroyFrameWindow(launcher);
}

// Self-check failed or a script called `abort`.
int ShortShutdown(LauncherState& state) {
    releaseTencentClient();
    DestroyLauncherWindow(state);
    // The scripts may have made other frame windows and their buttons too.
    destroyAllFrameWindows();
    // The login page may already exist; pages go before their engine.
    stopWebEngine();
    DeleteScriptManager();
    CloseLogFiles();
    return 0;
}

int FullShutdown(LauncherState& state) {
    MainWindow& main = state.mMainWindow;
    if (main.mHwnd != nullptr) {
        ui::RemoveTrayIcon(main.mHwnd, 0);
        ui::UnregisterHotKey(main.mHwnd, 0);
        destroyMainWindow(main);
    }
    StartupSteps().closeWebPages(state);
    if (state.mRunState == _RUN_LEAVE_AFTER_STAGE) StartupSteps().offerPluginSetup(state);
    DestroyLauncherWindow(state);
    StartupSteps().closeFloatingPages(state);
    destroyAllFrameWindows();
    stopWebEngine();
    // The QQ client object goes back to its library before the library goes.
    releaseTencentClient();
    DeleteScriptManager();
    CloseLogFiles();
    return 0;
}

void ShowCopyingWindow(LauncherState& state) {
    FrameWindow* copying = state.FrameWindows().Get(_COPYING_FRAME);
    if (copying == nullptr) return;
    if (copying->mHwnd != nullptr) {
        ui::ShowWindow(copying->mHwnd, ui::SW_SHOW);
        ui::UpdateWindow(copying->mHwnd);
    }
    if (state.mCopyMode == _COPY_TO) {
        setProgress(_COPYING_FRAME, 0.95f);
    } else if (state.mCopyMode == _COPY_DELETE) {
        setProgress(_COPYING_FRAME, 0.99f);
    }
}

void FinishCopyingWindow(LauncherState& state) {
    FrameWindow* copying = state.FrameWindows().Get(_COPYING_FRAME);
    if (copying == nullptr) return;
    setProgress(_COPYING_FRAME, 1.0f);
    // Lets the player see the full bar before the window goes.
    ui::WaitMessage(50);
    destroyFrameWindow(copying);
}

} // namespace

bool CheckProgramFile(const String& path) {
    if (path.IsEmpty() || !FileSystem::FileExists(path)) {
        Failure(u"[MC] Program file %ls refused: it cannot be read", path.Text());
        return false;
    }
    if (!HasSignature(path)) return true;
    const SignatureCheck check = CheckSignedFile(path, TrustAnchors::Builtin(), nullptr);
    if (check.Accepted()) return true;
    Failure(u"[MC] Program file %ls refused: %ls (signer \"%ls\")", path.Text(), SignatureStatusText(check.mStatus),
            check.mSigner.Text());
    return false;
}

int RunLauncher(const std::string& commandLine, const StartupOptions& options) {
    LauncherState& state = GetLauncherState();
    ResourceLookup lookup = options.mResources != nullptr ? options.mResources : &LoadProgramResource;

    // 8: what child processes and the loader inherit, set before any thread
    // of start-up runs: changing the environment while another thread reads
    // it (the web engine's libraries do as they load) can crash the reader.
    Environment::SetNumber(u"[MICRO-CLIENT]", 1);
    Environment::SetNumber(u"[KAVEX-3D]", 0);

    // 1, 2: the command line, the program file and its folder.
    String cmd = String::FromUtf8(commandLine);
    if (cmd.Length() >= _MAX_CMD_UNITS) cmd = String(cmd.View().substr(0, _MAX_CMD_UNITS - 1));
    state.mCmd = cmd;
    state.mExePath = options.mProgramFile.IsEmpty() ? KnownFolders::ProgramFile() : options.mProgramFile;
    state.mExeName = FileNameOf(state.mExePath);
    state.mStartFolder = FolderOf(state.mExePath);
    // The self-check of step 17 needs nothing but the program file, and
    // reading and verifying it takes a while: it runs meanwhile on a thread
    // of its own, and its answer is taken before the scripts run. Nothing of
    // it shows before then, so nothing the player sees changes order.
    std::future<bool> programFileChecked;
    if (options.mCheckProgramFile) {
        programFileChecked = std::async(std::launch::async, &CheckProgramFile, state.mExePath);
    }

    // The skin's pictures decode on a thread of their own while the scripts
    // run, and the text machinery reads the font configuration on one of
    // its own; both start before the engine's libraries begin to load, which
    // holds up every thread's start while a library loads.
    ui::Image::StartDecoder();
    ui::PrepareText();

    // The web engine's libraries load meanwhile on a thread of their own;
    // the pages' views, made once the first window shows, wait for what is
    // left of it.
    prepareWebEngine();

    // 3: mc.cfg and the log files.
    String kavexFolder = KnownFolders::KavexData();
    McConfig config = ReadMcConfig(kavexFolder + String(u"/") + String(_MC_CFG_NAME));
    state.mMcLog = config.mLogToFile;
    state.mAutoUpgrade = config.mAutoUpgrade;
    if (state.mMcLog && !Debugger::IsPresent()) {
        String tag = String::FromUtf8("mc" + std::to_string(Process::CurrentId()));
        OpenLogFiles(kavexFolder, tag, String());
    }

    // 4 to 7: the script host and what scripts see of the launcher.
    IScriptManager* scripts = GetScriptManager();
    if (scripts == nullptr) {
        scripts = new LuaScriptManager();
        Trace(u"[KL] Lua ScriptManager Created");
    }
    RegisterLauncherClasses(*scripts);
    CreateLauncherGlobal(*scripts);
    RegisterPrintFunctions(*scripts);

    // 9, 10: the launcher window, hidden, and the hooks.
    setCurrentMainWindow(&state.mMainWindow);
    createFrameWindow(0, state.WebSettings().mTitle, 0, 0, _LAUNCHER_WIDTH, _LAUNCHER_HEIGHT, FrameWindow::_TYPE_LAYERED);
    InstallHooks();
    // The scripts add their pages at once. Their views are made once the
    // first window is on the screen (the stage loop's first turn): the
    // engine's libraries load meanwhile, and nothing the player sees waits
    // for the engine's own start.
    if (startWebEngine()) {
        deferWebViews();
    } else {
        Trace(u"[MC] The web engine did not start");
    }

    // 17, the self-check, comes before the scripts: a program file that
    // fails it must not install itself, write a shortcut or an entry that
    // starts it, or change anything else. No script has named the program
    // yet, so the box carries the file's name.
    if (programFileChecked.valid() && !programFileChecked.get()) {
        FrameWindow* launcher = state.FrameWindows().Get(_LAUNCHER_FRAME);
        ui::MessageBox(launcher != nullptr ? launcher->mHwnd : nullptr, _DAMAGED_PROGRAM_TEXT, state.mExeName.Text(),
                       ui::MB_OK | ui::MB_ICONERROR);
        ShortShutdown(state);
        return _EXIT_DAMAGED_PROGRAM;
    }

    // 11, 12: the scripts.
    RunScript(*scripts, u"config.lua", false, lookup);
    RunScript(*scripts, u"launcher.lua", true, lookup);

    // 13: the copying window comes up at once.
    ShowCopyingWindow(state);

    // 14, 15: the data folder becomes the current directory.
    Trace(u"[MC] File path: %ls", state.mExePath.Text());
    DataFolderChoice folders = ChooseDataFolder(state.mUseCurrentPath, state.mStartFolder, kavexFolder,
                                                state.mAppName);
    // One install folder for the whole run, whether or not it could be entered.
    state.mInstallFolder = folders.mInstallFolder;
    if (!FileSystem::ChangeFolder(folders.mDataFolder).IsEmpty()) state.mDataFolder = folders.mDataFolder;
    Trace(u"[MC] Current working folder: %ls", FileSystem::CurrentDirectory().Text());
    // A system-wide program starts the player's own copy, which can upgrade itself.
    if (handOverToInstalledCopy(state)) return ShortShutdown(state);
    // One running copy per data folder: a second start by the player brings
    // the running copy to the front and leaves before it writes anything.
    struct RunningCopyRelease {
        ~RunningCopyRelease() { releaseRunningCopy(); }
    } runningCopyRelease;
    if (!claimRunningCopy(state)) return ShortShutdown(state);

    // 16: installation entries, before the abort check on purpose.
    StartupSteps().writeInstallationEntries(state);

    // 17: `abort` (the self-check ran before the scripts).
    if (state.mAbort) {
        // Started to register the browser plug-in (the plug-in prompt's
        // answer without an installer): the registration is the whole job.
        if (state.mCmd.IndexOf(_REGISTER_SERVER_ARGUMENT, true) >= 0) registerPluginForms(state.mExePath);
        return ShortShutdown(state);
    }

    // 18, 19.
    StartupSteps().deleteStaleDataFiles(state);
    switch (state.mCopyMode) {
    case _COPY_NONE:
        StartupSteps().checkSelfUpgrade(state);
        break;
    case _COPY_TO:
        StartupSteps().copyOverOldCopy(state);
        break;
    case _COPY_DELETE:
        StartupSteps().deleteOldCopy(state);
        break;
    default:
        break;
    }

    // 20.
    if (state.mRunState == _RUN_RUNNING) {
        StartupSteps().sendChannelReport(state);
        if (state.FrameWindows().Get(_COPYING_FRAME) != nullptr) StartupSteps().runCopyThread(state);
        ReadBossKeyConfig(String(u"."), state.mBossKey, state.mBossKeyEnabled);
        if (state.mMode == _MODE_LAUNCHER_FIRST) {
            if (FrameWindow* launcher = state.FrameWindows().Get(_LAUNCHER_FRAME); launcher != nullptr && launcher->mHwnd) {
                setProgramIcon(launcher->mHwnd);
                ui::SetWindowText(launcher->mHwnd, state.WebSettings().mTitle.Text());
            }
            StartupSteps().startLoginPage(state);
            if (!state.mHallAddress.IsEmpty()) StartupSteps().startHallDownload(state);
        }
    }

    // 21.
    FinishCopyingWindow(state);

    // 22, 23.
    if (state.mRunState == _RUN_RUNNING) StartupSteps().runStageLoop(state);
    return FullShutdown(state);
}

} // namespace kavex
