/*
 * Holds the state of the loader hosting and its stage-level steps. Select, ChooseFolder and
 * AddParameter gather the address, folder and parameters before Start. Start puts the loading
 * screen on the render window and then either loads a local file, loads a cached file whose digest
 * matches, or starts a download. Tick then runs the download work until a module is loaded, and
 * drives the loader on every turn. Window messages reach the loader only while it renders,
 * converted to device pixels when it does not take logical ones. CleanUp unloads the module,
 * releases the clients and returns every field to its initial value through Reset.
 */
#include "launcher/loader/LoaderState.h"

#include <algorithm>

#include "common/Log.h"
#include "common/StringFormatter.h"
#include "launcher/web/HostMessages.h"
#include "platform/Clock.h"
#include "platform/Environment.h"
#include "platform/FileCodec.h"
#include "platform/FileSystem.h"
#include "platform/Resources.h"
#include "ui/Window.h"

namespace kavex {

namespace {

// Both prefixes are eight characters long, which _LOCAL_PREFIX_LENGTH relies on when Start cuts
// the path off.
constexpr const char16_t* _LOCAL_PREFIX_BACKSLASH = u"local:\\\\";
constexpr const char16_t* _LOCAL_PREFIX_SLASH = u"local://";
constexpr _dword _LOCAL_PREFIX_LENGTH = 8;
constexpr const char16_t* _LOADING_IMAGE = u"IDR_LOADING";

} // namespace

LoaderState::LoaderState() : mTrust(LoaderTrust::FromBuildSettings()) {}

LoaderState::~LoaderState() { CleanUp(); }

LoaderState& GetLoaderState() {
    // Never destroyed: the stage clean-up releases everything, and a
    // destructor running after the window system at exit would touch
    // windows that are gone.
    static LoaderState* state = new LoaderState();
    return *state;
}

// The handle is printed in hex, so each loaded module has its own variable.
String LoaderState::ModuleMarkerName(void* handle) {
    return StringFormatter::Format(u"[KavexLoader-%lx]", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(handle)));
}

// Without a render window the loader is given window 0.
KavexWindow LoaderState::LoaderWindow() const {
    return mRenderWindow != nullptr ? KavexWindow(ui::GetNativeWindowId(mRenderWindow)) : 0;
}

// Only tabs are trimmed. Start compares the digest text without regard to case.
void LoaderState::Select(const String& address, const String& expectedDigest) {
    mAddress = address;
    mAddress.Trim(u"\t");
    mExpectedDigest = expectedDigest;
}

// The empty digest does not matter, because Start's local branch loads the file without comparing
// digests.
void LoaderState::SelectLocal(const String& path) { Select(String(_LOCAL_PREFIX_BACKSLASH) + path, String()); }

// "tickurl" and "cdnip" are still recorded as ordinary parameters and passed to the loader. A
// later "cdnip" replaces the earlier host list. For example, " a | |b" yields the hosts "a" and
// "b".
void LoaderState::AddParameter(const String& name, const String& value) {
    if (name.Equals(u"tickurl")) mTickAddress = value;
    if (name.Equals(u"cdnip")) {
        mAlternativeHosts.clear();
        String rest = value;
        while (true) {
            int32_t bar = rest.IndexOf(u'|');
            String host = bar < 0 ? rest : rest.Sub(0, bar);
            host.Trim(u" \t");
            // An empty piece names no host; requesting "http:///..." would
            // only waste the five seconds of its turn.
            if (!host.IsEmpty()) mAlternativeHosts.push_back(host);
            if (bar < 0) break;
            rest = rest.Sub(_dword(bar) + 1);
        }
    }
    mParameterNames.push_back(name);
    mParameterValues.push_back(value);
}

void LoaderState::AddParameter(const String& nameAndValue) {
    // The split is at the first "=", so "x=1=2" gives the name "x" and the value "1=2". A text
    // starting with "=" gives an empty name, and Load's setup loop stops at an empty name.
    int32_t equals = nameAndValue.IndexOf(u'=');
    if (equals < 0) {
        AddParameter(nameAndValue, String());
        return;
    }
    AddParameter(nameAndValue.Sub(0, equals), nameAndValue.Sub(_dword(equals) + 1));
}

