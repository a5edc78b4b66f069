// Loading the loader module, setting it up, and the blacklist.
#include "common/Log.h"
#include "common/StringFormatter.h"
#include "launcher/loader/LoaderBlacklist.h"
#include "launcher/loader/LoaderState.h"
#include "platform/Clock.h"
#include "platform/Environment.h"
#include "platform/FileCodec.h"
#include "transfer/WebClient.h"
#include "ui/Window.h"

namespace kavex {

namespace {

// When the environment number under this marker is nonzero, the "foaparam" value goes to the
// loader exactly as given; otherwise the plugin version text is appended to it.
constexpr const char16_t* _MICRO_CLIENT_MARKER = u"[MICRO-CLIENT]";
constexpr const char16_t* _FOA_PARAMETER = u"foaparam";
constexpr const char16_t* _FOA_PLUGIN_VERSION = u"pluginver|0x00010005";

// Load treats a null result as a missing export.
template <typename Function> Function FindExport(const Module& module, const char* name) {
    return reinterpret_cast<Function>(module.FindSymbol(name));
}

} // namespace

// The steps run in a fixed order: verify the file, take its digest, load the module, refuse a
// module handle that is already marked, resolve the exports, create the loader, pass the
// parameters, then ask for the blacklist. On a verification failure, VerifyLoaderFile writes the
// reason into mStatusText.
bool LoaderState::Load() {
    if (IsLoaded() || mLoaderFile.IsEmpty()) return false;
    if (!VerifyLoaderFile(mLoaderFile, mTrust, mStatusText)) return false;
    // The digest the blacklist is checked against is the file's as it was
    // checked, taken before loading.
    mLoaderDigest = FileDigest(mLoaderFile);
    if (!mModule.Load(mLoaderFile)) {
        Trace(u"[MC] Failed to load loader %ls", mLoaderFile.Text());
        return false;
    }
    // The marker is set to this file's path here and cleared by Unload, so loading the same module
    // a second time in the process is refused while the first load holds it.
    const String marker = ModuleMarkerName(mModule.Handle());
    String owner;
    if (Environment::GetText(marker, owner) && !owner.IsEmpty()) {
        // An earlier load still holds this module; only this load's
        // reference is given back.
        Trace(u"[MC] Loader %ls is already in use by %ls", mLoaderFile.Text(), owner.Text());
        mModule.Unload();
        return false;
    }
    Environment::SetText(marker, mLoaderFile);

    mExports.mCreate = FindExport<KavexCreateFunction>(mModule, KAVEX_EXPORT_CREATE);
    mExports.mDelete = FindExport<KavexDeleteFunction>(mModule, KAVEX_EXPORT_DELETE);
    mExports.mSetup = FindExport<KavexSetupFunction>(mModule, KAVEX_EXPORT_SETUP);
    mExports.mUpdate = FindExport<KavexUpdateFunction>(mModule, KAVEX_EXPORT_UPDATE);
    mExports.mRender = FindExport<KavexRenderFunction>(mModule, KAVEX_EXPORT_RENDER);
    mExports.mMessage = FindExport<KavexMessageFunction>(mModule, KAVEX_EXPORT_MESSAGE);
    mExports.mProgress = FindExport<KavexProgressFunction>(mModule, KAVEX_EXPORT_PROGRESS);
    // mProgress is the only export allowed to be absent.
    if (!mExports.mCreate || !mExports.mDelete || !mExports.mSetup || !mExports.mUpdate || !mExports.mRender ||
        !mExports.mMessage) {
        Trace(u"[MC] Loader %ls lacks an export", mLoaderFile.Text());
        Unload();
        return false;
    }

    // The first Drive after loading measures its delta from here, not from Start.
    mLastTick = Clock::Tick();
    // This is set before the create call, so that Unload still calls mDelete if creation fails.
    mCreated = true;
    if (mExports.mCreate(LoaderWindow(), u"", u"", u"", 1) == 0) {
        // The module stays loaded and is driven; it shows the loading
        // screen for as long as it renders nothing.
        Trace(u"[MC] Loader %ls failed to create", mLoaderFile.Text());
        return false;
    }
    TellDeviceScale();

    _dword microClient = 0;
    const bool markerPresent = Environment::GetNumber(_MICRO_CLIENT_MARKER, microClient) && microClient != 0;
    bool foaDone = false;
    // Setup stops at the first empty name. Only the first "foaparam" is changed: bars are trimmed
    // from both ends, and the version is joined with a bar. For example, "a|b|" becomes
    // "a|b|pluginver|0x00010005", and an empty value becomes just the version text.
    for (size_t i = 0; i < mParameterNames.size(); ++i) {
        const String& name = mParameterNames[i];
        if (name.IsEmpty()) break;
        String value = mParameterValues[i];
        if (!markerPresent && !foaDone && name.Equals(_FOA_PARAMETER)) {
            foaDone = true;
            value.Trim(u"|");
            if (!value.IsEmpty()) value += u"|";
            value += _FOA_PLUGIN_VERSION;
        }
        mExports.mSetup(name.Text(), value.Text());
    }
    StartBlacklistRequest();
    return true;
}

// The blacklist reuses mDownload and mBuffer, so any running download is dropped first. The worker
// reports its progress into mBlacklistDone, and with no blacklist address nothing is requested.
void LoaderState::StartBlacklistRequest() {
    DropDownload();
    mBlacklistDone = 0.0f;
    mBlacklistRequested = !mTrust.mBlacklistAddress.IsEmpty();
    if (mBlacklistRequested)
        mDownload = Download(mTrust.mBlacklistAddress, mBuffer, _LIMIT_BLACKLIST, 0, nullptr, String(), &mBlacklistDone);
}

// This is polled on every Drive and acts only once, when the worker reports 1.0. An answer shorter
// than one digest is ignored. A nonzero match means the loader is blacklisted: MatchBlacklist may
// set mStatusText, with a default text that ends in the support address. The module is then
// unloaded and the repaint timer restarted, because Drive stopped it when rendering began and the
// loading screen must now show the message.
void LoaderState::CheckBlacklistAnswer() {
    if (!mBlacklistRequested || mBlacklisted || mBlacklistDone.load() < 1.0f) return;
    mBlacklistDone = 0.0f;
    mBlacklistRequested = false;
    // The answer is read only once its worker has ended.
    mDownload.reset();
    if (mBuffer.Size() < _BLACKLIST_DIGEST_SIZE) return;
    _byte digest[_BLACKLIST_DIGEST_SIZE];
    DigestBytes(mLoaderDigest, digest);
    const String defaultText = String(_LOADER_BLACKLISTED_TEXT) + mTrust.mSupportAddress;
    if (MatchBlacklist(mBuffer.Data(), mBuffer.Size(), digest, defaultText, mStatusText) == 0) return;
    Trace(u"[MC] Loader %ls is blacklisted", mLoaderFile.Text());
    mBlacklisted = true;
    Unload();
    if (mRenderWindow != nullptr) {
        ui::SetTimer(mRenderWindow, _LOADING_TIMER_ID, _LOADING_TIMER_MS);
        mTimerRunning = true;
    }
}

} // namespace kavex
