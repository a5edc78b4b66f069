// The game loader hosting: finds or downloads the loader module, checks that
// it is genuine, loads it, gives it the game parameters, drives it from the
// game stage's idle turn, paints the loading screen until its first frame,
// fetches the loader blacklist and unloads it at the end of the stage.
//
// The module's C interface is include/kavex/loader.h. Everything here runs
// on the user-interface thread; downloads run on their own workers and are
// observed through their progress values.
//
// A typical stage:
//
//   LoaderState& loader = GetLoaderState();
//   loader.Select(address, digest);           // or "local:\\" + path
//   loader.ChooseFolder(appName, sizeMb, useCurrentPath);
//   loader.AddParameter(u"param1=...");
//   loader.Start(renderWindow);                // loads at once when ready
//   ... every idle turn: loader.Tick();        // download, load, drive
//   ... window messages: loader.ForwardMessage(message, wParam, lParam);
//   loader.CleanUp();                          // end of the stage
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "common/Digest.h"
#include "common/Memory.h"
#include "common/String.h"
#include "kavex/loader.h"
#include "launcher/loader/LoaderVerify.h"
#include "platform/Module.h"
#include "transfer/WebClient.h"
#include "transfer/WorkerThread.h"
#include "ui/LoadingScreen.h"
#include "ui/WinTypes.h"

namespace kavex {

// The loader's file name in the loader folder.
inline constexpr const char16_t* _LOADER_FILE_NAME = u"kavex3d.lod";
// The protocol version sent with every loader download ("?pv=").
inline constexpr const char16_t* _LOADER_PROTOCOL_VERSION = u"10005";
// A download that has not started to arrive after this long moves on to the
// next host.
inline constexpr _dword _LOADER_HOST_TIMEOUT = 5000;
// A loader that arrived with another digest is asked for again after a
// pause that doubles from the first to the last value: a player's client
// never hammers the operator's servers.
inline constexpr _dword _LOADER_FIRST_PAUSE = 1000;
inline constexpr _dword _LOADER_LAST_PAUSE = 60000;
// The loading screen's repaint timer on the render window.
inline constexpr uintptr_t _LOADING_TIMER_ID = 1;
inline constexpr uint32_t _LOADING_TIMER_MS = 100;
// Messages the hosting sends to the loader itself.
inline constexpr ui::UINT _LOADER_MSG_ACTIVATE = 6;

// The loader's exports, resolved after loading.
struct LoaderExports {
    KavexCreateFunction mCreate = nullptr;
    KavexDeleteFunction mDelete = nullptr;
    KavexSetupFunction mSetup = nullptr;
    KavexUpdateFunction mUpdate = nullptr;
    KavexRenderFunction mRender = nullptr;
    KavexMessageFunction mMessage = nullptr;
    KavexProgressFunction mProgress = nullptr;
};

class LoaderState {
public:
    LoaderState();
    ~LoaderState();
    LoaderState(const LoaderState&) = delete;
    LoaderState& operator=(const LoaderState&) = delete;

    // The loader address ("local:\\" or "local://" and a path, or a download
    // address; tabs trimmed at both ends) and the digest text it must have.
    void Select(const String& address, const String& expectedDigest);
    // The loader file at `path` on this machine, with no digest to match.
    void SelectLocal(const String& path);
    // The loader folder: the current directory when the name is empty or
    // `useCurrentPath` is set, otherwise the application's folder under the
    // program's data folder as install.inf names it, or as free space allows
    // (written back into install.inf). The folder becomes the current
    // directory and the loader file lies in it.
    void ChooseFolder(const String& appName, int32_t sizeMegabytes, bool useCurrentPath);
    // A game parameter; "tickurl" also sets the tick address and "cdnip"
    // replaces the alternative hosts ("|"-separated).
    void AddParameter(const String& name, const String& value);
    // The same from "name=value" (split at the first "="; no "=": a name
    // with an empty value).
    void AddParameter(const String& nameAndValue);

    // Starts the loader work on the render window. Returns true when the
    // loader file was ready (local, or cached with the expected digest); it
    // has then been loaded already, successfully or not.
    bool Start(ui::HWND renderWindow);
    // The idle work: while no module is loaded, watch the download and load
    // the file once it has arrived with the right digest; then drive.
    void Tick();
    // Only the download part of Tick (nothing once a module is loaded).
    void TickDownload();
    // Only the drive part of Tick: focus, update, render, the blacklist
    // answer and the loading screen.
    void Drive();
    // Checks and loads the loader file; false when it was not loaded (the
    // status text tells why where the player should know).
    bool Load();
    // Gives a window message to the loader while it renders and is not
    // blacklisted; its answer, or 0.
    intptr_t ForwardMessage(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam);
    // The messages a loader receives (include/kavex/loader.h lists them).
    static bool IsLoaderMessage(ui::UINT message);
    // Deletes the loader module and unloads it.
    void Unload();
    // The end of the stage: unloads, stops the downloads, releases the
    // loading screen, removes a loader file written under a temporary name
    // and resets every field.
    void CleanUp();

