#include "platform/net/NSURLConnection.h"

#include "platform/foundation/NSUserDefaults.h"
#include "platform/foundation/RunLoop.h"
#include "tests/support/TestSupport.h"
#include "tests/support/VirtualTime.h"
#include "tests/support/http/RefusedPort.h"
#include "tests/support/http/TestHttpServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace {

// Records what a connection tells it; the body restarts with each response, as a download's does.
class Recorder : public NSURLConnectionDelegate {
public:
    std::vector<int> statuses;
    std::vector<std::string> responseURLs;
    std::vector<std::string> proposedURLs;
    std::string body;
    std::vector<std::size_t> pieces;
    std::optional<NSHTTPURLResponse> lastResponse;
    std::optional<NSError> error;
    bool finished = false;
    int calls = 0;

    std::function<std::shared_ptr<NSURLRequest>(NSURLConnection&, std::shared_ptr<NSURLRequest>)> onRedirect;
    std::function<void(NSURLConnection&)> onResponse;

    bool ended() const { return finished || error.has_value(); }

    std::shared_ptr<NSURLRequest> willSendRequest(NSURLConnection& connection,
                                                  std::shared_ptr<NSURLRequest> request,
                                                  const NSURLResponse&) override {
        ++calls;
        proposedURLs.push_back(request->URL()->absoluteString());
        return onRedirect ? onRedirect(connection, std::move(request)) : request;
    }
    void didReceiveResponse(NSURLConnection& connection, const NSURLResponse& response) override {
        ++calls;
        lastResponse = dynamic_cast<const NSHTTPURLResponse&>(response);
        statuses.push_back(lastResponse->statusCode());
        responseURLs.push_back(response.URL()->absoluteString());
        body.clear();
        if (onResponse)
            onResponse(connection);
    }
    void didReceiveData(NSURLConnection&, const Bytes& data) override {
        ++calls;
        body.append(data.begin(), data.end());
        pieces.push_back(data.size());
    }
    void didFailWithError(NSURLConnection&, const NSError& e) override {
        ++calls;
        EXPECT_FALSE(ended());
        error = e;
    }
    void connectionDidFinishLoading(NSURLConnection&) override {
        ++calls;
        EXPECT_FALSE(ended());
        finished = true;
    }
};

class NSURLConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Settings of the machine's user (a proxy above all) must not reach these tests.
        previousDefaults_ = NSUserDefaults::standardUserDefaults();
        useDefaults({});
    }
    void TearDown() override { NSUserDefaults::setStandardUserDefaults(previousDefaults_); }

    void useDefaults(std::vector<std::string> arguments) {
        NSUserDefaults::setStandardUserDefaults(std::make_shared<NSUserDefaults>(
            NSUserDefaults::Options{"", std::move(arguments), ProcessEnvironment()}));
    }

    NSURLRequest request(const std::string& pathAndQuery) const {
        return NSURLRequest(NSURL::URLWithString(server.url(pathAndQuery)));
    }
    std::shared_ptr<NSURLConnection> start(const NSURLRequest& request) {
        auto connection = NSURLConnection::connectionWithRequest(request, delegate);
        EXPECT_TRUE(connection);
        return connection;
    }
    std::shared_ptr<NSURLConnection> get(const std::string& pathAndQuery) {
        return start(request(pathAndQuery));
    }
    void runUntilEnded() {
        // The bound only matters when a test fails; it is generous, as some bodies are 64 MB.
        ASSERT_TRUE(RunLoop::main().runUntil([this] { return delegate->ended(); }, 60)) << "no outcome";
    }
    long failureCode() const { return delegate->error ? delegate->error->code() : 0; }

    TestHttpServer server;
    std::shared_ptr<Recorder> delegate = std::make_shared<Recorder>();

private:
    std::shared_ptr<NSUserDefaults> previousDefaults_;
};

