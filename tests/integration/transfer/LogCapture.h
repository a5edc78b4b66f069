// Captures both log channels for the life of the object.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "common/Log.h"
#include "common/StringEncoding.h"

namespace kavex::test {

// Construction turns timestamps off, so lines compare exactly, and sends both log channels to this
// object. Destruction clears both sinks and turns timestamps back on.
class LogCapture {
public:
    LogCapture() {
        SetLogTimeStamps(false);
        LogSink sink{&LogCapture::Write, this};
        SetLogSinks(sink, sink);
    }
    ~LogCapture() {
        SetLogSinks(LogSink{}, LogSink{});
        SetLogTimeStamps(true);
    }
    // Lines (UTF-8) that contain `part`.
    std::vector<std::string> Matching(const std::string& part) {
        std::lock_guard<std::mutex> guard(mMutex);
        std::vector<std::string> out;
        for (const std::string& line : mLines) {
            if (line.find(part) != std::string::npos) {
                out.push_back(line);
            }
        }
        return out;
    }
    // Each line is followed by a newline; with nothing logged the result is empty.
    std::string All() {
        std::lock_guard<std::mutex> guard(mMutex);
        std::string all;
        for (const std::string& line : mLines) {
            all += line + "\n";
        }
        return all;
    }

private:
    // context is the LogCapture passed at registration. Each line is converted from UTF-16 to
    // UTF-8 and appended under the mutex, and the bool is ignored.
    static void Write(const char16_t* text, void* context, bool) {
        auto* self = static_cast<LogCapture*>(context);
        std::lock_guard<std::mutex> guard(self->mMutex);
        self->mLines.push_back(Utf16ToUtf8(std::u16string_view(text)));
    }
    // Guards mLines between Write and the readers Matching and All.
    std::mutex mMutex;
    std::vector<std::string> mLines;
};

} // namespace kavex::test
