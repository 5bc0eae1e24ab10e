#pragma once

#include "adnet/AdInventory.h"
#include "adnet/AdRecorder.h"
#include "adnet/ContentFiles.h"
#include "adnet/HostileReplies.h"
#include "adnet/SuggestionList.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

// The local ad network: the ad server and the content host in one HTTP server on 127.0.0.1
// (never on another address: it answers whoever reaches it, and records what they send).
//
// For the ad client:
//   GET  /ad_source.php                    an ad reply (JSON), in turn from the inventory; with
//                                          m=test and test_action=<action> the first ad of that
//                                          action; with test_ad=<id> that ad (404 if unknown)
//   POST /click/<ad>  (or GET)             records the click data; answers the click response
//                                          (a search ad's leads to /landing/search with the
//                                          "query" of the click data)
//   GET  /suggestions?ad=<id>&query=<text>  a search ad's suggestions: {"data": [...]}, the
//                                          entries of <content folder>/suggestions.txt that start
//                                          with the text (at most SuggestionList::maximumSuggestions);
//                                          an empty list for anything else, never an error
//   GET  /landing/search?ad=<id>&query=<text>  the results page of a submitted search
//   GET  /pixel/cpm/<ad>.gif, /pixel/tracking/<ad>.gif    a 1x1 GIF
//   GET  /acquisition/<ad>                 acquisition report of a call or contact click
//   GET  /store/<name>                     an app's page on the store: a redirect to
//                                          /landing/<name>.html
//   GET  /affiliate/<name>?hops=N&fail=1   an affiliate click on a store link: N redirects
//                                          (0 to maximumHops, default 2) that end on the app's
//                                          page; 3 and more go through this server's own
//                                          /affiliate/<name>?hops=N-1 first, 2 through the store
//                                          host's /store/<name>, 1 straight to the landing page,
//                                          and 0 answers the landing page itself. With fail=1 the
//                                          last redirect leads to an "itms" URL of the store host,
//                                          which no HTTP client can load.
//   GET  /static/..., /landing/...         drawn images, else files of the content folder
// For tests and people:
//   GET  /_records?since=ID&kind=K&limit=N the records as JSON (see RecordsJson)
//   GET  /_records.html                    the records as a page
//   POST /_reset                           forgets the records, queued replies and the rotation
//   POST /_next?ad=ID                      the next ad reply is that ad
//   POST /_next?status=N  (body)           the next ad reply is that status with the body as sent
//   POST /_hostile?seed=N  (or seed=off)   turns the hostile mode on, counting requests afresh, or off
//   GET  /                                 a page listing the endpoints and ads
// Everything but the /_ endpoints and / is recorded.
//
// In the hostile mode every exchange of the ad client is answered with the seeded trouble of
// HostileReplies (valid replies mixed in) instead; the /_ endpoints and / stay as they are, and a
// reply queued with /_next still comes first. An app gives up on ads when its first ad fails, so the
// mode can be turned on once the first ad has arrived.
//
// Store links name two more hosts, the store host and the affiliate click host, which the ad client
// knows from its settings. Every path is served whatever host a request names, so both may be any
// name that reaches 127.0.0.1 without DNS: by default names under "localhost", which HTTP clients
// resolve to the loopback address themselves.
class AdnetServer {
public:
    static constexpr const char* listenAddress = "127.0.0.1";
    static constexpr std::size_t maximumRequestBody = 1024 * 1024;
    // More than an HTTP client follows (20), so a chain that is too long can be asked for.
    static constexpr int maximumHops = 25;
    static constexpr const char* defaultStoreHostName = "store.localhost";
    static constexpr const char* defaultAffiliateClickHostName = "click.affiliate.localhost";
    // A submitted query is cut to this many bytes (at a character) before it goes into a URL.
    static constexpr std::size_t maximumQueryLength = 512;
    // Most sounds listed on a results page.
    static constexpr std::size_t maximumResults = 25;