TEST_F(NSURLConnectionTest, GetSendsTheRequestAsGivenAndDeliversTheResponse) {
    server.setReply("/page", {.status = 200,
                              .headers = {{"Content-Type", "Text/HTML; charset=utf-8"}, {"X-Answer", "42"}},
                              .body = "hello"});
    NSURLRequest plain = request("/page?q=1");
    plain.setValueForHTTPHeaderField("Clatterbox/1.0", "User-Agent");
    auto connection = start(plain);
    runUntilEnded();

    EXPECT_TRUE(delegate->finished);
    EXPECT_EQ(delegate->body, "hello");
    const auto& response = *delegate->lastResponse;
    EXPECT_EQ(response.statusCode(), 200);
    EXPECT_EQ(response.URL()->absoluteString(), server.url("/page?q=1"));
    EXPECT_EQ(response.valueForHTTPHeaderField("x-answer"), "42");
    EXPECT_EQ(response.MIMEType(), "text/html");
    EXPECT_EQ(response.expectedContentLength(), 5);

    auto received = server.requests().at(0);
    EXPECT_EQ(received.method, "GET");
    EXPECT_EQ(received.path, "/page");
    EXPECT_EQ(received.query, "q=1");
    EXPECT_EQ(received.header("User-Agent"), "Clatterbox/1.0");
    for (const char* added :
         {"Content-Type", "Content-Length", "Expect", "Cache-Control", "Pragma", "Accept-Encoding"})
        EXPECT_FALSE(received.header(added)) << added;
}

// The server names the paths it serves; dot segments and escapes in them are its business, so
// they reach it exactly as written.
TEST_F(NSURLConnectionTest, PathsGoOutAsWritten) {
    for (const char* path : {"/img/./a/../main.png", "/static/iphone/img/../../x.png", "/a/.", "/a/..",
                             "/a/%2e%2E/b", "//double//slash", "/a/b/../../../../c"}) {
        SCOPED_TRACE(path);
        delegate = std::make_shared<Recorder>();
        std::size_t before = server.requestCount();
        auto connection = get(std::string(path) + "?q=1");
        runUntilEnded();
        ASSERT_EQ(server.requestCount(), before + 1);
        auto received = server.requests().back();
        EXPECT_EQ(received.path, path);
        EXPECT_EQ(received.query, "q=1");
    }
}

TEST_F(NSURLConnectionTest, ErrorStatusesAreResponsesNotFailures) {
    for (int status : {399, 404, 500}) {
        SCOPED_TRACE(status);
        delegate = std::make_shared<Recorder>();
        server.setReply("/status", {.status = status, .body = "text"});
        auto connection = get("/status");
        runUntilEnded();
        EXPECT_TRUE(delegate->finished);
        EXPECT_EQ(delegate->statuses, std::vector<int>{status});
        EXPECT_EQ(delegate->body, "text");
    }
}

TEST_F(NSURLConnectionTest, PostSendsItsBodyEvenWhenEmpty) {
    server.setReply("/post", {});
    for (std::string body : {"{\"a\":1}", ""}) {
        SCOPED_TRACE(body);
        delegate = std::make_shared<Recorder>();
        NSURLRequest post = request("/post");
        post.setHTTPMethod("POST");
        post.setHTTPBody(bytesOf(body));
        auto connection = start(post);
        runUntilEnded();

        auto received = server.requests().back();
        EXPECT_EQ(received.method, "POST");
        EXPECT_EQ(received.body, body);
        EXPECT_EQ(received.header("Content-Length"), std::to_string(body.size()));
        EXPECT_FALSE(received.header("Content-Type"));
        EXPECT_FALSE(received.header("Expect"));
    }
}

TEST_F(NSURLConnectionTest, IgnoringCachedDataAsksForFreshData) {
    server.setReply("/fresh", {});
    for (auto policy : {NSURLRequestCachePolicy::ReloadIgnoringLocalCacheData,
                        NSURLRequestCachePolicy::ReloadIgnoringLocalAndRemoteCacheData}) {
        SCOPED_TRACE(static_cast<int>(policy));
        delegate = std::make_shared<Recorder>();
        auto connection = start(NSURLRequest(NSURL::URLWithString(server.url("/fresh")), policy));
        runUntilEnded();
        auto received = server.requests().back();
        EXPECT_EQ(received.header("Cache-Control"), "no-cache");
        EXPECT_EQ(received.header("Pragma"), "no-cache");
    }
}

