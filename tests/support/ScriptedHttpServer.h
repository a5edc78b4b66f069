// A scripted HTTP server on 127.0.0.1 for tests, after the manner of curl's
// test servers: every path answers from a list of scripts (status, headers,
// body, delays, stalls, drips, early closes, Range handling, redirects), and
// every request is recorded with its headers so a test can check what the
// client sent.
//
// The server listens on a free port chosen by the system and runs until the
// object is destroyed; stalled and dripping answers end promptly then.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kavex::test {

struct HttpScript {
    int mStatus = 200;
    // The body; when mBodySize is set instead, a generated body of that many
    // bytes (PatternByte) is served without being held in memory.
    std::string mBody;
    int64_t mBodySize = -1;
    std::string mContentType = "application/octet-stream";
    // Extra response headers.
    std::vector<std::pair<std::string, std::string>> mHeaders;
    // Sets the Location header (redirects).
    std::string mLocation;
    // Milliseconds to wait before the answer starts.
    int mDelayMs = 0;
    // Sends the headers and then nothing: for mStallMs milliseconds, or until
    // the server stops when it is negative; then the connection is closed.
    bool mStall = false;
    int mStallMs = -1;
    // Bytes to stall after (with mStall): the body is sent up to here first.
    int64_t mStallAfter = 0;
    // Closes the connection after this many body bytes (of this answer),
    // although the declared length promises the whole body.
    int64_t mCloseAfter = -1;
    // Answers a Range request with 200 and the whole body.
    bool mIgnoreRange = false;
    // Sends the body in pieces of mDripBytes with mDripMs between them.
    size_t mDripBytes = 0;
    int mDripMs = 0;
    // Sends a generated body without a length (chunked) that never ends:
    // it goes on until the client hangs up or the server stops.
    bool mEndless = false;
    // How many requests this script answers before the next script of the
    // path takes over; -1: all of them. The last script never runs out.
    int mTimes = -1;
};

struct RecordedRequest {
    std::string mMethod;
    std::string mPath;
    std::string mQuery;
    std::multimap<std::string, std::string> mHeaders;

    // The first value of a header (names compared without case), or empty.
    std::string Header(const std::string& name) const;
};

class ScriptedHttpServer {
public:
    ScriptedHttpServer();
    ~ScriptedHttpServer();
    ScriptedHttpServer(const ScriptedHttpServer&) = delete;
    ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;

    // False when the server could not bind or start.
    bool IsRunning() const;
    int Port() const;
    // "http://127.0.0.1:<port>" followed by the path.
    std::string Url(const std::string& path) const;

    // Replaces the scripts of a path (the path without its query).
    void Script(const std::string& path, std::vector<HttpScript> scripts);
    void Script(const std::string& path, HttpScript script);
    // A plain 200 answer with this body.
    void Serve(const std::string& path, const std::string& body);
    // A 302 from `path` to `target` (a path of this server or a full URL).
    void Redirect(const std::string& path, const std::string& target, int status = 302);

    std::vector<RecordedRequest> Requests() const;
    std::vector<RecordedRequest> Requests(const std::string& path) const;
    size_t RequestCount(const std::string& path) const;
    // Requests still being answered.
    int ActiveAnswers() const;

    // Byte i of a generated body.
    static char PatternByte(int64_t index);
    static std::string PatternBody(int64_t size);

private:
    struct Impl;
    std::unique_ptr<Impl> mImpl;
};

} // namespace kavex::test