bool LoaderState::Start(ui::HWND renderWindow) {
    mRenderWindow = renderWindow;
    mTopWindow = ui::GetTopLevel(renderWindow);
    // The loading screen shows until the new loader draws its first frame.
    ui::SetNativeAreaDrawn(renderWindow, false);
    // This message goes out before any of the checks below, so it is sent whether or not a loader
    // is then found.
    ui::SendMessage(renderWindow, _WM_INVOKE, reinterpret_cast<ui::WPARAM>(u"pluginok"), 0);

    if (!mReportClient) mReportClient = WebClient::Open(true);
    if (mStartReport && mReportClient) mStartReport(*this);

    if (!mLoadingImage) {
        ByteBuffer picture;
        if (LoadResource(_LOADING_IMAGE, picture)) mLoadingImage = ui::Image::FromBytes(picture.Data(), picture.Size());
    }
    // The timer starts before any early return, so the loading screen repaints even when Start
    // returns false.
    ui::SetTimer(renderWindow, _LOADING_TIMER_ID, _LOADING_TIMER_MS);
    mTimerRunning = true;

    if (mAddress.IsEmpty()) return false;
    // A local file is loaded whatever the result of Load, and Start still returns true. If the
    // path does not exist, the code falls through to the cached file in the chosen folder.
    if (mAddress.StartsWith(_LOCAL_PREFIX_BACKSLASH, true) || mAddress.StartsWith(_LOCAL_PREFIX_SLASH, true)) {
        String path = mAddress.Sub(_LOCAL_PREFIX_LENGTH);
        if (FileSystem::FileExists(path)) {
            mProgress = 1.0f;
            mLoaderFile = path;
            Load();
            return true;
        }
    }

    if (mLoaderFile.IsEmpty()) {
        Trace(u"[MC] No loader folder chosen for %ls", mAddress.Text());
        return false;
    }
    // A cached loader in the compressed form is unpacked first, so that its
    // digest is the module's own.
    DecompressFileInPlace(mLoaderFile);
    // A missing file has the all-zero digest, which must not pass for an
    // expected digest of zeros.
    Digest digest = FileDigest(mLoaderFile);
    // On a mismatch Start returns false, and Tick watches the download from then on.
    if (digest.IsZero() || !DigestText(digest).Equals(mExpectedDigest.Text(), true)) {
        StartDownload();
        return false;
    }
    mProgress = 1.0f;
    // Stage 2 marks a loader found in the cache with the expected digest.
    SendTickReport(2);
    Load();
    return true;
}

// The stage is appended as "&pf=N", so the tick address must already carry a query: "...?id=7"
// becomes "...?id=7&pf=2". The report client is opened here if Start has not opened it yet.
void LoaderState::SendTickReport(int32_t stage) {
    if (mTickAddress.IsEmpty()) return;
    if (!mReportClient) mReportClient = WebClient::Open(true);
    if (mReportClient) mReportClient->Ping(mTickAddress + StringFormatter::Format(u"&pf=%d", stage));
}

void LoaderState::Tick() {
    // Once a module is loaded, only the drive part runs.
    if (!IsLoaded()) TickDownload();
    Drive();
}

bool LoaderState::IsLoaderMessage(ui::UINT message) {
    // The messages include/kavex/loader.h documents. The others that reach
    // the render window (placement, sizing, painting, non-client messages)
    // carry pointers to the launcher's own structures, which a loader can
    // neither read safely nor usefully change.
    switch (message) {
    case KAVEX_MSG_SIZE:
    case KAVEX_MSG_ACTIVATE:
    case KAVEX_MSG_SETFOCUS:
    case KAVEX_MSG_KILLFOCUS:
    case KAVEX_MSG_CLOSE:
    case KAVEX_MSG_KEYDOWN:
    case KAVEX_MSG_KEYUP:
    case KAVEX_MSG_CHAR:
    case KAVEX_MSG_SYSKEYDOWN:
    case KAVEX_MSG_SYSKEYUP:
    case KAVEX_MSG_SYSCHAR:
    case KAVEX_MSG_MOUSEWHEEL:
    case KAVEX_MSG_GAMEREFRESH:
        return true;
    default:
        // All mouse messages from move to middle double-click lie in this one range.
        return message >= KAVEX_MSG_MOUSEMOVE && message <= KAVEX_MSG_MBUTTONDBLCLK;
    }
}

intptr_t LoaderState::ForwardMessage(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
    // Nothing is forwarded before the loader's first rendered frame.
    if (!mRendering || mBlacklisted || mExports.mMessage == nullptr || !IsLoaderMessage(message)) return 0;
    if (!mLogicalPixels && mToldScale > 1) lParam = InLoaderPixels(message, lParam);
    return mExports.mMessage(LoaderWindow(), message, wParam, lParam);
}

