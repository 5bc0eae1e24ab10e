#include "platform/foundation/NSException.h"
#include "platform/foundation/NSURL.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using Text = std::optional<std::string>;

struct ParseCase {
    const char* text;
    Text scheme;
    Text host;
    std::optional<int> port;
    std::string path;
    Text query;
    Text fragment;
    Text user = std::nullopt;
    Text password = std::nullopt;
};

const ParseCase wellFormed[] = {
    {"http://example.com/a/b?c=d&e=f#g", "http", "example.com", {}, "/a/b", "c=d&e=f", "g"},
    {"http://user:pw@host:8080/p", "http", "host", 8080, "/p", {}, {}, "user", "pw"},
    {"http://user@host/", "http", "host", {}, "/", {}, {}, "user", {}},
    {"http://[::1]:8080/x", "http", "::1", 8080, "/x", {}, {}},
    {"http://[2001:db8::7]", "http", "2001:db8::7", {}, "", {}, {}},
    {"http://host:/p", "http", "host", {}, "/p", {}, {}},
    {"http://host:65535", "http", "host", 65535, "", {}, {}},
    {"http://host:0/", "http", "host", 0, "/", {}, {}},
    {"HTTP://Example.COM/", "HTTP", "Example.COM", {}, "/", {}, {}},
    {"http://a/?", "http", "a", {}, "/", "", {}},
    {"http://a/#", "http", "a", {}, "/", {}, ""},
    {"http://a/%e9%20x;p=1", "http", "a", {}, "/%e9%20x;p=1", {}, {}},
    {"http://a/x?q=a%20b&k=$,;:@+/?", "http", "a", {}, "/x", "q=a%20b&k=$,;:@+/?", {}},
    {"file:///tmp/x", "file", {}, {}, "/tmp/x", {}, {}},
    {"tel:+1-555-0100", "tel", {}, {}, "+1-555-0100", {}, {}},
    {"tel://5550100", "tel", "5550100", {}, "", {}, {}},
    {"mailto:?subject=a%20b&body=x", "mailto", {}, {}, "", "subject=a%20b&body=x", {}},
    {"ravez://launch?url=http%3A%2F%2Fx.test%2F",
     "ravez",
     "launch",
     {},
     "",
     "url=http%3A%2F%2Fx.test%2F",
     {}},
    {"ravez:closecanvas", "ravez", {}, {}, "closecanvas", {}, {}},
    {"itms://store.test/app/id1?mt=8", "itms", "store.test", {}, "/app/id1", "mt=8", {}},
    {"about:blank", "about", {}, {}, "blank", {}, {}},
    {"/relative/path?x", {}, {}, {}, "/relative/path", "x", {}},
    {"//host/p", {}, "host", {}, "/p", {}, {}},
    {"a/b:c", {}, {}, {}, "a/b:c", {}, {}},
    {"?only", {}, {}, {}, "", "only", {}},
    {"http://x.test/it's(*)!~", "http", "x.test", {}, "/it's(*)!~", {}, {}},
};

TEST(NSURL, TakesWellFormedTextApart) {
    for (const ParseCase& c : wellFormed) {
        SCOPED_TRACE(c.text);
        auto url = NSURL::URLWithString(c.text);
        ASSERT_TRUE(url);
        EXPECT_EQ(url->absoluteString(), c.text);
        EXPECT_EQ(url->scheme(), c.scheme);
        EXPECT_EQ(url->host(), c.host);
        EXPECT_EQ(url->port(), c.port);
        EXPECT_EQ(url->percentEncodedPath(), c.path);
        EXPECT_EQ(url->query(), c.query);
        EXPECT_EQ(url->fragment(), c.fragment);
        EXPECT_EQ(url->user(), c.user);
        EXPECT_EQ(url->password(), c.password);
    }
}

TEST(NSURL, RefusesMalformedText) {
    const char* malformed[] = {
        "",
        "http://a b/",
        "http://a/b c",
        " http://a/",
        "http://a/\t",
        "http://a/\n",
        "http://a/%zz",
        "http://a/%2",
        "http://a/x%",
        "http://a/#x#y",
        "http://a/b[1]",
        "http://a/?d[coord]=1",
        "http://a/caf\xC3\xA9",
        "http://a/\"q\"",
        "http://a/<b>",
        "http://a/{x}",
        "http://a/x|y",
        "http://a/x\\y",
        "http://a/x^y",
        "http://a/x`y",
        "http://host:65536/",
        "http://host:8a/",
        "http://host:-1/",
        "http://a@b@c/",
        "http://[::1/",
        "http://[zz]/",
        "http://[fe80::1%25eth0]/",
        "http://[::1]x/",
        "http://h[1]/",
        ":x",
        "1a:x",
        "a_b:x",
    };
    for (const char* text : malformed) {
        SCOPED_TRACE(text);
        EXPECT_EQ(NSURL::URLWithString(text), nullptr);
    }
    EXPECT_EQ(NSURL::URLWithString(std::string_view("http://a/\0b", 11)), nullptr);
}

TEST(NSURL, AbsentTextRaisesInvalidArgument) {
    auto base = NSURL::URLWithString("http://a/");
    for (bool withBase : {false, true}) {
        try {
            if (withBase)
                NSURL::URLWithString(std::nullopt, base);
            else
                NSURL::URLWithString(std::nullopt);
            ADD_FAILURE() << "no exception";
        } catch (const NSException& e) {
            EXPECT_EQ(e.name(), NSInvalidArgumentException);
        }
    }
}

