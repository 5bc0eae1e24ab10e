#include "ads/core/RaVezURLDownload.h"

#include "ServiceSandbox.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/UIDevice.h"
#include "tests/support/VirtualTime.h"
#include "tests/support/http/RefusedPort.h"
#include "tests/support/http/TestHttpServer.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

constexpr const char* testDeviceIdentifier = "85cd97c5a1aeeeb6208c334328a1e238facf0412";

// A delegate that writes down every callback with what the download held at that moment.
class Recorder : public std::enable_shared_from_this<Recorder> {
public:
    struct Call {
        bool success;
        std::optional<Bytes> data;
        std::optional<NSError> error;
        std::optional<std::string> targetURL;
    };

    std::shared_ptr<RaVezURLDownload> makeDownload() {
        auto download = RaVezURLDownload::create();
        download->setDelegate(weak_from_this());
        download->setSuccessSelector([this](const auto& d) { record(true, *d); });
        download->setFailureSelector([this](const auto& d) { record(false, *d); });
        return download;
    }

    void record(bool success, const RaVezURLDownload& download) {
        calls.push_back({success, download.data(), download.error(), download.targetURL()});
    }

    bool waitForCalls(std::size_t count = 1) {
        return RunLoop::main().runUntil([&] { return calls.size() >= count; }, 10.0);
    }

    std::vector<Call> calls;
};

std::string text(const std::optional<Bytes>& data) {
    return data ? std::string(data->begin(), data->end()) : "(absent)";
}

// Runs the loop a little longer, so that a callback that should not come would have come.
void drain() {
    RunLoop::main().runUntil([] { return false; }, 0.2);
}

class RaVezURLDownloadTest : public ::testing::Test {
protected:
    // One server for the suite: stopping one waits for its idle keep-alive connections.
    static void SetUpTestSuite() {
        sharedServer = new TestHttpServer();
        sharedServer->setReply("/ok", {.body = "ok"});
        sharedServer->setReply("/held", {.body = "late", .hold = true});
    }
    static void TearDownTestSuite() {
        delete sharedServer;
        sharedServer = nullptr;
    }

    void SetUp() override {
        UIDevice::setCurrentDevice(
            std::make_shared<UIDevice>(UIDevice::Facts{"PC", "Linux", "6.1.0", testDeviceIdentifier}));
        recorder = std::make_shared<Recorder>();
        requestsBefore = server.requestCount();
    }
    void TearDown() override {
        server.releaseHeld();
        drain();
        UIDevice::setCurrentDevice(nullptr);
    }

    std::size_t newRequests() const { return server.requestCount() - requestsBefore; }

    static inline TestHttpServer* sharedServer = nullptr;
    TestHttpServer& server = *sharedServer;
    ServiceSandbox sandbox;
    std::shared_ptr<Recorder> recorder;
    std::size_t requestsBefore = 0;
};

} // namespace

TEST(RaVezURLDownloadUserAgent, FormatWithTheDeviceFacts) {
    struct Case {
        const char* model;
        const char* systemName;
        const char* systemVersion;
        const char* hardware;
        std::optional<std::string_view> locale;
        const char* expected;
    };
    const Case cases[] = {
        {"iPhone", "iPhone OS", "3.1.2", "iPhone1,2", "en_US",
         "Mozilla/5.0 (iPhone; U; CPU iPhone OS 3_1_2 like Mac OS X; HW iPhone1,2; en_us) "
         "AppleWebKit/525.18.1 "
         "(KHTML, like Gecko) (RaVez-iSDK-20090617)"},
        {"PC", "Linux", "6.1.0", "x86_64", "de_DE",
         "Mozilla/5.0 (PC; U; CPU Linux 6_1_0 like Mac OS X; HW x86_64; de_de) AppleWebKit/525.18.1 (KHTML, "
         "like "
         "Gecko) (RaVez-iSDK-20090617)"},
        {"PC", "Linux", "6", "aarch64", std::nullopt,
         "Mozilla/5.0 (PC; U; CPU Linux 6 like Mac OS X; HW aarch64; en_us) AppleWebKit/525.18.1 (KHTML, "
         "like "
         "Gecko) (RaVez-iSDK-20090617)"},
        {"PC", "Linux", "6.1", "x86_64", "",
         "Mozilla/5.0 (PC; U; CPU Linux 6_1 like Mac OS X; HW x86_64; en_us) AppleWebKit/525.18.1 (KHTML, "
         "like "
         "Gecko) (RaVez-iSDK-20090617)"},
        // A locale setting can come from the command line; it must not break the header.
        {"PC", "Linux", "6.1", "x86_64", "fr_FR\r\nX-Injected: 1",
         "Mozilla/5.0 (PC; U; CPU Linux 6_1 like Mac OS X; HW x86_64; fr_frx-injected: 1) "
         "AppleWebKit/525.18.1 "
         "(KHTML, like Gecko) (RaVez-iSDK-20090617)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RaVezURLDownload::userAgentWithFacts(c.model, c.systemName, c.systemVersion, c.hardware,
                                                       c.locale),
                  c.expected);
    }
}