    // Who may be loaded; the build settings unless a test says otherwise.
    LoaderTrust mTrust;
    // Sends the start report (installed by the statistics code); called from
    // Start with the report client ready.
    std::function<void(LoaderState&)> mStartReport;

    bool IsLoaded() const { return mModule.IsLoaded(); }
    bool IsRendering() const { return mRendering; }
    bool IsBlacklisted() const { return mBlacklisted; }
    bool HasTemporaryName() const { return mTemporaryName; }
    float Progress() const { return mProgress.load(); }
    const String& StatusText() const { return mStatusText; }
    const String& LoaderFile() const { return mLoaderFile; }
    const String& Address() const { return mAddress; }
    const String& ExpectedDigest() const { return mExpectedDigest; }
    const String& ApplicationId() const { return mApplicationId; }
    const String& TickAddress() const { return mTickAddress; }
    const std::vector<String>& AlternativeHosts() const { return mAlternativeHosts; }
    int32_t HostIndex() const { return mHostIndex; }
    const std::vector<String>& ParameterNames() const { return mParameterNames; }
    const std::vector<String>& ParameterValues() const { return mParameterValues; }
    int32_t FocusState() const { return mFocusState; }
    ui::HWND RenderWindow() const { return mRenderWindow; }
    WebClient* ReportClient() const { return mReportClient.get(); }
    const LoaderExports& Exports() const { return mExports; }
    void* ModuleHandle() const { return mModule.Handle(); }
    // The address the current download attempt requests.
    const String& RequestAddress() const { return mRequestAddress; }
    // Download rounds that ended without a usable loader, and the pause
    // before the next one (0 before the first).
    int32_t FailedRounds() const { return mRounds; }
    _dword RoundPause() const { return mRoundPause; }

    // The host named in a loader address: the first non-empty piece between
    // newlines, "/" and "?" that does not start with "http".
    static String HostOfAddress(const String& address);
    // The environment variable that marks a loaded module ("[KavexLoader-%lx]").
    static String ModuleMarkerName(void* handle);

private:
    void StartDownload();
    void NextHost();
    void PauseRound();
    void DropDownload();
    void SendTickReport(int32_t stage);
    bool InstallDownload();
    void StartBlacklistRequest();
    void CheckBlacklistAnswer();
    void UpdateFocus();
    // Tells the loader the render window's device scale when it is new to
    // it (KAVEX_MSG_DEVICESCALE) and notes whether it takes logical pixels.
    void TellDeviceScale();
    // A message's sizes and positions in the render window's device pixels,
    // for a loader that does not take logical ones.
    ui::LPARAM InLoaderPixels(ui::UINT message, ui::LPARAM lParam) const;
    void PaintLoadingScreen(_dword delta);
    void Reset();
    KavexWindow LoaderWindow() const;

    ui::HWND mRenderWindow = nullptr;
    ui::HWND mTopWindow = nullptr;
    String mAddress;
    String mExpectedDigest;
    String mLoaderFile;
    bool mTemporaryName = false;
    bool mBlacklisted = false;
    int32_t mFocusState = -1;
    // The device scale the loader was last told (0: none yet) and whether it
    // answered that it takes logical pixels.
    int32_t mToldScale = 0;
    bool mLogicalPixels = false;
    Module mModule;
    LoaderExports mExports;
    bool mCreated = false;
    // The loaded file's digest, for the blacklist.
    Digest mLoaderDigest;
    std::atomic<float> mProgress{0.0f};
    _dword mLastTick = 0;
    ui::LoadingAnimation mAnimation;
    std::unique_ptr<WorkerThread> mDownload;
    ByteBuffer mBuffer;
    std::atomic<float> mBlacklistDone{0.0f};
    bool mBlacklistRequested = false;
    std::unique_ptr<WebClient> mLoaderClient;
    std::unique_ptr<WebClient> mReportClient;
    bool mRendering = false;
    String mApplicationId;
    String mTickAddress;
    std::vector<String> mAlternativeHosts;
    int32_t mHostIndex = 0;
    _dword mDownloadStart = 0;
    String mRequestAddress;
    // The download's staging file, and the digest of its unpacked contents
    // (written by the download's worker, read once it has ended).
    String mStagingFile;
    Digest mDownloadDigest;
    _dword mRoundPause = 0;
    bool mRoundWaiting = false;
    _dword mRoundPauseStart = 0;
    int32_t mRounds = 0;
    std::vector<String> mParameterNames;
    std::vector<String> mParameterValues;
    String mStatusText;
    std::unique_ptr<ui::Image> mLoadingImage;
    bool mTimerRunning = false;
};

// The process's loader hosting.
LoaderState& GetLoaderState();

} // namespace kavex