TEST(NSURL, PathIsDecodedWithoutTrailingSlash) {
    struct Case {
        const char* text;
        std::optional<std::string> path;
    } cases[] = {
        {"http://h/a%20b/", "/a b"},
        {"http://h/caf%C3%A9/id1", "/caf\xC3\xA9/id1"},
        {"http://h", ""},
        {"http://h/", "/"},
        {"http://h/v/x?q", "/v/x"},
        {"http://h/%FF", std::nullopt},
        {"tel:5550100", "5550100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto url = NSURL::URLWithString(c.text);
        ASSERT_TRUE(url);
        EXPECT_EQ(url->path(), c.path);
    }
}

TEST(NSURL, ResolvesReferencesAgainstABase) {
    // The reference resolution examples of RFC 3986, 5.4, and a few redirect locations.
    auto base = NSURL::URLWithString("http://a/b/c/d;p?q");
    ASSERT_TRUE(base);
    struct Case {
        const char* reference;
        const char* resolved;
    } cases[] = {
        {"g:h", "g:h"},
        {"g", "http://a/b/c/g"},
        {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},
        {"//g", "http://g"},
        {"?y", "http://a/b/c/d;p?y"},
        {"g?y", "http://a/b/c/g?y"},
        {"#s", "http://a/b/c/d;p?q#s"},
        {"g#s", "http://a/b/c/g#s"},
        {";x", "http://a/b/c/;x"},
        {".", "http://a/b/c/"},
        {"./", "http://a/b/c/"},
        {"..", "http://a/b/"},
        {"../", "http://a/b/"},
        {"../g", "http://a/b/g"},
        {"../..", "http://a/"},
        {"../../g", "http://a/g"},
        {"../../../g", "http://a/g"},
        {"../../../../g", "http://a/g"},
        {"/./g", "http://a/g"},
        {"/../g", "http://a/g"},
        {"g.", "http://a/b/c/g."},
        {".g", "http://a/b/c/.g"},
        {"g..", "http://a/b/c/g.."},
        {"..g", "http://a/b/c/..g"},
        {"./../g", "http://a/b/g"},
        {"./g/.", "http://a/b/c/g/"},
        {"g/./h", "http://a/b/c/g/h"},
        {"g/../h", "http://a/b/c/h"},
        {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
        {"g;x=1/../y", "http://a/b/c/y"},
        {"g?y/./x", "http://a/b/c/g?y/./x"},
        {"g#s/../x", "http://a/b/c/g#s/../x"},
        {"http:g", "http:g"},
        {"https://other:8443/x/../y?z", "https://other:8443/y?z"},
        {"//[::1]:81/p", "http://[::1]:81/p"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reference);
        auto url = NSURL::URLWithString(c.reference, base);
        ASSERT_TRUE(url);
        EXPECT_EQ(url->absoluteString(), c.resolved);
    }

    auto resolved = NSURL::URLWithString("//[::1]:81/p?q", base);
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->scheme(), "http");
    EXPECT_EQ(resolved->host(), "::1");
    EXPECT_EQ(resolved->port(), 81);
    EXPECT_EQ(resolved->query(), "q");

    auto noPath = NSURL::URLWithString("http://a");
    EXPECT_EQ(NSURL::URLWithString("x", noPath)->absoluteString(), "http://a/x");
    EXPECT_EQ(NSURL::URLWithString("a b", base), nullptr);
    EXPECT_EQ(NSURL::URLWithString("//host:99999/", base), nullptr);
    EXPECT_EQ(NSURL::URLWithString("", base), nullptr);
    EXPECT_EQ(NSURL::URLWithString("g", nullptr)->absoluteString(), "g");
}

TEST(NSURL, DotSegmentsNeverTurnAPathIntoAnAuthority) {
    auto base = NSURL::URLWithString("s:/a/b");
    auto url = NSURL::URLWithString("..//c", base);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->host(), std::nullopt);
    auto reread = NSURL::URLWithString(url->absoluteString());
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->host(), std::nullopt);
    EXPECT_EQ(reread->path(), url->path());
}

TEST(NSURL, ResolvingAgainstARelativeBaseNeverTurnsAPathIntoAScheme) {
    auto base = NSURL::URLWithString("../:./-z/x??");
    ASSERT_TRUE(base);
    auto url = NSURL::URLWithString("../x/./y?z#w", base);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->absoluteString(), "./:./x/y?z#w");
    EXPECT_EQ(url->scheme(), std::nullopt);
    auto reread = NSURL::URLWithString(url->absoluteString());
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->scheme(), std::nullopt);
    EXPECT_EQ(reread->path(), url->path());
}

TEST(NSURL, FileURLsEscapeThePath) {
    auto url = NSURL::fileURLWithPath("/tmp/a b#c?d%e/caf\xC3\xA9");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->absoluteString(), "file:///tmp/a%20b%23c%3Fd%25e/caf%C3%A9");
    EXPECT_EQ(url->path(), "/tmp/a b#c?d%e/caf\xC3\xA9");
    EXPECT_TRUE(url->isFileURL());
    EXPECT_FALSE(NSURL::URLWithString("http://a/")->isFileURL());
    EXPECT_TRUE(NSURL::URLWithString("FILE:///x")->isFileURL());

    auto relative = NSURL::fileURLWithPath("sounds/x.wav");
    ASSERT_TRUE(relative);
    ASSERT_TRUE(relative->path());
    EXPECT_TRUE(relative->path()->starts_with("/"));
    EXPECT_TRUE(relative->path()->ends_with("/sounds/x.wav"));
}

} // namespace
