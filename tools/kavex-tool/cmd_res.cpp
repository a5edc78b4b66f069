// kavex-tool res-pack / res-list: the override resource pack appended to a
// built program, and what a program carries (format in
// src/platform/ResourceFormat.h).
#include <cstdio>
#include <string>
#include <vector>

#include "Command.h"
#include "PackCheck.h"
#include "common/String.h"
#include "platform/FileSystem.h"
#include "platform/Resources.h"

namespace kavex::tool {

namespace {

// Takes --into PROGRAM once and one FOLDER in either order; a repeated --into, a trailing --into
// without its value, a second folder or any other dash word prints the usage.
int ResPack(const Args& args) {
    std::string program, folder;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--into" && i + 1 < args.size() && program.empty())
            program = args[++i];
        else if (folder.empty() && !args[i].empty() && args[i][0] != '-')
            folder = args[i];
        else
            return Usage("res-pack");
    }
    if (program.empty() || folder.empty()) return Usage("res-pack");
    String programPath = String::FromUtf8(program), folderPath = String::FromUtf8(folder);
    if (!FileSystem::FileExists(programPath)) return Fail("cannot read " + program);
    std::vector<_byte> blob;
    if (!PackFolder(folderPath, blob))
        return Fail("cannot pack " + folder + " (unreadable file, names differing only in case, or too large)");
    // Checked before the program is touched: a refused pack leaves it as it was.
    std::vector<resource_format::BlobEntry> packed, carried;
    // The new pack is parsed for the check; a program whose built-in blob cannot be read leaves
    // carried empty, and the check runs without built-in resources.
    resource_format::ParseBlob(blob.data(), blob.size(), packed);
    std::vector<_byte> builtin;
    if (ReadBuiltinBlob(programPath, builtin)) resource_format::ParseBlob(builtin.data(), builtin.size(), carried);
    const PackCheckReport check = CheckPack(packed, carried);
    // Warnings are printed in every case, before any errors; a single error is enough to refuse
    // the pack.
    for (const std::string& warning : check.mWarnings) std::fprintf(stderr, "kavex-tool: warning: %s\n", warning.c_str());
    if (!check.mErrors.empty()) {
        for (const std::string& error : check.mErrors) std::fprintf(stderr, "kavex-tool: %s\n", error.c_str());
        return Fail("res-pack: nothing written into " + program);
    }
    bool hadSignature = false;
    // ReplaceOverridePack reports through hadSignature that the program was signed, and the
    // message then tells the operator to sign it again.
    if (!ReplaceOverridePack(programPath, blob, &hadSignature)) return Fail("cannot write " + program);
    std::printf("%s: override pack of %zu resources (%zu bytes)\n", program.c_str(), packed.size(), blob.size());
    if (hadSignature) std::printf("%s: its signature was removed; sign it again\n", program.c_str());
    return 0;
}

// Prints one line per resource: the origin padded to nine columns, the size, then the name,
// printed with an explicit length so it need not end in a null character.
void PrintBlob(const char* origin, const std::vector<_byte>& blob) {
    std::vector<resource_format::BlobEntry> entries;
    resource_format::ParseBlob(blob.data(), blob.size(), entries);
    for (const auto& entry : entries)
        std::printf("%-9s %10u  %.*s\n", origin, entry.size, int(entry.name.size()), entry.name.data());
}

int ResList(const Args& args) {
    // A program name starting with a dash is taken as a stray option.
    if (args.size() != 1 || args[0].empty() || args[0][0] == '-') return Usage("res-list");
    String programPath = String::FromUtf8(args[0]);
    if (!FileSystem::FileExists(programPath)) return Fail("cannot read " + args[0]);
    std::vector<_byte> pack, builtin;
    // Both parts are read independently; the override pack is listed first, and a program with
    // neither still returns 0.
    bool hasPack = ReadOverridePack(programPath, pack);
    bool hasBuiltin = ReadBuiltinBlob(programPath, builtin);
    if (hasPack) PrintBlob("override", pack);
    if (hasBuiltin) PrintBlob("built-in", builtin);
    if (!hasPack && !hasBuiltin) std::printf("%s carries no resources\n", args[0].c_str());
    return 0;
}

} // namespace

KAVEX_TOOL_COMMAND("res-pack",
                   "res-pack --into PROGRAM FOLDER   pack FOLDER's scripts, pictures and loader into PROGRAM, over its "
                   "built-in ones (refuses scripts that do not compile)",
                   ResPack);
KAVEX_TOOL_COMMAND("res-list", "res-list PROGRAM   list the built-in and override resources a program carries", ResList);

} // namespace kavex::tool