TEST_F(NSURLConnectionTest, RedirectsReportEveryHop) {
    server.setReply("/a", {.status = 301, .headers = {{"Location", "b?x=1"}}, .body = "moved"});
    server.setRedirect("/b", server.url("/c"), 302);
    server.setReply("/c", {.body = "done"});
    auto connection = get("/a");
    runUntilEnded();

    EXPECT_TRUE(delegate->finished);
    EXPECT_EQ(delegate->statuses, (std::vector<int>{301, 302, 200}));
    EXPECT_EQ(delegate->responseURLs,
              (std::vector<std::string>{server.url("/a"), server.url("/b?x=1"), server.url("/c")}));
    EXPECT_EQ(delegate->proposedURLs, (std::vector<std::string>{server.url("/b?x=1"), server.url("/c")}));
    EXPECT_EQ(delegate->body, "done");
    EXPECT_EQ(connection->currentRequest().URL()->absoluteString(), server.url("/c"));
    EXPECT_EQ(connection->originalRequest().URL()->absoluteString(), server.url("/a"));
}

TEST_F(NSURLConnectionTest, RedirectedPostKeepsItsMethodOnlyFor307And308) {
    server.setReply("/target", {});
    struct Case {
        int status;
        const char* method;
        const char* body;
    };
    for (Case c : {Case{301, "GET", ""}, Case{302, "GET", ""}, Case{303, "GET", ""},
                   Case{307, "POST", "data"}, Case{308, "POST", "data"}}) {
        SCOPED_TRACE(c.status);
        delegate = std::make_shared<Recorder>();
        server.setRedirect("/moved", "/target", c.status);
        NSURLRequest post = request("/moved");
        post.setHTTPMethod("POST");
        post.setHTTPBody(bytesOf("data"));
        post.setValueForHTTPHeaderField("text/plain", "Content-Type");
        auto connection = start(post);
        runUntilEnded();

        auto received = server.requests().back();
        EXPECT_EQ(received.path, "/target");
        EXPECT_EQ(received.method, c.method);
        EXPECT_EQ(received.body, c.body);
        EXPECT_EQ(received.header("Content-Type").has_value(), c.method == std::string("POST"));
    }
}

