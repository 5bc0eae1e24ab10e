// adnet under a crowd: 200 clients on loopback start at the same moment and ask for ads one after
// another until 10,000 have been asked for. adnet answers one request per connection, so every
// request opens a connection of its own, as a crowd of phones would. Each request is timed from
// the moment its client starts it to its last byte; then the ad requests adnet recorded are
// counted, since a server that keeps up by dropping records has not kept up. Run twice: the
// records in memory (adnet's default) and in a database file (`--db`), whose commits reach the
// disk.

#include "adnet/AdnetOptions.h"
#include "adnet/AdnetServer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <curl/curl.h>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Moment = std::chrono::steady_clock::time_point;

constexpr int kClients = 200;
constexpr int kRequests = 10000;
// A phone's ad request gives up after 60 seconds; a crowd on loopback should not come near 1.
constexpr double kTargetMaximumMilliseconds = 1000;
// Far beyond the target, so a stalled request is counted as a failure instead of hanging the run.
constexpr long kRequestTimeoutSeconds = 60;

double millisecondsBetween(Moment from, Moment to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

double percentile(const std::vector<double>& sorted, double p) {
    return sorted[static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1))];
}

// What an app sends with an ad request, so that adnet records as much as it does for a real one.
std::string adRequestURL(const std::string& base, int client) {
    return base + "/ad_source.php?s=bench-publisher&f=jsonp&v=20090617&ex=1&client_sdk=1&ad_type=bar" +
           "&isu=" + std::to_string(100000 + client) +
           "&pub_data%5Bdisplay_name%5D=Clatterbox&pub_data%5Bname%5D=Clatterbox" +
           "&pub_data%5Bidentifier%5D=org.clatterbox.Clatterbox&l=en";
}

struct Client {
    CURL* handle = nullptr;
    std::string url;
    Moment started;
};

struct LoadResult {
    std::vector<double> milliseconds; // of the requests answered with 200, sorted
    int failures = 0;
    double seconds = 0;
};

std::size_t discardBody(char*, std::size_t size, std::size_t count, void*) {
    return size * count;
}

// The crowd against `base`: every client starts at once, and each starts its next request as soon
// as its last one ends, until kRequests have been started.
LoadResult runCrowd(const std::string& base) {
    CURLM* multi = curl_multi_init();
    std::vector<Client> clients(kClients);
    LoadResult result;
    int started = 0;
    auto start = [&](Client& client) {
        client.started = std::chrono::steady_clock::now();
        curl_multi_add_handle(multi, client.handle);
        ++started;
    };
    for (int i = 0; i < kClients; ++i) {
        Client& client = clients[static_cast<std::size_t>(i)];
        client.url = adRequestURL(base, i);
        client.handle = curl_easy_init();
        curl_easy_setopt(client.handle, CURLOPT_URL, client.url.c_str());
        curl_easy_setopt(client.handle, CURLOPT_PROXY, "");
        curl_easy_setopt(client.handle, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(client.handle, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(client.handle, CURLOPT_TIMEOUT, kRequestTimeoutSeconds);
        curl_easy_setopt(client.handle, CURLOPT_WRITEFUNCTION, discardBody);
        curl_easy_setopt(client.handle, CURLOPT_PRIVATE, &client);
    }
    const Moment began = std::chrono::steady_clock::now();
    for (Client& client : clients)
        start(client);

    int finished = 0;
    while (finished < started) {
        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            const Moment ended = std::chrono::steady_clock::now();
            ++finished;
            Client* client = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &client);
            long status = 0;
            curl_easy_getinfo(message->easy_handle, CURLINFO_RESPONSE_CODE, &status);
            if (message->data.result == CURLE_OK && status == 200)
                result.milliseconds.push_back(millisecondsBetween(client->started, ended));
            else
                ++result.failures;
            curl_multi_remove_handle(multi, client->handle);
            if (started < kRequests)
                start(*client);
        }
        if (finished < started)
            curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    }
    result.seconds = millisecondsBetween(began, std::chrono::steady_clock::now()) / 1000;

    for (Client& client : clients)
        curl_easy_cleanup(client.handle);
    curl_multi_cleanup(multi);
    std::sort(result.milliseconds.begin(), result.milliseconds.end());
    return result;
}

// Every ad request adnet has recorded, counted page by page.
std::size_t recordedAdRequests(AdRecorder& recorder) {
    std::size_t count = 0;
    std::int64_t since = 0;
    while (true) {
        auto page = recorder.records(since, "ad_request");
        if (page.empty())
            return count;
        count += page.size();
        since = page.back().id;
    }
}

// One run against a fresh adnet keeping its records at `databasePath`; false when it went wrong.
bool measure(const char* label, const std::string& databasePath) {
    AdnetServer network(
        {.port = 0, .contentFolder = AdnetOptions::defaultContentFolder(), .databasePath = databasePath});
    std::string problem;
    if (!network.start(problem)) {
        std::printf("adnet: %s\n", problem.c_str());
        return false;
    }
    LoadResult result = runCrowd(network.baseURL());
    const std::size_t recorded = recordedAdRequests(network.recorder());
    network.stop();
    if (result.milliseconds.empty()) {
        std::printf("adnet under load, %s: not one of %d requests was answered\n", label, kRequests);
        return false;
    }
    const double slowest = result.milliseconds.back();
    const bool met = slowest <= kTargetMaximumMilliseconds && result.failures == 0 &&
                     recorded == static_cast<std::size_t>(kRequests);
    std::printf("adnet under load, %s: %d clients, %d ad requests in %.2f s, %.0f requests/s; latency "
                "median %.1f ms, 99th percentile %.1f ms, max %.1f ms; %d failed; %zu recorded [target: max "
                "<= %.0f ms, none failed, every one recorded%s]\n",
                label, kClients, kRequests, result.seconds, static_cast<double>(kRequests) / result.seconds,
                percentile(result.milliseconds, 0.5), percentile(result.milliseconds, 0.99), slowest,
                result.failures, recorded, kTargetMaximumMilliseconds, met ? "" : ", MISSED");
    return true;
}

} // namespace

int main() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    namespace fs = std::filesystem;
    const fs::path database =
        fs::temp_directory_path() / ("clatterbox-bench-adnet-load-" + std::to_string(getpid()) + ".sqlite");
    fs::remove(database);
    bool ran = measure("records in memory", ":memory:") && measure("records in a file", database.string());
    fs::remove(database);
    curl_global_cleanup();
    return ran ? 0 : 1;
}
