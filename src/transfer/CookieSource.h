// Cookies for the server information request. The browser's pages log the
// player in, so the cookie store belongs to the web host; it installs a
// source here once it exists. Until then every answer is empty.
#pragma once

#include <functional>

#include "common/String.h"

namespace kavex {

class ICookieSource {
public:
    virtual ~ICookieSource() = default;
    // The cookies the web engine would send to `url` ("http://<host>"),
    // HTTP-only ones included, as one "name=value; ..." text; empty for none.
    virtual String CookiesFor(const String& url) = 0;
    // The same cookies, given to `done` when the store has answered, on the
    // thread that asked (the user-interface thread), never by making that
    // thread wait. A store that knows them at once may call `done` before
    // returning. `done` may never come; whoever asks keeps a time limit.
    virtual void RequestCookies(const String& url, std::function<void(const String& cookies)> done) {
        done(CookiesFor(url));
    }
};

// Installs the source (null removes it) and returns the previous one. The
// source must outlive its installation.
ICookieSource* SetCookieSource(ICookieSource* source);

// The host of an address: the first non-empty piece between "/" and "?"
// (trimmed of spaces and tabs) that does not begin with "http".
String CookieHost(const String& url);

// The cookies for an address, asked of the installed source for
// "http://<host>". Logs that cookies were found and how long they are, never
// what they are.
String CookiesForUrl(const String& url);
// The same, asked of the source without waiting (ICookieSource::RequestCookies);
// without a source or host `done` gets the empty text at once.
void RequestCookiesForUrl(const String& url, std::function<void(const String& cookies)> done);

} // namespace kavex
