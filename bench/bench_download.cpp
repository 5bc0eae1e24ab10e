// The cost of the ad client's download class over a bare libcurl fetch of the same URL on
// loopback: the run loop, the connection layer and the download's own bookkeeping.

#include "RatioReporter.h"
#include "ads/core/RaVezURLDownload.h"
#include "platform/foundation/RunLoop.h"
#include "tests/support/http/TestHttpServer.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <iostream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

constexpr std::size_t kBodySize = 2048;

TestHttpServer& server() {
    static TestHttpServer* shared = [] {
        auto* s = new TestHttpServer();
        s->setReply("/ad", {.status = 200,
                            // Each fetch on a new connection, for both clients alike.
                            .headers = {{"Content-Type", "application/json"}, {"Connection", "close"}},
                            .body = std::string(kBodySize, 'x')});
        return s;
    }();
    return *shared;
}

void fetchWithDownload(benchmark::State& state) {
    const std::string url = server().url("/ad");
    auto delegate = std::make_shared<int>(0);
    for (auto _ : state) {
        bool finished = false;
        auto download = RaVezURLDownload::create();
        download->setDelegate(delegate);
        download->setSuccessSelector([&](const std::shared_ptr<RaVezURLDownload>&) { finished = true; });
        download->setFailureSelector([&](const std::shared_ptr<RaVezURLDownload>& d) {
            state.SkipWithError(("download failed: " + std::to_string(d->error()->code())).c_str());
            finished = true;
        });
        download->loadContentsOfURLAtString(url);
        RunLoop::main().runUntil([&] { return finished; }, 10);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBodySize));
}

std::size_t discardBody(char*, std::size_t size, std::size_t count, void* received) {
    *static_cast<std::size_t*>(received) += size * count;
    return size * count;
}

void fetchWithCurlEasy(benchmark::State& state) {
    const std::string url = server().url("/ad");
    for (auto _ : state) {
        // A fresh handle per fetch, as each download makes a fresh connection.
        CURL* curl = curl_easy_init();
        std::size_t received = 0;
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_PROXY, "");
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discardBody);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &received);
        if (curl_easy_perform(curl) != CURLE_OK || received != kBodySize)
            state.SkipWithError("curl fetch failed");
        curl_easy_cleanup(curl);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBodySize));
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Keep the user's data directory out of it: the User-Agent asks the localizer for its locale.
    setenv("XDG_DATA_HOME", "/tmp/clatterbox-bench-data", 0);
    curl_global_init(CURL_GLOBAL_DEFAULT);

    benchmark::RegisterBenchmark("fetch/ad-reply/ours", fetchWithDownload)->MinTime(0.5)->UseRealTime();
    benchmark::RegisterBenchmark("fetch/ad-reply/curl-easy", fetchWithCurlEasy)->MinTime(0.5)->UseRealTime();

    auto options = isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_ColorTabular
                                         : benchmark::ConsoleReporter::OO_Tabular;
    RatioReporter reporter("ours", options);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // At most 1.2 times the bare fetch's time is at least 1 / 1.2 of its throughput.
    reporter.printSummary(std::cout, {"fetch"}, {"ad-reply"}, {"curl-easy"},
                          {{"fetch", "curl-easy", {"ad-reply"}, 1.0 / 1.2}});
    benchmark::Shutdown();
    return 0;
}
