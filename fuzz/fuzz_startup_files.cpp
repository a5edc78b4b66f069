// The small start-up files of arbitrary bytes: mc.cfg (its first line and the
// two switches), install.inf (the data folder it names), mcconfig.ini (the
// boss key) and a start-up script taken through the unwrapping of compressed
// blocks. Each is written to a private folder and read the way start-up
// reads it.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "common/Log.h"
#include "launcher/install/StartupFiles.h"
#include "platform/FileSystem.h"

namespace {

std::string Folder() {
    // Never destroyed: the exit handler below still needs the name.
    static const std::string& folder = *new std::string([] {
        const char* base = std::getenv("TMPDIR");
        std::string path = std::string(base && *base ? base : "/tmp") + "/fuzz_startup_" + std::to_string(getpid());
        mkdir(path.c_str(), 0700);
        mkdir((path + "/kavex").c_str(), 0700);
        mkdir((path + "/kavex/app").c_str(), 0700);
        mkdir((path + "/start").c_str(), 0700);
        // libFuzzer ends with exit(), so the folder goes with the process.
        std::atexit([] { std::filesystem::remove_all(Folder()); });
        return path;
    }());
    return folder;
}

const uint8_t* gScript = nullptr;
size_t gScriptSize = 0;

bool LookUpScript(const kavex::String&, kavex::ByteBuffer& bytes) {
    return bytes.Attach(gScript, kavex::_dword(gScriptSize), true);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (kavex::SetLogEnabled(false), true);
    (void)quiet;
    const std::string folder = Folder();
    const kavex::String base = kavex::String::FromUtf8(folder);

    const kavex::String mcCfg = kavex::String::FromUtf8(folder + "/mc.cfg");
    if (!kavex::FileSystem::WriteFile(data, kavex::_dword(size), mcCfg)) return 0;
    const kavex::String first = kavex::ReadFirstLine(mcCfg);
    if (first.View().find_first_of(u"\r\n") != std::u16string_view::npos) std::abort();
    const kavex::McConfig config = kavex::ReadMcConfig(mcCfg);
    if (config.mLogToFile != (first.View().find(u"mclog") != std::u16string_view::npos)) std::abort();

    // install.inf may name any folder; the choice is that folder only when it
    // exists, and otherwise the install folder. Nothing else is created.
    const kavex::String installFolder = kavex::String::FromUtf8(folder + "/kavex/app");
    const kavex::String inf = kavex::String::FromUtf8(folder + "/kavex/app/install.inf");
    if (!kavex::FileSystem::WriteFile(data, kavex::_dword(size), inf)) return 0;
    const kavex::DataFolderChoice choice = kavex::ChooseDataFolder(
        false, kavex::String::FromUtf8(folder + "/start"), kavex::String::FromUtf8(folder + "/kavex"), u"app");
    if (!(choice.mDataFolder == installFolder) && !kavex::FileSystem::FolderExists(choice.mDataFolder)) {
        std::abort();
    }

    // mcconfig.ini is read by its first 8 bytes.
    if (!kavex::FileSystem::WriteFile(data, kavex::_dword(size), kavex::String::FromUtf8(folder + "/mcconfig.ini"))) {
        return 0;
    }
    int32_t bossKey = 0x1234;
    bool enabled = false;
    const bool read = kavex::ReadBossKeyConfig(base, bossKey, enabled);
    if (read != (size >= kavex::_MCCONFIG_INI_SIZE)) std::abort();
    if (read) {
        int32_t expected = 0;
        std::memcpy(&expected, data, 4);
        if (bossKey != expected) std::abort();
    }

    gScript = data;
    gScriptSize = size;
    kavex::ByteBuffer script;
    kavex::LoadStartupScript(u"launcher.lua", base, size % 2 == 0, LookUpScript, script);
    return 0;
}