// The scale is sent only when it differs from the last one told. Unload resets mToldScale to 0, so
// a newly loaded module is always told. Without a render window the scale is 1.
void LoaderState::TellDeviceScale() {
    if (mExports.mMessage == nullptr) return;
    const int32_t scale = mRenderWindow != nullptr ? ui::GetDeviceScale(mRenderWindow) : 1;
    if (scale == mToldScale) return;
    mToldScale = scale;
    mLogicalPixels = mExports.mMessage(LoaderWindow(), KAVEX_MSG_DEVICESCALE, ui::WPARAM(scale), 0) != 0;
}

// Positions are read as signed and clamped to 16 bits: at scale 2, (-20000, 100) becomes (-32768,
// 200). Sizes are read as unsigned and capped at 0xFFFF: a width of 40000 becomes 65535.
ui::LPARAM LoaderState::InLoaderPixels(ui::UINT message, ui::LPARAM lParam) const {
    const bool position = message == KAVEX_MSG_MOUSEWHEEL ||
                          (message >= KAVEX_MSG_MOUSEMOVE && message <= KAVEX_MSG_MBUTTONDBLCLK);
    if (position) {
        // Signed 16-bit halves, held to what 16 bits can carry.
        auto scaled = [this](int32_t value) { return std::clamp(value * mToldScale, -32768, 32767); };
        return ui::MAKELPARAM(scaled(int16_t(lParam & 0xFFFF)), scaled(int16_t((lParam >> 16) & 0xFFFF)));
    }
    if (message == KAVEX_MSG_SIZE) {
        auto scaled = [this](int32_t value) { return std::min(value * mToldScale, 0xFFFF); };
        return ui::MAKELPARAM(scaled(int32_t(lParam & 0xFFFF)), scaled(int32_t((lParam >> 16) & 0xFFFF)));
    }
    return lParam;
}

// Does nothing when no module is loaded. The exports are cleared before the module is released, so
// no later call can reach its code. The handle is kept beforehand so the marker can still be
// cleared.
void LoaderState::Unload() {
    if (!mModule.IsLoaded()) return;
    // A loader that never got its create call has nothing to delete.
    if (mCreated && mExports.mDelete != nullptr) mExports.mDelete(LoaderWindow());
    void* handle = mModule.Handle();
    mExports = LoaderExports();
    mCreated = false;
    mToldScale = 0;
    mLogicalPixels = false;
    Environment::SetText(ModuleMarkerName(handle), String());
    mModule.Unload();
}

// The timer is killed only while it runs and the window still exists. The temporary file is
// deleted before Reset empties mLoaderFile, so this order must be kept.
void LoaderState::CleanUp() {
    Unload();
    if (mRenderWindow != nullptr && mTimerRunning && ui::IsWindow(mRenderWindow))
        ui::KillTimer(mRenderWindow, _LOADING_TIMER_ID);
    mLoadingImage.reset();
    DropDownload();
    mLoaderClient.reset();
    mReportClient.reset();
    if (mTemporaryName && !mLoaderFile.IsEmpty()) FileSystem::DeleteFile(mLoaderFile);
    Reset();
}

// mTrust and mStartReport are left as they are. mFocusState -1 means neither focus state has been
// told yet, so UpdateFocus always sends the first activation message.
void LoaderState::Reset() {
    mRenderWindow = nullptr;
    mTopWindow = nullptr;
    mAddress = String();
    mExpectedDigest = String();
    mLoaderFile = String();
    mTemporaryName = false;
    mBlacklisted = false;
    mFocusState = -1;
    mToldScale = 0;
    mLogicalPixels = false;
    mExports = LoaderExports();
    mCreated = false;
    mLoaderDigest = Digest();
    mProgress = 0.0f;
    mLastTick = 0;
    mAnimation.Reset();
    mBuffer.Clear();
    mBlacklistDone = 0.0f;
    mBlacklistRequested = false;
    mRendering = false;
    mApplicationId = String();
    mTickAddress = String();
    mAlternativeHosts.clear();
    mHostIndex = 0;
    mDownloadStart = 0;
    mRequestAddress = String();
    mStagingFile = String();
    mDownloadDigest = Digest();
    mRoundPause = 0;
    mRoundWaiting = false;
    mRoundPauseStart = 0;
    mRounds = 0;
    mParameterNames.clear();
    mParameterValues.clear();
    mStatusText = String();
    mTimerRunning = false;
}

} // namespace kavex