    struct Configuration {
        int port = 8470; // 0 picks a free port
        std::string contentFolder;
        std::string databasePath = ":memory:";
        // "host" or "host:port"; empty: the default name with the port served on.
        std::string storeHost;
        std::string affiliateClickHost;
        // Hostile from the start, with this seed.
        std::optional<std::uint64_t> hostileSeed;
    };

    // Reads the inventory (<content folder>/inventory.json) and the suggestions
    // (<content folder>/suggestions.txt), draws the images and opens the database. Throws std::runtime_error
    // with the reason when one of them fails.
    explicit AdnetServer(Configuration configuration);
    ~AdnetServer();
    AdnetServer(const AdnetServer&) = delete;
    AdnetServer& operator=(const AdnetServer&) = delete;

    // Binds and serves on a thread of its own; false with the reason when the port cannot be had.
    bool start(std::string& problem);
    // Stops serving and waits for the server's threads. The destructor does it too.
    void stop();

    int port() const { return port_; }
    // "http://127.0.0.1:<port>", the base of every URL the network hands out, but for store links.
    std::string baseURL() const;
    // "http://" + the store host / the affiliate click host ("http://store.localhost:<port>").
    std::string storeURL() const;
    std::string affiliateClickURL() const;

    // Turns the hostile mode on with that seed, the requests of each exchange counted from 0 again,
    // or off with none. Only while serving (the trouble names the served port).
    void setHostileSeed(std::optional<std::uint64_t> seed);
    std::optional<std::uint64_t> hostileSeed() const;

    AdRecorder& recorder() { return recorder_; }
    const AdInventory& inventory() const { return inventory_; }

private:
    // What a /_next call queued for the next ad request.
    struct QueuedReply {
        std::string adId; // empty for a raw reply
        int status = 200;
        std::string body;
    };

    static AdInventory loadInventory(const ContentFiles& content);
    static SuggestionList loadSuggestions(const ContentFiles& content);
    void installRoutes();
    // True when the hostile mode answered the request (and recorded it).
    bool answerHostile(const httplib::Request& request, httplib::Response& response);
    void deliver(const HostileReplies::Reply& reply, httplib::Response& response);
    // Waits that long in real time, less when the server stops.
    void stall(double seconds) const;
    void serveHostileSwitch(const httplib::Request& request, httplib::Response& response);
    void record(const httplib::Request& request, std::string kind, std::string adId);

    void serveAdRequest(const httplib::Request& request, httplib::Response& response);
    void serveClick(const httplib::Request& request, httplib::Response& response);
    void serveSuggestions(const httplib::Request& request, httplib::Response& response);
    void serveSearchResults(const httplib::Request& request, httplib::Response& response);
    void servePixel(const httplib::Request& request, httplib::Response& response);
    void serveAcquisition(const httplib::Request& request, httplib::Response& response);
    void serveStoreLink(const httplib::Request& request, httplib::Response& response);
    void serveAffiliateClick(const httplib::Request& request, httplib::Response& response);
    void serveContent(const httplib::Request& request, httplib::Response& response);
    void serveRecords(const httplib::Request& request, httplib::Response& response);
    void serveQueueReply(const httplib::Request& request, httplib::Response& response);
    void serveIndex(httplib::Response& response);

    ContentFiles content_;
    AdInventory inventory_;
    SuggestionList suggestions_;
    std::map<std::string, std::string> images_; // URL path -> PNG bytes
    AdRecorder recorder_;

    std::mutex queueMutex_;
    std::deque<QueuedReply> queue_;

    mutable std::mutex hostileMutex_;
    std::shared_ptr<const HostileReplies> hostile_;
    std::array<std::uint64_t, static_cast<std::size_t>(HostileReplies::Exchange::Other) + 1> hostileCounts_{};
    std::atomic<bool> stopping_ = false;

    std::unique_ptr<httplib::Server> server_;
    // The socket the library last made to bind, which after a successful bind is the one it
    // listens on.
    int listeningSocket_ = -1;
    std::thread thread_;
    std::atomic<bool> listenEnded_ = false;
    int requestedPort_;
    int port_ = 0;
    std::string storeHost_;
    std::string affiliateClickHost_;
    std::optional<std::uint64_t> initialHostileSeed_;
};
