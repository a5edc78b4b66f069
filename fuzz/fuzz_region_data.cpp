// Window regions of arbitrary bytes (the RGNDATA form of skin files). An
// accepted region holds at least one rectangle, only non-empty ones, and no
// more than the bytes can carry; a refused one leaves the list empty.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "launcher/windows/RegionData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<kavex::ui::RECT> rects;
    const bool ok = kavex::parseRegionData(data, size, rects);
    if (!ok) {
        if (!rects.empty()) std::abort();
        return 0;
    }
    if (rects.empty()) std::abort();
    if (size < kavex::_RGNDATA_HEADER_SIZE ||
        rects.size() > (size - kavex::_RGNDATA_HEADER_SIZE) / kavex::_RGNDATA_RECT_SIZE) {
        std::abort();
    }
    for (const kavex::ui::RECT& rect : rects) {
        if (rect.right <= rect.left || rect.bottom <= rect.top) std::abort();
    }
    return 0;
}