TEST_F(NSURLConnectionTest, RefusedRedirectEndsWithTheRedirectResponse) {
    server.setReply("/a", {.status = 302, .headers = {{"Location", "/b"}}, .body = "see b"});
    delegate->onRedirect = [](NSURLConnection&, std::shared_ptr<NSURLRequest>) { return nullptr; };
    auto connection = get("/a");
    runUntilEnded();

    EXPECT_TRUE(delegate->finished);
    EXPECT_EQ(delegate->statuses, std::vector<int>{302});
    EXPECT_EQ(delegate->body, "see b");
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(NSURLConnectionTest, GivesUpAfterTwentyRedirects) {
    // /chain?n=K redirects K times before it answers.
    server.setHandler("/chain", [](const TestHttpServer::Request& request) {
        const int left = std::stoi(request.query.substr(2));
        if (left == 0)
            return TestHttpServer::Reply{.body = "end"};
        return TestHttpServer::Reply{.status = 302,
                                     .headers = {{"Location", "/chain?n=" + std::to_string(left - 1)}}};
    });
    for (int redirects : {20, 21}) {
        SCOPED_TRACE(redirects);
        delegate = std::make_shared<Recorder>();
        auto connection = get("/chain?n=" + std::to_string(redirects));
        runUntilEnded();
        if (redirects == 20) {
            EXPECT_TRUE(delegate->finished);
            EXPECT_EQ(delegate->body, "end");
        } else {
            EXPECT_EQ(failureCode(), NSURLErrorHTTPTooManyRedirects);
            EXPECT_EQ(delegate->statuses.size(), 21u);
        }
    }
}

TEST_F(NSURLConnectionTest, BadRedirectsFail) {
    struct Case {
        const char* location;
        long code;
    };
    // A location that is no URL, and one the connection cannot load (a store link's scheme).
    for (Case c : {Case{"http://bad host/", NSURLErrorBadServerResponse},
                   Case{"itms://apps.example/app/id1", NSURLErrorUnsupportedURL}}) {
        SCOPED_TRACE(c.location);
        delegate = std::make_shared<Recorder>();
        server.setRedirect("/bad", c.location);
        auto connection = get("/bad");
        runUntilEnded();
        EXPECT_EQ(failureCode(), c.code);
        EXPECT_EQ(delegate->statuses, std::vector<int>{302});
    }
}

TEST_F(NSURLConnectionTest, BodyArrivesInPieces) {
    for (bool chunked : {false, true}) {
        SCOPED_TRACE(chunked);
        delegate = std::make_shared<Recorder>();
        server.setReply("/pieces", {.pieces = {"ab", "cd", "ef"}, .pause = 0.05, .chunked = chunked});
        auto connection = get("/pieces");
        runUntilEnded();
        EXPECT_TRUE(delegate->finished);
        EXPECT_EQ(delegate->body, "abcdef");
        EXPECT_EQ(delegate->pieces.size(), 3u);
    }
}

TEST_F(NSURLConnectionTest, BrokenOrOversizedBodiesFail) {
    const std::size_t limit = NSURLConnection::maximumBodyLength;
    struct Case {
        const char* name;
        TestHttpServer::Reply reply;
        long code;
    };
    const std::vector<Case> cases = {
        {"closed mid-body", {.body = "0123", .contentLength = 10}, NSURLErrorNetworkConnectionLost},
        {"announced too long",
         {.body = "0123", .contentLength = limit + 1},
         NSURLErrorDataLengthExceedsMaximum},
        {"streamed too long",
         {.pieces = {std::string(1 << 20, 'x')}, .repeat = limit / (1 << 20) + 1, .chunked = true},
         NSURLErrorDataLengthExceedsMaximum},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        delegate = std::make_shared<Recorder>();
        server.setReply("/body", c.reply);
        auto connection = get("/body");
        runUntilEnded();
        EXPECT_EQ(failureCode(), c.code);
    }
}

TEST_F(NSURLConnectionTest, RefusedConnectionFails) {
    RefusedPort refused;
    auto connection = start(NSURLRequest(NSURL::URLWithString(refused.url("/"))));
    runUntilEnded();
    EXPECT_EQ(failureCode(), NSURLErrorCannotConnectToHost);
}

TEST_F(NSURLConnectionTest, StalledServerTimesOutAfterSixtySeconds) {
    VirtualTime time;
    server.setReply("/stall", {.hold = true});
    auto connection = get("/stall");
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return server.requestCount() == 1; }, 10));
    time.advance(59.9);
    EXPECT_FALSE(delegate->ended());
    time.advance(0.1);
    EXPECT_EQ(failureCode(), NSURLErrorTimedOut);
}

TEST_F(NSURLConnectionTest, ArrivingDataRestartsTheTimeOut) {
    VirtualTime time;
    server.setReply("/slow", {.pieces = {"a", "b"}, .pause = 600, .chunked = true, .hold = true});
    NSURLRequest slow = request("/slow");
    slow.setTimeoutInterval(10);
    auto connection = start(slow);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return server.requestCount() == 1; }, 10));

    time.advance(6);
    server.releaseHeld();
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !delegate->body.empty(); }, 10));
    time.advance(6); // twelve seconds in, six since the first piece
    EXPECT_FALSE(delegate->ended());
    time.advance(4);
    EXPECT_EQ(failureCode(), NSURLErrorTimedOut);
}

