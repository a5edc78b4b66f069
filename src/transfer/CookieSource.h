// Cookies for the server information request. The browser's pages log the
// player in, so the cookie store belongs to the web host; it installs a
// source here once it exists. Until then every answer is empty.
#pragma once

#include "common/String.h"

namespace kavex {

class ICookieSource {
public:
    virtual ~ICookieSource() = default;
    // The cookies the web engine would send to `url` ("http://<host>"),
    // HTTP-only ones included, as one "name=value; ..." text; empty for none.
    virtual String CookiesFor(const String& url) = 0;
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

} // namespace kavex
