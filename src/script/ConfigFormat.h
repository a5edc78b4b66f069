// The layout of configuration chunks.
//
// A configuration file or buffer is a sequence of chunks; every integer is
// 32-bit little endian.
//
//   chunk        := marker name_length name string_table node
//   marker       := "LUC1"
//   name_length  := dword n
//   name         := n bytes: the global name the chunk defines (a Lua name)
//   string_table := { dword L, L bytes } dword 0xFFFFFFFF
//   node         := header indexed* named*
//   header       := 24 bytes: bytes 4..7 the number of named entries (E),
//                   bytes 8..11 the number of indexed entries (I); bytes 0..3
//                   and 12..23 are the producer's and kept as they are
//   indexed      := type byte, then a node when the type is 4, else 8 value bytes
//   named        := 24 bytes, then a node when byte 21 is 4
//
// Strings inside entries refer to the string table by position: the first
// string has position 2, the next 3, and so on (position 1 is left free). The
// layout of named entries and the meaning of the other type bytes belong to
// the script-side module that turns a tree into a table; here they are opaque
// bytes that are kept and written back unchanged.
#pragma once

#include <cstddef>
#include <cstring>

#include "common/Types.h"

namespace kavex {

constexpr char _CONFIG_CHUNK_MARKER[4] = {'L', 'U', 'C', '1'};
constexpr size_t _CONFIG_MARKER_BYTES = 4;
constexpr _dword _CONFIG_STRING_TABLE_END = 0xFFFFFFFF;
constexpr int _CONFIG_FIRST_STRING_POSITION = 2;

constexpr size_t _CONFIG_NODE_HEADER_BYTES = 24;
constexpr size_t _CONFIG_NAMED_COUNT_OFFSET = 4;
constexpr size_t _CONFIG_INDEXED_COUNT_OFFSET = 8;
constexpr size_t _CONFIG_VALUE_BYTES = 8;
constexpr size_t _CONFIG_NAMED_ENTRY_BYTES = 24;
constexpr size_t _CONFIG_NAMED_TYPE_OFFSET = 21;
constexpr _byte _CONFIG_TYPE_NODE = 4;

// Nodes nest at most this deep. Configuration trees are shallow; the limit
// keeps a crafted chunk from exhausting the native stack of the reader.
constexpr int _CONFIG_MAX_NODE_DEPTH = 200;

// True when `size` bytes at `data` begin with a chunk marker.
inline bool IsConfigChunk(const void* data, size_t size) {
    return data != nullptr && size >= _CONFIG_MARKER_BYTES &&
           std::memcmp(data, _CONFIG_CHUNK_MARKER, _CONFIG_MARKER_BYTES) == 0;
}

} // namespace kavex
