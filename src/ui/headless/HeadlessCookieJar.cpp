/*
 * Keeps the jar's cookie list behind one mutex, so Store, CookieHeader and Clear may run on any
 * thread. Store splits the answering address with libcurl, reads the name=value pair and then each
 * attribute, and works out the domain, path, expiry and flags. It then removes any cookie with the
 * same name, domain and path, and adds the new one unless it has already expired. CookieHeader
 * first drops expired cookies from the list. It then keeps those whose host, path and scheme fit
 * the request, orders them by path length and joins them.
 */
#include "ui/headless/HeadlessCookieJar.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>

namespace kavex::ui {

namespace {

// Address pieces as libcurl reports them; the host is lower-cased and an empty path becomes "/".
struct UrlParts {
    std::string scheme, host, path;
};

// Splits an address with libcurl's parser, so that the cookie rules see the
// same host and path as the transfer that carries them.
bool SplitUrl(const std::string& url, UrlParts* parts) {
    CURLU* handle = curl_url();
    if (handle == nullptr) {
        return false;
    }
    // After a failed parse `ok` stays false, every `take` leaves its field unchanged, and the
    // result is false.
    bool ok = curl_url_set(handle, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
    auto take = [&](CURLUPart part, std::string* out) {
        char* text = nullptr;
        if (ok && curl_url_get(handle, part, &text, 0) == CURLUE_OK && text != nullptr) {
            *out = text;
        }
        // curl_free accepts the null left when a part is absent.
        curl_free(text);
    };
    take(CURLUPART_SCHEME, &parts->scheme);
    take(CURLUPART_HOST, &parts->host);
    take(CURLUPART_PATH, &parts->path);
    curl_url_cleanup(handle);
    for (char& c : parts->host) {
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    if (parts->path.empty()) {
        parts->path = "/";
    }
    // An address that libcurl parses but that has no host still fails here, so neither Store nor
    // CookieHeader acts on it.
    return ok && !parts->host.empty();
}

// Only spaces and tabs count as blanks; an all-blank text gives an empty string.
std::string Trimmed(const std::string& text) {
    size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos) {
        return std::string();
    }
    size_t end = text.find_last_not_of(" \t");
    return text.substr(start, end - start + 1);
}

std::string Lower(std::string text) {
    for (char& c : text) {
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return text;
}

bool DomainMatches(const std::string& host, const std::string& domain) {
    if (host == domain) {
        return true;
    }
    return host.size() > domain.size() && host.compare(host.size() - domain.size(), domain.size(), domain) == 0 &&
           host[host.size() - domain.size() - 1] == '.';
}

// The cookie path must be a prefix that ends at a segment boundary. "/docs" fits "/docs" and
// "/docs/x" but not "/docsx", and "/docs/" fits "/docs/x" through its trailing slash.
bool PathMatches(const std::string& requestPath, const std::string& cookiePath) {
    if (requestPath.compare(0, cookiePath.size(), cookiePath) != 0) {
        return false;
    }
    return requestPath.size() == cookiePath.size() || cookiePath.back() == '/' ||
           requestPath[cookiePath.size()] == '/';
}

// Digits and dots only (IPv4), any colon (IPv6), or a bracketed literal; the host is never empty
// here because SplitUrl refused that.
bool IsIpAddress(const std::string& host) {
    return host.find_first_not_of("0123456789.") == std::string::npos || host.find(':') != std::string::npos ||
           host.front() == '[';
}

} // namespace

void HeadlessCookieJar::Store(const std::string& url, const std::string& setCookie) {
    UrlParts parts;
    if (!SplitUrl(url, &parts)) {
        return;
    }
    // With no ';' the whole header is the pair, and `semicolon` is npos, so the attribute loop
    // below never runs.
    size_t semicolon = setCookie.find(';');
    std::string pair = setCookie.substr(0, semicolon);
    size_t equals = pair.find('=');
    if (equals == std::string::npos) {
        return;
    }
    Cookie cookie;
    cookie.name = Trimmed(pair.substr(0, equals));
    cookie.value = Trimmed(pair.substr(equals + 1));
    if (cookie.name.empty()) {
        return;
    }
    cookie.domain = parts.host;
    size_t lastSlash = parts.path.rfind('/');
    // Default path is the request path up to its last slash: "/a/b/c" gives "/a/b", while "/index"
    // (slash at 0) gives "/".
    cookie.path = lastSlash == 0 || lastSlash == std::string::npos ? "/" : parts.path.substr(0, lastSlash);

    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    bool haveMaxAge = false;
    size_t pos = semicolon;
    // Each turn takes the text between this ';' and the next one, so "a=1; Path=/x; Secure" yields
    // " Path=/x" and then " Secure".
    while (pos != std::string::npos) {
        size_t next = setCookie.find(';', pos + 1);
        std::string attribute = setCookie.substr(pos + 1, next == std::string::npos ? std::string::npos : next - pos - 1);
        pos = next;
        size_t eq = attribute.find('=');
        std::string key = Lower(Trimmed(attribute.substr(0, eq)));
        std::string value = eq == std::string::npos ? std::string() : Trimmed(attribute.substr(eq + 1));
        if (key == "domain" && !value.empty()) {
            std::string domain = Lower(value.front() == '.' ? value.substr(1) : value);
            // A server may widen a cookie to its own parent domain, never to
            // another site's, and an address given as numbers has no parent.
            if (domain.empty() || !DomainMatches(parts.host, domain) ||
                (IsIpAddress(parts.host) && domain != parts.host)) {
                return;
            }
            cookie.domain = domain;
            cookie.hostOnly = false;
        } else if (key == "path" && !value.empty() && value.front() == '/') {
            cookie.path = value;
        } else if (key == "max-age" && !value.empty()) {
            char* stop = nullptr;
            long long seconds = std::strtoll(value.c_str(), &stop, 10);
            // Only a fully numeric value counts, so "12abc" is ignored. Zero or a negative value
            // sets expiry 0, which the check below treats as past, so the cookie is deleted.
            if (stop != nullptr && *stop == '\0') {
                haveMaxAge = true;
                cookie.expires = seconds <= 0 ? 0 : now + seconds;
            }
        } else if (key == "expires" && !haveMaxAge && !value.empty()) {
            time_t when = curl_getdate(value.c_str(), nullptr);
            if (when != -1) {
                cookie.expires = static_cast<int64_t>(when);
            }
        } else if (key == "secure") {
            cookie.secure = true;
        } else if (key == "httponly") {
            cookie.httpOnly = true;
        }
    }

    std::lock_guard<std::mutex> guard(mMutex);
    // The old cookie is removed even when the new one has already expired, which is how a past
    // expiry deletes it.
    mCookies.erase(std::remove_if(mCookies.begin(), mCookies.end(),
                                  [&](const Cookie& old) {
                                      return old.name == cookie.name && old.domain == cookie.domain &&
                                             old.path == cookie.path;
                                  }),
                   mCookies.end());
    if (cookie.expires < 0 || cookie.expires > now) {
        mCookies.push_back(std::move(cookie));
    }
}

std::string HeadlessCookieJar::CookieHeader(const std::string& url) {
    UrlParts parts;
    if (!SplitUrl(url, &parts)) {
        return std::string();
    }
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    std::vector<const Cookie*> matching;
    std::lock_guard<std::mutex> guard(mMutex);
    // Expired cookies are purged here as well, so reading the jar also shrinks it.
    mCookies.erase(std::remove_if(mCookies.begin(), mCookies.end(),
                                  [&](const Cookie& c) { return c.expires >= 0 && c.expires <= now; }),
                   mCookies.end());
    for (const Cookie& cookie : mCookies) {
        // A host-only cookie needs the exact host; a Domain cookie also goes to subdomains.
        bool hostOk = cookie.hostOnly ? parts.host == cookie.domain : DomainMatches(parts.host, cookie.domain);
        if (hostOk && PathMatches(parts.path, cookie.path) && (!cookie.secure || parts.scheme == "https")) {
            matching.push_back(&cookie);
        }
    }
    // Stable, so cookies with equal path lengths keep their store order; a replaced cookie moves
    // to the end because Store appends it.
    std::stable_sort(matching.begin(), matching.end(),
                     [](const Cookie* a, const Cookie* b) { return a->path.size() > b->path.size(); });
    std::string header;
    for (const Cookie* cookie : matching) {
        if (!header.empty()) {
            header += "; ";
        }
        header += cookie->name + "=" + cookie->value;
    }
    return header;
}

void HeadlessCookieJar::Clear() {
    std::lock_guard<std::mutex> guard(mMutex);
    mCookies.clear();
}

} // namespace kavex::ui