TEST(RaVezURLDownloadUserAgent, BuiltOncePerProcess) {
    const std::string& agent = RaVezURLDownload::userAgent();
    const std::string head = "Mozilla/5.0 (PC; U; CPU ";
    const std::string tail = ") AppleWebKit/525.18.1 (KHTML, like Gecko) (RaVez-iSDK-20090617)";
    ASSERT_GT(agent.size(), head.size() + tail.size()) << agent;
    EXPECT_EQ(agent.substr(0, head.size()), head) << agent;
    EXPECT_EQ(agent.substr(agent.size() - tail.size()), tail) << agent;
    EXPECT_NE(agent.find(" like Mac OS X; HW "), std::string::npos) << agent;
    for (char c : agent)
        EXPECT_GE(static_cast<unsigned char>(c), 0x20u) << agent;
    EXPECT_EQ(&RaVezURLDownload::userAgent(), &agent);
}

TEST_F(RaVezURLDownloadTest, OutcomeFollowsTheStatusCode) {
    struct Case {
        int status;
        const char* body;
        bool success;
        const char* data;
    };
    const Case cases[] = {
        {200, "hello", true, "hello"}, {204, "", true, ""},      {399, "edge", true, "edge"},
        {400, "nope", false, ""},      {404, "gone", false, ""}, {503, "busy", false, ""},
    };
    std::vector<std::pair<std::shared_ptr<Recorder>, std::shared_ptr<RaVezURLDownload>>> loads;
    for (const Case& c : cases) {
        std::string path = "/status/" + std::to_string(c.status);
        server.setReply(path, {.status = c.status, .body = c.body});
        auto local = std::make_shared<Recorder>();
        auto download = local->makeDownload();
        download->loadContentsOfURLAtString(server.url(path));
        loads.emplace_back(local, download);
    }
    ASSERT_TRUE(RunLoop::main().runUntil(
        [&] {
            for (const auto& load : loads) {
                if (load.first->calls.empty())
                    return false;
            }
            return true;
        },
        10.0));
    drain();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const auto& local = loads[i].first;
        ASSERT_EQ(local->calls.size(), 1u) << c.status;
        const auto& call = local->calls[0];
        EXPECT_EQ(call.success, c.success) << c.status;
        ASSERT_TRUE(call.data) << c.status << ": data is present, even when empty";
        EXPECT_EQ(text(call.data), c.data) << c.status;
        if (c.success) {
            EXPECT_FALSE(call.error) << c.status;
        } else {
            ASSERT_TRUE(call.error) << c.status;
            EXPECT_EQ(call.error->domain(), "kRaVezURLDownloadErrorDomain");
            EXPECT_EQ(call.error->code(), -3);
            EXPECT_TRUE(call.error->userInfo().empty());
        }
    }
}

TEST_F(RaVezURLDownloadTest, SendsItsHeadersAndMethod) {
    struct Case {
        std::optional<Bytes> body;
        const char* method;
    };
    const Case cases[] = {
        {std::nullopt, "GET"}, {Bytes{}, "POST"}, {bytesOf("{\"interactions\":[]}"), "POST"}};
    for (const Case& c : cases) {
        auto download = recorder->makeDownload();
        download->loadContentsOfURLAtString(server.url("/ok"), c.body);
        ASSERT_TRUE(recorder->waitForCalls());
        recorder->calls.clear();

        auto request = server.requests().back();
        EXPECT_EQ(request.method, c.method);
        EXPECT_EQ(request.body, c.body ? std::string(c.body->begin(), c.body->end()) : "");
        EXPECT_EQ(request.header("User-Agent"), RaVezURLDownload::userAgent());
        EXPECT_EQ(request.header("X-RAVEZ-ISU"), testDeviceIdentifier);
        EXPECT_FALSE(request.header("Content-Type"));
    }

    // Without an identifier from the device the header is left out and nothing else changes.
    UIDevice::setCurrentDevice(
        std::make_shared<UIDevice>(UIDevice::Facts{"PC", "Linux", "6.1.0", std::nullopt}));
    auto download = recorder->makeDownload();
    download->loadContentsOfURLAtString(server.url("/ok"));
    ASSERT_TRUE(recorder->waitForCalls());
    EXPECT_TRUE(recorder->calls[0].success);
    EXPECT_FALSE(server.requests().back().header("X-RAVEZ-ISU"));
    EXPECT_EQ(server.requests().back().header("User-Agent"), RaVezURLDownload::userAgent());
}

