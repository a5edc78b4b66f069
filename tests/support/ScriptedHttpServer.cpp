#include "support/ScriptedHttpServer.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <strings.h>
#include <thread>

namespace kavex::test {

namespace {

// The generated pattern repeats every _PATTERN_PERIOD bytes, and _PIECE is the most one provider
// call writes.
constexpr size_t _PATTERN_PERIOD = 251;
constexpr size_t _PIECE = 64 * 1024;

// The table is one piece plus one period long, so reading _PIECE bytes from offset % 251 always
// stays inside it. For example, source 300 starts reading at index 49, which holds the same byte
// as index 300 would.
const std::string& PatternTable() {
    static const std::string table = [] {
        std::string t(_PIECE + _PATTERN_PERIOD, '\0');
        for (size_t i = 0; i < t.size(); ++i) {
            t[i] = ScriptedHttpServer::PatternByte(static_cast<int64_t>(i));
        }
        return t;
    }();
    return table;
}

} // namespace

// Names compare case-insensitively and the first match in the map's order wins; a missing header
// gives the same empty string as an empty value.
std::string RecordedRequest::Header(const std::string& name) const {
    for (const auto& [key, value] : mHeaders) {
        if (strcasecmp(key.c_str(), name.c_str()) == 0) {
            return value;
        }
    }
    return std::string();
}

struct ScriptedHttpServer::Impl {
    httplib::Server mServer;
    std::thread mListener;
    // Stays -1 until binding succeeds; a failed bind leaves it at zero or below.
    int mPort = -1;
    std::atomic<bool> mRunning{false};
    // Answers still in progress: raised on entry to Answer, lowered on each early return or in the
    // provider's release callback once the body is done or dropped.
    std::atomic<int> mActive{0};

    mutable std::mutex mMutex;
    // Per path, the scripts that answer its requests in turn.
    std::map<std::string, std::vector<HttpScript>> mScripts;
    std::vector<RecordedRequest> mRequests;

    // Stalls, drips and delays wait on this so that stopping ends them.
    std::mutex mWaitMutex;
    std::condition_variable mWaitCondition;
    bool mStopping = false;

    // Waits up to `ms` milliseconds (forever when negative); false when the
    // server is stopping.
    bool Wait(int ms) {
        std::unique_lock<std::mutex> guard(mWaitMutex);
        if (ms < 0) {
            mWaitCondition.wait(guard, [this] { return mStopping; });
        } else {
            mWaitCondition.wait_for(guard, std::chrono::milliseconds(ms), [this] { return mStopping; });
        }
        return !mStopping;
    }

    bool IsStopping() {
        std::lock_guard<std::mutex> guard(mWaitMutex);
        return mStopping;
    }

    // Every entry but the last answers mTimes requests, counting down, before the next takes over;
    // the last answers every later request uncounted. For example, {broken with mTimes 4, page}
    // gives requests 1 to 4 the broken answer (4 down to 0), then request 5 skips it and gets
    // page. A negative count is never counted down.
    bool PickScript(const std::string& path, HttpScript& script) {
        std::lock_guard<std::mutex> guard(mMutex);
        auto found = mScripts.find(path);
        if (found == mScripts.end() || found->second.empty()) {
            return false;
        }
        std::vector<HttpScript>& list = found->second;
        for (size_t i = 0; i < list.size(); ++i) {
            bool last = i + 1 == list.size();
            if (list[i].mTimes == 0 && !last) {
                continue;
            }
            script = list[i];
            if (list[i].mTimes > 0 && !last) {
                --list[i].mTimes;
            }
            return true;
        }
        return false;
    }

    // The query is rebuilt from the parsed parameters, in the order of their container, not taken
    // as the raw request text.
    void Record(const httplib::Request& request) {
        RecordedRequest record;
        record.mMethod = request.method;
        record.mPath = request.path;
        std::string query;
        for (const auto& [key, value] : request.params) {
            query += (query.empty() ? "" : "&") + key + "=" + value;
        }
        record.mQuery = query;
        for (const auto& [key, value] : request.headers) {
            record.mHeaders.emplace(key, value);
        }
        std::lock_guard<std::mutex> guard(mMutex);
        mRequests.push_back(std::move(record));
    }

