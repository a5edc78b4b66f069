/*
 * Reads and writes the 8-byte boss key settings file. Byte order is built by hand, so the file
 * layout does not depend on the machine's byte order.
 */
#include "launcher/windows/BossKeyConfig.h"

#include "common/Log.h"
#include "common/Memory.h"
#include "platform/FileSystem.h"

namespace kavex {

namespace {

void PutLittleEndian(uint8_t* out, uint32_t value) {
    // Example: 0x0241 is written as the bytes 41 02 00 00.
    for (int i = 0; i < 4; ++i) out[i] = uint8_t(value >> (8 * i));
}

uint32_t GetLittleEndian(const uint8_t* in) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= uint32_t(in[i]) << (8 * i);
    return value;
}

} // namespace

bool readBossKeyConfig(const String& path, BossKeyConfig* config) {
    ByteBuffer bytes;
    // On any failure `*config` keeps its old values, so callers can fill it with defaults first.
    if (config == nullptr || !FileSystem::ReadFile(bytes, path) || bytes.Size() < _BOSS_CONFIG_SIZE) return false;
    config->hotkey = int32_t(GetLittleEndian(bytes.Data()));
    // Any non-zero word counts as enabled, though `writeBossKeyConfig` only writes 0 or 1.
    config->enabled = GetLittleEndian(bytes.Data() + 4) != 0;
    return true;
}

bool writeBossKeyConfig(const String& path, const BossKeyConfig& config) {
    uint8_t bytes[_BOSS_CONFIG_SIZE];
    PutLittleEndian(bytes, uint32_t(config.hotkey));
    PutLittleEndian(bytes + 4, config.enabled ? 1u : 0u);
    if (FileSystem::WriteFile(bytes, _BOSS_CONFIG_SIZE, path)) return true;
    Failure(u"[MC] Failed to save the boss key settings to %ls", path.Text());
    return false;
}

} // namespace kavex
