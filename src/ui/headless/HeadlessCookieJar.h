// The headless web engine's cookie store.
//
// Cookies arrive in Set-Cookie headers and go back in the Cookie header of
// later requests, with the usual rules: a cookie without Domain belongs to
// its host alone; Domain must cover the answering host (a foreign domain is
// refused); Path defaults to the folder of the request path; Max-Age wins
// over Expires; an expiry in the past deletes; Secure cookies go only to
// https. HttpOnly is kept but changes nothing here, since the program's own
// readers (the server information request) are entitled to those cookies.
// All members may be called from any thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace kavex::ui {

class HeadlessCookieJar {
public:
    // Takes one Set-Cookie header value received from `url`.
    void Store(const std::string& url, const std::string& setCookie);
    // "name=value; name2=value2" for a request to `url` (longer paths first);
    // empty when nothing matches or the address has no host.
    std::string CookieHeader(const std::string& url);
    void Clear();

private:
    struct Cookie {
        std::string name, value, domain, path;
        bool hostOnly = true;
        bool secure = false;
        bool httpOnly = false;
        int64_t expires = -1; // seconds since the epoch; -1: for the session
    };

    std::mutex mMutex;
    std::vector<Cookie> mCookies;
};

} // namespace kavex::ui