TEST_F(NSURLConnectionTest, CancelRightAfterStartGivesNoCallback) {
    server.setReply("/page", {.body = "hello"});
    auto first = std::make_shared<Recorder>();
    auto cancelled = NSURLConnection::connectionWithRequest(request("/page"), first);
    cancelled->cancel();

    auto connection = get("/page");
    runUntilEnded(); // a later connection completes, so the first had every chance to call
    EXPECT_EQ(first->calls, 0);
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(NSURLConnectionTest, CancelInsideACallbackEndsEverything) {
    server.setReply("/page", {.pieces = {"ab", "cd"}, .pause = 0.05});
    std::shared_ptr<NSURLConnection> connection = get("/page");
    std::string urlSeenAfterRelease;
    delegate->onResponse = [&](NSURLConnection& current) {
        current.cancel();
        connection.reset(); // the last reference the delegate's owner held
        urlSeenAfterRelease = current.currentRequest().URL()->absoluteString();
    };
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !connection; }, 10));
    RunLoop::main().runUntil([] { return false; }, 0.3);

    EXPECT_EQ(urlSeenAfterRelease, server.url("/page"));
    EXPECT_EQ(delegate->calls, 1);
}

TEST_F(NSURLConnectionTest, DelegateIsLetGoWhenTheConnectionEndsOrIsCancelled) {
    server.setReply("/page", {});
    for (bool cancel : {false, true}) {
        SCOPED_TRACE(cancel);
        delegate = std::make_shared<Recorder>();
        auto connection = get("/page");
        std::weak_ptr<Recorder> weakDelegate = delegate;
        if (cancel)
            connection->cancel();
        else
            runUntilEnded();
        delegate.reset();
        EXPECT_TRUE(weakDelegate.expired());
    }
}

TEST_F(NSURLConnectionTest, UnsupportedSchemeFailsAsynchronously) {
    auto connection = start(NSURLRequest(NSURL::URLWithString("ftp://127.0.0.1/file")));
    ASSERT_TRUE(connection);
    EXPECT_EQ(delegate->calls, 0);
    runUntilEnded();
    EXPECT_EQ(failureCode(), NSURLErrorUnsupportedURL);

    EXPECT_FALSE(NSURLConnection::connectionWithRequest(NSURLRequest(nullptr), delegate));
}

TEST_F(NSURLConnectionTest, HeaderFieldsThatWouldSplitTheRequestFail) {
    NSURLRequest injected = request("/page");
    injected.setValueForHTTPHeaderField("x\r\nX-Injected: 1", "X-Note");
    auto connection = start(injected);
    runUntilEnded();
    EXPECT_EQ(failureCode(), NSURLErrorBadURL);
    EXPECT_EQ(server.requestCount(), 0u);
}

// Sets proxy variables for the life of a test and puts back what was there.
class ProxyEnvironment {
public:
    explicit ProxyEnvironment(const std::string& proxy) {
        for (const char* name : names) {
            const char* value = std::getenv(name);
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            setenv(name, proxy.c_str(), 1);
        }
    }
    ~ProxyEnvironment() {
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

private:
    static constexpr const char* names[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "all_proxy",
                                            "ALL_PROXY"};
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(NSURLConnectionTest, ProxiesComeFromTheAppSettingNotTheEnvironment) {
    RefusedPort bogusProxy;
    ProxyEnvironment environment(bogusProxy.url(""));
    server.setReply("/page", {.body = "direct"});
    auto connection = get("/page");
    runUntilEnded();
    EXPECT_EQ(delegate->body, "direct");

    TestHttpServer proxy;
    proxy.setReply(server.url("/page"), {.body = "via proxy"});
    useDefaults({"-HTTPProxy", proxy.url("")});
    delegate = std::make_shared<Recorder>();
    auto proxied = get("/page");
    runUntilEnded();
    EXPECT_EQ(delegate->body, "via proxy");
    EXPECT_EQ(server.requestCount(), 1u);
}

} // namespace
