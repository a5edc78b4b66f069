// Small helpers shared by the transfer tests.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "common/Memory.h"
#include "common/String.h"

namespace kavex::test {

// Builds a String from UTF-8 bytes, so tests can pass std::string paths and server addresses.
inline String U(const std::string& text) { return String::FromUtf8(text); }

inline std::string BufferString(const ByteBuffer& buffer) {
    // Copies every byte, zeros included, because the length comes from Size and not from a
    // terminator.
    return std::string(reinterpret_cast<const char*>(buffer.Data()), buffer.Size());
}

// Checks the condition before the clock, so a true condition wins even at the deadline; otherwise
// it polls every 5 ms.
inline bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

inline size_t CountEntries(const char* folder) {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) {
        ++count;
    }
    return count;
}

} // namespace kavex::test
