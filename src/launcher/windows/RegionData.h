// Window regions stored as RGNDATA bytes.
//
// The layout (all fields little-endian 32-bit integers):
//
//   offset  field      meaning
//   0       dwSize     size of this header: always 32
//   4       iType      1 (a list of rectangles)
//   8       nCount     number of rectangles that follow the header
//   12      nRgnSize   bytes of the rectangle list; 0 means "not given"
//   16      rcBound    bounding rectangle (left, top, right, bottom); not needed here
//   32      nCount rectangles, 16 bytes each: left, top, right, bottom
//
// The region is the union of the rectangles, in window coordinates.
#pragma once

#include <cstddef>
#include <vector>

#include "ui/WinTypes.h"

namespace kavex {

inline constexpr size_t _RGNDATA_HEADER_SIZE = 32;
inline constexpr size_t _RGNDATA_RECT_SIZE = 16;
inline constexpr uint32_t _RGNDATA_TYPE_RECTANGLES = 1;

// Reads the rectangles of a region. Refuses (false, `rects` empty) a header
// that is not the one above, a rectangle count that does not fit the bytes,
// a list size that disagrees with the count, and a region without any
// non-empty rectangle. Empty rectangles inside a valid region are skipped.
bool parseRegionData(const void* bytes, size_t size, std::vector<ui::RECT>& rects);

} // namespace kavex
