// The cookie rules of the headless engine's store, as a table: what a
// Set-Cookie from one address sends to another.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/headless/HeadlessCookieJar.h"

namespace kavex::ui {
namespace {

// Each row stores one Set-Cookie header received from `from` and expects the exact Cookie header
// for `to`. For example, Domain=example.com set by badexample.com is refused because a domain
// match must end on a dot boundary, and Path=/app does not cover /application because a path match
// must end on a slash.
TEST(HeadlessCookieJarTest, SetCookieRulesDecideWhereCookiesGo) {
    struct Case {
        const char* name;
        std::string from;
        std::string setCookie;
        std::string to;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"host only", "http://a.example.com/x", "c=1", "http://b.example.com/", ""},
        {"host only same host", "http://a.example.com/", "c=1", "http://A.EXAMPLE.com/", "c=1"},
        {"parent domain", "http://a.example.com/", "c=1; Domain=.example.com", "http://b.example.com/", "c=1"},
        {"foreign domain refused", "http://a.example.com/", "c=1; Domain=other.com", "http://other.com/", ""},
        {"suffix is not a domain", "http://badexample.com/", "c=1; Domain=example.com", "http://example.com/", ""},
        {"numeric host has no parent", "http://127.0.0.1/", "c=1; Domain=0.0.1", "http://127.0.0.1/", ""},
        {"default path is the folder", "http://h/app/login", "c=1", "http://h/other", ""},
        {"default path inside", "http://h/app/login", "c=1", "http://h/app/game", "c=1"},
        {"path prefix needs a slash", "http://h/", "c=1; Path=/app", "http://h/application", ""},
        {"secure only over https", "https://h/", "c=1; Secure; Path=/", "http://h/", ""},
        {"secure over https", "https://h/", "c=1; Secure; Path=/", "https://h/", "c=1"},
        {"expired", "http://h/", "c=1; Path=/; Expires=Thu, 01 Jan 1970 00:00:00 GMT", "http://h/", ""},
        {"max-age wins over expires", "http://h/", "c=1; Path=/; Max-Age=60; Expires=Thu, 01 Jan 1970 00:00:00 GMT",
         "http://h/", "c=1"},
        {"no equals sign", "http://h/", "garbage", "http://h/", ""},
        {"not an address", "nonsense", "c=1", "http://h/", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh jar per row keeps one case's cookies out of the next.
        HeadlessCookieJar jar;
        jar.Store(c.from, c.setCookie);
        EXPECT_EQ(jar.CookieHeader(c.to), c.expected);
    }
}

// Later headers act on cookies already stored, which the table cannot show since each of its rows
// starts empty.
TEST(HeadlessCookieJarTest, ALaterCookieReplacesAndAnExpiredOneDeletes) {
    HeadlessCookieJar jar;
    jar.Store("http://h/", "sid=old; Path=/");
    jar.Store("http://h/", "lang=en; Path=/");
    // sid stored again with the same path replaces the old value, so only sid=new is sent.
    jar.Store("http://h/", "sid=new; Path=/");
    EXPECT_EQ(jar.CookieHeader("http://h/"), "lang=en; sid=new");
    // Max-Age=0 deletes the stored lang even though the value is empty.
    jar.Store("http://h/", "lang=; Path=/; Max-Age=0");
    EXPECT_EQ(jar.CookieHeader("http://h/"), "sid=new");
}

} // namespace
} // namespace kavex::ui
