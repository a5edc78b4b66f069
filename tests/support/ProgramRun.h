// Running the built kavex program as a player's start would, from a test: a
// home folder of its own, the test loader signed by the build's demo signer,
// and the command line with the environment the program reads.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/Digest.h"
#include "platform/Signature.h"
#include "support/TestEnvironment.h"

namespace kavex::test {

inline std::string ProgramRunFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A home below `work` with the folders the program uses; `data` is its
// XDG data folder. Start-up reads its scripts from the program's own folder,
// so the program runs from a copy in `work`, beside the test's config.lua.
struct ProgramHome {
    explicit ProgramHome(const std::filesystem::path& work) : mWork(work), mHome(work / "home") {
        for (const char* folder : {".local/share/kavex", ".config", ".cache", "run", "tmp"})
            std::filesystem::create_directories(mHome / folder);
        mData = mHome / ".local/share";
        std::filesystem::copy_file(std::string(KAVEX_BINARY_DIR) + "/kavex", mWork / "kavex",
                                   std::filesystem::copy_options::overwrite_existing);
    }
    // The shell command that starts the program in `work` with this home;
    // `environment` goes before the program ("NAME=value ...", quoted).
    std::string Command(const std::string& environment, const std::string& arguments) const {
        return "cd " + ShellQuote(mWork.string()) + " && HOME=" + ShellQuote(mHome.string()) +
               " XDG_DATA_HOME=" + ShellQuote(mData.string()) +
               " XDG_CONFIG_HOME=" + ShellQuote((mHome / ".config").string()) +
               " XDG_CACHE_HOME=" + ShellQuote((mHome / ".cache").string()) +
               " XDG_RUNTIME_DIR=" + ShellQuote((mHome / "run").string()) +
               " TMPDIR=" + ShellQuote((mHome / "tmp").string()) + " " + environment + " timeout 120 " +
               ShellQuote((mWork / "kavex").string()) + " " + arguments;
    }
    std::filesystem::path mWork, mHome, mData;
};

// The test loader signed by the build's demo signer, saved as `path`; its
// bytes and digest text (what a game page puts in "libmd5").
struct SignedTestLoader {
    explicit SignedTestLoader(const std::filesystem::path& path) {
        EXPECT_TRUE(SignFile(String::FromUtf8(KAVEX_TEST_LOADER), String::FromUtf8(KAVEX_DEMO_SIGNER_KEY),
                             String::FromUtf8(KAVEX_DEMO_SIGNER_CERT), String::FromUtf8(path.string())));
        mBytes = ProgramRunFile(path);
        mDigest = DigestText(ComputeDigest(mBytes.data(), mBytes.size())).ToUtf8();
    }
    std::string mBytes, mDigest;
};

} // namespace kavex::test