    void Answer(const httplib::Request& request, httplib::Response& response) {
        mActive.fetch_add(1);
        Record(request);
        HttpScript script;
        // A path with no script, or an empty list, gets 404 with a plain-text note.
        if (!PickScript(request.path, script)) {
            response.status = 404;
            response.set_content("no script for " + request.path, "text/plain");
            mActive.fetch_sub(1);
            return;
        }
        if (script.mDelayMs > 0 && !Wait(script.mDelayMs)) {
            mActive.fetch_sub(1);
            return;
        }
        // The server library would apply Range by itself; the script decides
        // instead, so the parsed ranges are taken away from it. The request
        // object is the server's own, not a constant.
        httplib::Ranges ranges = request.ranges;
        const_cast<httplib::Request&>(request).ranges.clear();
        const int64_t total = script.mBodySize >= 0 ? script.mBodySize : static_cast<int64_t>(script.mBody.size());
        int64_t start = 0;
        int64_t length = total;
        int status = script.mStatus;
        // Only a 200 answer with exactly one range is cut, and only when the script allows it. For
        // total 1000, "bytes=200-299" gives 206, "bytes 200-299/1000" and length 100. A suffix
        // "bytes=-100" arrives as first < 0 with last 100, giving start 900 and last 999.
        if (status == 200 && !script.mIgnoreRange && ranges.size() == 1) {
            auto [first, last] = ranges[0];
            if (first < 0) {
                start = std::max<int64_t>(0, total - last);
                last = total - 1;
            } else {
                start = first;
                last = last < 0 ? total - 1 : std::min<int64_t>(last, total - 1);
            }
            if (start >= total) {
                status = 416;
                response.set_header("Content-Range", "bytes */" + std::to_string(total));
                length = 0;
            } else {
                status = 206;
                response.set_header("Content-Range", "bytes " + std::to_string(start) + "-" +
                                                         std::to_string(last) + "/" + std::to_string(total));
                length = last - start + 1;
            }
        }
        response.status = status;
        if (!script.mLocation.empty()) {
            std::string location = script.mLocation;
            // A relative target is made absolute on this server's own port.
            if (location[0] == '/') {
                location = "http://127.0.0.1:" + std::to_string(mPort) + location;
            }
            response.set_header("Location", location);
        }
        for (const auto& [key, value] : script.mHeaders) {
            response.set_header(key, value);
        }
        if (status == 416) {
            response.set_content("", script.mContentType);
            mActive.fetch_sub(1);
            return;
        }
        // Streams pattern chunks until the server stops or the client goes away; offset % period
        // keeps the pattern continuous across chunks.
        if (script.mEndless) {
            response.set_chunked_content_provider(
                script.mContentType,
                [this](size_t offset, httplib::DataSink& sink) {
                    if (IsStopping()) {
                        return false;
                    }
                    return sink.write(PatternTable().data() + offset % _PATTERN_PERIOD, _PIECE);
                },
                [this](bool) { mActive.fetch_sub(1); });
            return;
        }
        // The body is shared, so each copy of the provider lambda reads the same string. A
        // non-negative mBodySize sends generated pattern bytes instead of mBody.
        auto body = std::make_shared<std::string>(std::move(script.mBody));
        const bool generated = script.mBodySize >= 0;
        response.set_content_provider(
            static_cast<size_t>(length), script.mContentType,
            [this, script, body, generated, start](size_t offset, size_t length, httplib::DataSink& sink) {
                int64_t at = static_cast<int64_t>(offset);
                // Breaking off here ends the connection with the body short of its declared
                // length; mCloseAfter 0 sends nothing at all.
                if (script.mCloseAfter >= 0 && at >= script.mCloseAfter) {
                    return false;
                }
                // A stall sends up to mStallAfter bytes, then holds the connection for mStallMs,
                // or until stopping, and breaks off.
                if (script.mStall && at >= script.mStallAfter) {
                    Wait(script.mStallMs);
                    return false;
                }
                // Each piece is clipped so it never crosses the close or stall point. For example,
                // mCloseAfter 100 on a 4096-byte body writes 100 bytes, and the next call, at
                // offset 100, breaks off.
                size_t piece = std::min(length, _PIECE);
                if (script.mDripBytes > 0) {
                    piece = std::min(piece, script.mDripBytes);
                }
                if (script.mCloseAfter >= 0) {
                    piece = std::min<size_t>(piece, static_cast<size_t>(script.mCloseAfter - at));
                }
                if (script.mStall) {
                    piece = std::min<size_t>(piece, static_cast<size_t>(script.mStallAfter - at));
                }
                // Offsets count from the range start, so a 206 answer reads its bytes from there.
                int64_t source = start + at;
                bool written;
                if (generated) {
                    written = sink.write(PatternTable().data() + source % _PATTERN_PERIOD, piece);
                } else {
                    written = sink.write(body->data() + source, piece);
                }
                if (!written) {
                    return false;
                }
                // Dripping pauses after each piece, and stopping cuts the pause short and ends the
                // answer.
                if (script.mDripBytes > 0 && script.mDripMs > 0 && !Wait(script.mDripMs)) {
                    return false;
                }
                return true;
            },
            [this](bool) { mActive.fetch_sub(1); });
    }
};

ScriptedHttpServer::ScriptedHttpServer() : mImpl(std::make_unique<Impl>()) {
    Impl& impl = *mImpl;
    // Each delayed, stalled or dripping answer blocks its pool thread while it waits, so the pool
    // needs room for several at once.
    impl.mServer.new_task_queue = [] { return new httplib::ThreadPool(16); };
    impl.mServer.set_keep_alive_timeout(1);
    impl.mServer.set_read_timeout(2, 0);
    auto handler = [&impl](const httplib::Request& request, httplib::Response& response) {
        impl.Answer(request, response);
    };
    impl.mServer.Get(".*", handler);
    impl.mServer.Post(".*", handler);
    // If binding fails, the constructor returns with no listener thread and IsRunning false.
    impl.mPort = impl.mServer.bind_to_any_port("127.0.0.1");
    if (impl.mPort <= 0) {
        return;
    }
    impl.mListener = std::thread([&impl] { impl.mServer.listen_after_bind(); });
    // Polls up to 500 times at 2 ms, about one second, for the listener to start.
    for (int i = 0; i < 500 && !impl.mServer.is_running(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    impl.mRunning = impl.mServer.is_running();
}

ScriptedHttpServer::~ScriptedHttpServer() {
    {
        // mStopping is set under the wait mutex and waiters are woken before stop(), so providers
        // blocked in Wait return and the pool threads can finish before the listener is joined.
        std::lock_guard<std::mutex> guard(mImpl->mWaitMutex);
        mImpl->mStopping = true;
    }
    mImpl->mWaitCondition.notify_all();
    mImpl->mServer.stop();
    if (mImpl->mListener.joinable()) {
        mImpl->mListener.join();
    }
}

bool ScriptedHttpServer::IsRunning() const { return mImpl->mRunning; }
int ScriptedHttpServer::Port() const { return mImpl->mPort; }

std::string ScriptedHttpServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(mImpl->mPort) + path;
}

void ScriptedHttpServer::Script(const std::string& path, std::vector<HttpScript> scripts) {
    std::lock_guard<std::mutex> guard(mImpl->mMutex);
    mImpl->mScripts[path] = std::move(scripts);
}

void ScriptedHttpServer::Script(const std::string& path, HttpScript script) {
    Script(path, std::vector<HttpScript>{std::move(script)});
}

void ScriptedHttpServer::Serve(const std::string& path, const std::string& body) {
    HttpScript script;
    script.mBody = body;
    Script(path, std::move(script));
}

void ScriptedHttpServer::Redirect(const std::string& path, const std::string& target, int status) {
    HttpScript script;
    script.mStatus = status;
    script.mLocation = target;
    script.mBody = "moved";
    Script(path, std::move(script));
}

std::vector<RecordedRequest> ScriptedHttpServer::Requests() const {
    std::lock_guard<std::mutex> guard(mImpl->mMutex);
    return mImpl->mRequests;
}

std::vector<RecordedRequest> ScriptedHttpServer::Requests(const std::string& path) const {
    std::vector<RecordedRequest> out;
    std::lock_guard<std::mutex> guard(mImpl->mMutex);
    for (const RecordedRequest& request : mImpl->mRequests) {
        if (request.mPath == path) {
            out.push_back(request);
        }
    }
    return out;
}

size_t ScriptedHttpServer::RequestCount(const std::string& path) const {
    return Requests(path).size();
}

int ScriptedHttpServer::ActiveAnswers() const { return mImpl->mActive.load(); }

// Gives '0' plus (index mod 251) mod 75, a character from '0' to 'z'. For example, index 260 gives
// 9 and so '9', while index 80 gives 5 and so '5'.
char ScriptedHttpServer::PatternByte(int64_t index) {
    return static_cast<char>('0' + index % static_cast<int64_t>(_PATTERN_PERIOD) % 75);
}

// Builds the same bytes a generated body sends, so tests can compare what they received against
// it.
std::string ScriptedHttpServer::PatternBody(int64_t size) {
    std::string body(static_cast<size_t>(size), '\0');
    for (int64_t i = 0; i < size; ++i) {
        body[static_cast<size_t>(i)] = PatternByte(i);
    }
    return body;
}

} // namespace kavex::test
