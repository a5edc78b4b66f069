// `_Launcher` methods that choose how the game starts and what it needs:
// the game address, the loader module carried inside the program, the
// self-upgrade and plug-in addresses and the preload pack.
#include "common/Compression.h"
#include "common/Log.h"
#include "launcher/api/LauncherMethodGroups.h"
#include "launcher/install/Housekeeping.h"
#include "launcher/install/PreloadPack.h"
#include "launcher/windows/SkinPictures.h"
#include "platform/FileSystem.h"

namespace kavex {

namespace {

// The most parameters `startLoader` takes after the file name.
constexpr int _LOADER_PARAMETER_ARGUMENTS = 9;

String Text(IScriptManager& s, int index) { return String(s.GetArgString(index)); }

// Writes the program's embedded resource `name` to `target`, unpacked when
// asked. A resource that is missing or does not unpack writes nothing: an
// empty or half-decoded file would later pass for a loader.
bool WriteLoaderFile(const String& name, const String& target, bool unwrap) {
    ByteBuffer bytes;
    const bool written = loadSkinResource(name, bytes) && (!unwrap || DecompressBuffer(bytes)) &&
                         FileSystem::WriteFile(bytes.Data(), bytes.Size(), target);
    if (!written) Failure(u"[MC] Failed to create loader file %ls", target.Text());
    return written;
}

// startGame(address): the main window opens this page (mode 0).
int StartGame(lua_State*) {
    return LauncherCall([](IScriptManager& s, LauncherState& st) {
        st.mGameAddress = Text(s, 0);
        st.mMode = _MODE_WEB_GAME;
        return s.EndCall();
    });
}

// setLoader(file, use local): puts the loader the program carries into the
// install folder when none is there (always with `use local`); with `use
// local` the game then loads that file instead of fetching one.
int SetLoader(lua_State*) {
    return LauncherCall([](IScriptManager& s, LauncherState& st) {
        const String file = Text(s, 0);
        const bool useLocal = s.GetArgBool(1);
        if (file.IsEmpty()) return s.EndCall();
        const String folder = installFolder(st);
        FileSystem::CreateFolderPath(folder);
        const String target = joinPath(folder, fileNamePart(file));
        if ((!FileSystem::FileExists(target) || useLocal) && WriteLoaderFile(file, target, true) && useLocal) {
            st.mLoaderPath = target;
        }
        return s.EndCall();
    });
}

// startLoader(file, up to nine "name=value" parameters): the game starts from
// the loader at once (mode 2) with these parameters.
int StartLoader(lua_State*) {
    return LauncherCall([](IScriptManager& s, LauncherState& st) {
        const String file = Text(s, 0);
        if (file.IsEmpty()) return s.EndCall();
        st.mMode = _MODE_LOADER_AT_ONCE;
        const String folder = installFolder(st);
        FileSystem::CreateFolderPath(folder);
        const String target = joinPath(folder, fileNamePart(file));
        // The program carries its loader as a compressed block; the file
        // must hold the module itself, or it could never load.
        WriteLoaderFile(file, target, true);
        st.mLoaderPath = target;
        for (int index = 1; index <= _LOADER_PARAMETER_ARGUMENTS; ++index) {
            String parameter = Text(s, index);
            if (!parameter.IsEmpty()) st.mLoaderParameters.push_back(std::move(parameter));
        }
        return s.EndCall();
    });
}

// checkMC(program address, digest address): both are needed for the upgrade check.
int CheckMC(lua_State*) {
    return LauncherCall([](IScriptManager& s, LauncherState& st) {
        String program = Text(s, 0), digest = Text(s, 1);
        if (!IsRejectedText(program) && !IsRejectedText(digest)) {
            st.mMicroClientAddress = std::move(program);
            st.mMicroClientDigestAddress = std::move(digest);
        }
        return s.EndCall();
    });
}

// setupPlugin / reportChannel(address)
template <String LauncherState::*Field>
int SetAddress(lua_State*) {
    return LauncherCall([](IScriptManager& s, LauncherState& st) {
        String address = Text(s, 0);
        if (!IsRejectedText(address)) st.*Field = std::move(address);
        return s.EndCall();
    });
}

// installPreloadPack(pack folder, resource name) → false only when the
// pack's resource data file cannot be merged into the data folder's.
int InstallPreloadPackMethod(lua_State*) {
    return LauncherCall([](IScriptManager& s, LauncherState& st) {
        return s.ReturnBool(installPreloadPack(st, Text(s, 0), Text(s, 1)));
    });
}

constexpr LauncherMethod _GAME_METHODS[] = {
    {u"startGame", &StartGame},
    {u"setLoader", &SetLoader},
    {u"startLoader", &StartLoader},
    {u"checkMC", &CheckMC},
    {u"setupPlugin", &SetAddress<&LauncherState::mPluginAddress>},
    {u"reportChannel", &SetAddress<&LauncherState::mReportAddress>},
    {u"installPreloadPack", &InstallPreloadPackMethod},
};

} // namespace

std::span<const LauncherMethod> LauncherGameMethods() { return _GAME_METHODS; }

} // namespace kavex