TEST_F(RaVezURLDownloadTest, UrlIsTrimmed) {
    auto download = recorder->makeDownload();
    std::string url = server.url("/ok?a=1");
    download->loadContentsOfURLAtString(" \t\n" + url + "  \r\n");
    EXPECT_EQ(download->targetURL(), url);
    ASSERT_TRUE(recorder->waitForCalls());
    EXPECT_TRUE(recorder->calls[0].success);
    EXPECT_EQ(server.requests().back().query, "a=1");
}

TEST_F(RaVezURLDownloadTest, BodyArrivesInPiecesAndRestartsAfterARedirect) {
    server.setReply("/pieces", {.pieces = {"ab", "cd", "ef"}, .chunked = true});
    server.setRedirect("/moved", "/pieces");
    auto download = recorder->makeDownload();
    download->loadContentsOfURLAtString(server.url("/moved"));
    ASSERT_TRUE(recorder->waitForCalls());
    EXPECT_TRUE(recorder->calls[0].success);
    EXPECT_EQ(text(recorder->calls[0].data), "abcdef");
}

TEST_F(RaVezURLDownloadTest, UrlThatCannotStartFailsBeforeLoadReturns) {
    struct Case {
        std::optional<std::string_view> url;
        long code;
    };
    const Case cases[] = {
        {std::nullopt, -1}, {"", -2}, {" \n ", -2}, {"http://exa mple.com/", -2}, {"http://[::1/", -2},
    };
    for (const Case& c : cases) {
        auto local = std::make_shared<Recorder>();
        auto download = local->makeDownload();
        download->loadContentsOfURLAtString(c.url);
        ASSERT_EQ(local->calls.size(), 1u) << c.code;
        EXPECT_FALSE(local->calls[0].success);
        ASSERT_TRUE(local->calls[0].error);
        EXPECT_EQ(local->calls[0].error->domain(), "kRaVezURLDownloadErrorDomain");
        EXPECT_EQ(local->calls[0].error->code(), c.code);
        EXPECT_FALSE(local->calls[0].data) << "no load has made a buffer yet";
        if (!c.url) {
            EXPECT_FALSE(local->calls[0].targetURL);
        }
    }
    EXPECT_EQ(newRequests(), 0u);
}

TEST_F(RaVezURLDownloadTest, FailedStartKeepsTheEarlierBufferAndEndsTheEarlierLoad) {
    auto download = recorder->makeDownload();
    download->loadContentsOfURLAtString(server.url("/ok"));
    ASSERT_TRUE(recorder->waitForCalls());
    for (std::optional<std::string_view> url :
         {std::optional<std::string_view>(), std::optional<std::string_view>("")}) {
        download->loadContentsOfURLAtString(server.url("/held"));
        recorder->calls.clear();
        download->loadContentsOfURLAtString(url);
        ASSERT_EQ(recorder->calls.size(), 1u);
        EXPECT_EQ(text(recorder->calls[0].data), "") << "the held load's fresh buffer";
        server.releaseHeld();
        drain();
        EXPECT_EQ(recorder->calls.size(), 1u) << "the held load never reports";
    }
}

TEST_F(RaVezURLDownloadTest, RefusedConnectionFailsWithMinusFour) {
    RefusedPort refused;
    auto download = recorder->makeDownload();
    download->loadContentsOfURLAtString(refused.url("/ad_source.php"));
    EXPECT_TRUE(recorder->calls.empty()) << "reported later, not at once";
    ASSERT_TRUE(recorder->waitForCalls());
    drain();
    ASSERT_EQ(recorder->calls.size(), 1u);
    EXPECT_FALSE(recorder->calls[0].success);
    EXPECT_EQ(recorder->calls[0].error->code(), -4);
    EXPECT_TRUE(recorder->calls[0].error->userInfo().empty());
}

TEST_F(RaVezURLDownloadTest, SilentServerTimesOutAfterSixtySeconds) {
    VirtualTime time;
    auto download = recorder->makeDownload();
    download->loadContentsOfURLAtString(server.url("/held"));
    // Under the virtual clock the connection only moves when time does: step until the request
    // is out (at most a couple of virtual seconds).
    for (int step = 0; step < 2000 && newRequests() == 0; ++step) {
        time.advance(0.001);
        RunLoop::main().runOnce(0.005);
    }
    ASSERT_EQ(newRequests(), 1u);
    time.advance(58.0);
    EXPECT_TRUE(recorder->calls.empty());
    time.advance(3.0);
    ASSERT_EQ(recorder->calls.size(), 1u);
    EXPECT_FALSE(recorder->calls[0].success);
    EXPECT_EQ(recorder->calls[0].error->code(), -4);
    server.releaseHeld();
}

