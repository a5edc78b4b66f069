/*
 * Turns RGNDATA bytes into rectangles: the fixed header is read as four little-endian integers and
 * checked, then each 16-byte rectangle after it is decoded and kept only when it has a positive
 * width and height.
 */
#include "launcher/windows/RegionData.h"

#include <cstdint>
#include <cstring>

namespace kavex {

namespace {

// The memcpy keeps the bit pattern, so the bytes FF FF FF FF read as -1.
int32_t ReadInt32(const uint8_t* at) {
    // The stored bytes are little-endian whatever the host order.
    uint32_t value = uint32_t(at[0]) | (uint32_t(at[1]) << 8) | (uint32_t(at[2]) << 16) | (uint32_t(at[3]) << 24);
    int32_t result;
    std::memcpy(&result, &value, sizeof(result));
    return result;
}

} // namespace

bool parseRegionData(const void* bytes, size_t size, std::vector<ui::RECT>& rects) {
    // Cleared first, so that every false return leaves the vector empty.
    rects.clear();
    if (bytes == nullptr || size < _RGNDATA_HEADER_SIZE) return false;
    const auto* data = static_cast<const uint8_t*>(bytes);
    const uint32_t headerSize = uint32_t(ReadInt32(data));
    const uint32_t type = uint32_t(ReadInt32(data + 4));
    const uint32_t count = uint32_t(ReadInt32(data + 8));
    const uint32_t listSize = uint32_t(ReadInt32(data + 12));
    if (headerSize != _RGNDATA_HEADER_SIZE || type != _RGNDATA_TYPE_RECTANGLES || count == 0) return false;

    // 64-bit arithmetic: a count near 2^32 must not wrap into a small size.
    const uint64_t needed = uint64_t(count) * _RGNDATA_RECT_SIZE;
    // The size check above rules out an underflow here; for example, a count of 3 needs 48 bytes,
    // so size must be at least 80.
    if (needed > size - _RGNDATA_HEADER_SIZE) return false;
    if (listSize != 0 && listSize != needed) return false;

    rects.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* at = data + _RGNDATA_HEADER_SIZE + size_t(i) * _RGNDATA_RECT_SIZE;
        ui::RECT rect{ReadInt32(at), ReadInt32(at + 4), ReadInt32(at + 8), ReadInt32(at + 12)};
        // A rectangle such as (10, 10, 10, 20) has zero width and is dropped; if every one is
        // dropped, the result is false.
        if (rect.right > rect.left && rect.bottom > rect.top) rects.push_back(rect);
    }
    return !rects.empty();
}

} // namespace kavex
