#include "transfer/CookieSource.h"

#include <atomic>
#include <string>

#include "common/Log.h"

namespace kavex {

namespace {
std::atomic<ICookieSource*> gCookieSource{nullptr};
}

ICookieSource* SetCookieSource(ICookieSource* source) {
    return gCookieSource.exchange(source);
}

String CookieHost(const String& url) {
    std::u16string_view text = url.View();
    size_t start = 0;
    // The loop runs while start is at most the size, so a piece after the last separator is also
    // tried; a trailing separator gives one empty piece, then start passes the size and the loop
    // ends.
    while (start <= text.size()) {
        size_t end = text.find_first_of(u"/?", start);
        if (end == std::u16string_view::npos) {
            end = text.size();
        }
        String piece(text.substr(start, end - start));
        piece.Trim(u" \t");
        if (!piece.IsEmpty() && !piece.StartsWith(u"http")) {
            return piece;
        }
        start = end + 1;
    }
    return String();
}

namespace {

void LogCookies(const String& url, const String& cookies) {
    if (cookies.IsEmpty()) return;
    // The cookies carry the player's session: only their length is logged.
    std::string length = std::to_string(cookies.Length());
    String lengthText = String::FromUtf8(length);
    Trace(u"[MC] Got cookie of %ls: %ls", url.Text(), lengthText.Text());
}

} // namespace

String CookiesForUrl(const String& url) {
    ICookieSource* source = gCookieSource.load();
    String host = CookieHost(url);
    if (source == nullptr || host.IsEmpty()) {
        return String();
    }
    String cookies = source->CookiesFor(String(u"http://") + host);
    LogCookies(url, cookies);
    return cookies;
}

void RequestCookiesForUrl(const String& url, std::function<void(const String& cookies)> done) {
    ICookieSource* source = gCookieSource.load();
    String host = CookieHost(url);
    if (source == nullptr || host.IsEmpty()) {
        done(String());
        return;
    }
    source->RequestCookies(String(u"http://") + host, [url, done = std::move(done)](const String& cookies) {
        LogCookies(url, cookies);
        done(cookies);
    });
}

} // namespace kavex