TEST_F(RaVezURLDownloadTest, SecondLoadReplacesTheFirstWithOneCallback) {
    auto download = recorder->makeDownload();
    download->loadContentsOfURLAtString(server.url("/held"));
    download->loadContentsOfURLAtString(server.url("/ok"));
    ASSERT_TRUE(recorder->waitForCalls());
    server.releaseHeld();
    drain();
    ASSERT_EQ(recorder->calls.size(), 1u);
    EXPECT_TRUE(recorder->calls[0].success);
    EXPECT_EQ(text(recorder->calls[0].data), "ok");
    EXPECT_EQ(recorder->calls[0].targetURL, server.url("/ok"));
}

TEST_F(RaVezURLDownloadTest, CancelRightAfterLoadGivesNoCallback) {
    auto download = recorder->makeDownload();
    download->loadContentsOfURLAtString(server.url("/ok"));
    download->cancel();
    EXPECT_FALSE(download->data());
    EXPECT_TRUE(download->delegate().expired());
    drain();
    EXPECT_TRUE(recorder->calls.empty());
}

TEST_F(RaVezURLDownloadTest, DroppingADownloadInFlightEndsItSilently) {
    auto download = recorder->makeDownload();
    download->loadContentsOfURLAtString(server.url("/held"));
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return newRequests() == 1; }, 10.0));
    download.reset();
    server.releaseHeld();
    drain();
    EXPECT_TRUE(recorder->calls.empty());
}

TEST_F(RaVezURLDownloadTest, DelegateThatIsGoneIsNotCalled) {
    int calls = 0;
    auto delegate = std::make_shared<int>(0);
    auto download = RaVezURLDownload::create();
    download->setDelegate(delegate);
    download->setSuccessSelector([&calls](const auto&) { ++calls; });
    download->setFailureSelector([&calls](const auto&) { ++calls; });
    download->loadContentsOfURLAtString(server.url("/ok"));
    delegate.reset();
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return text(download->data()) == "ok"; }, 10.0));
    drain();
    EXPECT_EQ(calls, 0);
    download->loadContentsOfURLAtString(std::nullopt);
    EXPECT_EQ(calls, 0);
}

// The owner drops its only reference inside the callback and still reads the download there.
TEST_F(RaVezURLDownloadTest, DelegateMayDestroyTheDownloadInsideTheCallback) {
    struct Owner {
        std::shared_ptr<RaVezURLDownload> download;
        std::vector<std::string> seen;
    };
    const std::pair<const char*, std::optional<std::string_view>> cases[] = {
        {"success", "/ok"}, {"status", "/missing"}, {"at once", std::nullopt}};
    for (const auto& [name, path] : cases) {
        auto owner = std::make_shared<Owner>();
        std::weak_ptr<RaVezURLDownload> watched;
        {
            owner->download = RaVezURLDownload::create();
            watched = owner->download;
            auto forget = [raw = owner.get()](const std::shared_ptr<RaVezURLDownload>& d) {
                raw->download.reset();
                raw->seen.push_back(d->description() + " " + text(d->data()));
            };
            owner->download->setDelegate(owner);
            owner->download->setSuccessSelector(forget);
            owner->download->setFailureSelector(forget);
            owner->download->setIdentifier(name);
        }
        std::optional<std::string> url;
        if (path)
            url = server.url(*path);
        owner->download->loadContentsOfURLAtString(url);
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return !owner->seen.empty(); }, 10.0)) << name;
        EXPECT_NE(owner->seen[0].find(std::string("identifier:") + name), std::string::npos)
            << owner->seen[0];
        RunLoop::main().runOnce(0);
        EXPECT_TRUE(watched.expired()) << name << ": freed once the event is over";
    }
}

TEST_F(RaVezURLDownloadTest, Description) {
    auto download = RaVezURLDownload::create();
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(download.get()));
    ASSERT_EQ(std::string(address).substr(0, 2), "0x");
    EXPECT_EQ(download->description(),
              std::string("<RaVezURLDownload ") + address + " identifier:(null) url:(null)>");
    download->setIdentifier("strings");
    download->loadContentsOfURLAtString(" " + server.url("/ok") + "\n");
    EXPECT_EQ(download->description(), std::string("<RaVezURLDownload ") + address +
                                           " identifier:strings url:" + server.url("/ok") + ">");
}
