/*
 * Runs the local ad network on an embedded cpp-httplib server. The constructor loads the
 * inventory, the suggestion list and the drawn ad images from the content folder and registers
 * every route; start binds the port and serves on a thread until stop. Routes for the ad client's
 * exchanges first ask answerHostile whether the hostile mode answers them, and otherwise fall to a
 * serve method that records the request and builds the normal reply. Handlers run concurrently and
 * share the recorder, a queue of replies for coming ad requests guarded by queueMutex_, and the
 * hostile replies with their per-exchange counters guarded by hostileMutex_.
 */
#include "adnet/AdnetServer.h"

#include "adnet/AdImages.h"
#include "adnet/JsonWriter.h"
#include "adnet/QueryString.h"
#include "adnet/RecordsJson.h"
#include "adnet/RecordsPage.h"
#include "adnet/SearchResultsPage.h"
#include "adnet/Utf8Text.h"

#include "json/CJSONDeserializer.h"

#include <httplib.h>

#include <charconv>
#include <chrono>
#include <stdexcept>

#include <sys/socket.h>

namespace {
// A transparent 1x1 GIF, trailer included.
constexpr unsigned char pixelGIF[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80,
                                      0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x21, 0xF9, 0x04,
                                      0x01, 0x00, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x01,
                                      0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};

constexpr const char* jsonType = "application/json";

// Fields the HTTP library adds to a request for its handlers; they never came over the wire.
bool isAddedByLibrary(std::string_view name) {
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

// The whole text must be a number of the type: "", "12x" and "+12" give nullopt, as do "-1" for an
// unsigned type and any value outside the type's range.
template <typename Number> std::optional<Number> parseNumber(std::string_view text) {
    Number number{};
    auto result = std::from_chars(text.data(), text.data() + text.size(), number);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size())
        return std::nullopt;
    return number;
}

void answerJSON(httplib::Response& response, int status, const std::string& json) {
    response.status = status;
    response.set_content(json, jsonType);
}

void answerError(httplib::Response& response, int status, std::string_view message) {
    // The message goes through JsonWriter::quoted, so an id copied from a request ends up inside a
    // JSON string.
    answerJSON(response, status, "{\"error\":" + JsonWriter::quoted(message) + "}");
}

// The "query" of a search submitted as click data (a JSON object), "" when there is none.
std::string submittedQuery(const std::string& body) {
    // A click without a body, such as a GET, has no query and skips the deserializer.
    if (body.empty())
        return "";
    Value clickData = CJSONDeserializer::deserializer()->deserializeAsDictionary(
        Value::data(Bytes(body.begin(), body.end())));
    // Only a string "query" counts, cut to maximumQueryLength by Utf8Text::truncated; a missing
    // key or any other kind of value gives "".
    const std::string* query = clickData["query"].asString();
    return query ? Utf8Text::truncated(*query, AdnetServer::maximumQueryLength) : "";
}

bool isSearchAd(const AdInventory::Ad* ad) {
    // False for a null ad; otherwise the reply needs a truthy "20" entry and a string
    // "suggestion_url".
    return ad && ad->reply["20"] && ad->reply["suggestion_url"].isString();
}
} // namespace

// inventory_ and suggestions_ are read through content_, and images_ is drawn from inventory_, so
// these members rely on being initialised in that order. A missing or malformed file throws
// runtime_error from its loader, and the server is never built.
AdnetServer::AdnetServer(Configuration configuration)
    : content_(configuration.contentFolder), inventory_(loadInventory(content_)),
      suggestions_(loadSuggestions(content_)), images_(AdImages::draw(inventory_)),
      recorder_(configuration.databasePath), server_(std::make_unique<httplib::Server>()),
      requestedPort_(configuration.port), storeHost_(std::move(configuration.storeHost)),
      affiliateClickHost_(std::move(configuration.affiliateClickHost)),
      initialHostileSeed_(configuration.hostileSeed) {
    // Only the range is checked here; 0 is kept and asks start for any free port.
    if (requestedPort_ < 0 || requestedPort_ > 65535)
        throw std::runtime_error("adnet: port " + std::to_string(requestedPort_) + " is not a port number");
    installRoutes();
}

AdnetServer::~AdnetServer() {
    // Joins the serving thread before the members its handlers use are destroyed.
    stop();
}

AdInventory AdnetServer::loadInventory(const ContentFiles& content) {
    auto text = content.read("inventory.json");
    if (!text)
        throw std::runtime_error("adnet: cannot read " + content.folder() + "/inventory.json");
    std::string problem;
    auto inventory = AdInventory::fromJSON(*text, problem);
    if (!inventory)
        throw std::runtime_error("adnet: " + content.folder() + "/inventory.json: " + problem);
    return *inventory;
}

SuggestionList AdnetServer::loadSuggestions(const ContentFiles& content) {
    auto text = content.read("suggestions.txt");
    if (!text)
        throw std::runtime_error("adnet: cannot read " + content.folder() + "/suggestions.txt");
    std::string problem;
    auto list = SuggestionList::fromText(*text, problem);
    if (!list)
        throw std::runtime_error("adnet: " + content.folder() + "/suggestions.txt: " + problem);
    return *list;
}

std::string AdnetServer::baseURL() const {
    // port_ is the port actually bound, known once start has succeeded, so a requested port of 0
    // shows here as the chosen one.
    return std::string("http://") + listenAddress + ":" + std::to_string(port_);
}

std::string AdnetServer::storeURL() const {
    // A configured host is used as given, with or without its own port; the default host gets the
    // bound port, giving defaultStoreHostName + ":8470" when serving on 8470.
    return "http://" +
           (storeHost_.empty() ? defaultStoreHostName + (":" + std::to_string(port_)) : storeHost_);
}

std::string AdnetServer::affiliateClickURL() const {
    return "http://" + (affiliateClickHost_.empty()
                            ? defaultAffiliateClickHostName + (":" + std::to_string(port_))
                            : affiliateClickHost_);
}

bool AdnetServer::start(std::string& problem) {
    // The thread stays joinable from a successful start until stop joins it, so a running server
    // is not started twice.
    if (thread_.joinable()) {
        problem = "already serving";
        return false;
    }
    if (requestedPort_ == 0) {
        // bind_to_any_port returns the picked port or -1, and bind_to_port only reports success,
        // so port_ becomes the requested number or -1.
        port_ = server_->bind_to_any_port(listenAddress);
    } else {
        port_ = server_->bind_to_port(listenAddress, requestedPort_) ? requestedPort_ : -1;
    }
    if (port_ <= 0) {
        // Reset to 0 so a failed start leaves no stale port in baseURL.
        port_ = 0;
        problem = std::string("cannot listen on ") + listenAddress + ":" + std::to_string(requestedPort_);
        return false;
    }
    // The library listens with a queue of 5 connections: a crowd of clients connecting at once
    // overflows it, and the dropped ones retry only after 1, 3, 7 seconds. Listening again on the
    // bound socket only lengthens its queue.
    ::listen(listeningSocket_, SOMAXCONN);
    listenEnded_ = false;
    stopping_ = false;
    // Set only after port_ is known, because setHostileSeed builds its valid replies with
    // baseURL().
    if (initialHostileSeed_)
        setHostileSeed(initialHostileSeed_);
    thread_ = std::thread([this] {
        server_->listen_after_bind();
        // Marks that listening returned, so the wait below also ends when listen_after_bind fails
        // at once, instead of spinning forever.
        listenEnded_ = true;
    });
    // stop() only stops a server that is already running.
    while (!server_->is_running() && !listenEnded_)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

void AdnetServer::stop() {
    // Does nothing if start never succeeded, which lets the destructor call it unconditionally.
    if (thread_.joinable()) {
        // Stalled replies end early, so stopping waits for no one.
        stopping_ = true;
        server_->stop();
        thread_.join();
    }
}

void AdnetServer::record(const httplib::Request& request, std::string kind, std::string adId) {
    AdRecorder::Record record;
    record.kind = std::move(kind);
    record.ad = std::move(adId);
    record.method = request.method;
    record.path = request.path;
    // The query text is kept as sent after '?', and params holds the pairs QueryString::pairs
    // splits from it.
    record.query = QueryString::ofTarget(request.target);
    record.params = QueryString::pairs(record.query);
    for (const auto& [name, value] : request.headers) {
        if (!isAddedByLibrary(name))
            record.headers.emplace_back(name, value);
    }
    record.body = request.body;
    recorder_.add(std::move(record));
}

void AdnetServer::installRoutes() {
    httplib::Server& server = *server_;
    // The library's default also sets SO_REUSEPORT, with which a second adnet would quietly share
    // the port (and half the requests) with the first instead of failing to start.
    server.set_socket_options([this](int socket) {
        int yes = 1;
        ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        listeningSocket_ = socket;
    });
    // The library refuses bodies longer than maximumRequestBody before any handler runs, so such
    // requests are not recorded.
    server.set_payload_max_length(maximumRequestBody);
    // One request per connection: stopping then never waits for a client's idle kept-alive
    // connection (tests start and stop adnet many times), and loopback connections are cheap.
    server.set_keep_alive_max_count(1);
    // Both timeouts are in seconds.
    server.set_keep_alive_timeout(5);
    server.set_read_timeout(10);
    // Any exception a handler lets escape becomes a 500 with a JSON error body.
    server.set_exception_handler([](const httplib::Request&, httplib::Response& response,
                                    std::exception_ptr) { answerError(response, 500, "internal error"); });

    // The ad client's exchanges, which the hostile mode answers with trouble ...
    auto route = [this](void (AdnetServer::*serve)(const httplib::Request&, httplib::Response&)) {
        // answerHostile returns false when the mode is off or it chose a normal reply, and then
        // the serve method answers as usual.
        return [this, serve](const httplib::Request& request, httplib::Response& response) {
            if (!answerHostile(request, response))
                (this->*serve)(request, response);
        };
    };
    // ... and the endpoints for tests and people, which it leaves alone.
    auto control = [this](void (AdnetServer::*serve)(const httplib::Request&, httplib::Response&)) {
        return [this, serve](const httplib::Request& request, httplib::Response& response) {
            (this->*serve)(request, response);
        };
    };
    server.Get("/ad_source.php", route(&AdnetServer::serveAdRequest));
    // Ids are limited to letters, digits, '_' and '-'; a path with other characters falls through
    // to the catch-all routes at the end.
    server.Get(R"(/click/([A-Za-z0-9_-]+))", route(&AdnetServer::serveClick));
    server.Post(R"(/click/([A-Za-z0-9_-]+))", route(&AdnetServer::serveClick));
    server.Get("/suggestions", route(&AdnetServer::serveSuggestions));
    server.Get("/landing/search", route(&AdnetServer::serveSearchResults));
    // matches[1] is cpm or tracking and matches[2] is the ad id, which is why servePixel reads the
    // second group.
    server.Get(R"(/pixel/(cpm|tracking)/([A-Za-z0-9_-]+)\.gif)", route(&AdnetServer::servePixel));
    server.Get(R"(/acquisition/([A-Za-z0-9_-]+))", route(&AdnetServer::serveAcquisition));
    server.Get(R"(/store/([A-Za-z0-9_-]+))", route(&AdnetServer::serveStoreLink));
    server.Get(R"(/affiliate/([A-Za-z0-9_-]+))", route(&AdnetServer::serveAffiliateClick));

    server.Get("/_records", control(&AdnetServer::serveRecords));
    server.Get("/_records.html", [this](const httplib::Request&, httplib::Response& response) {
        response.set_content(RecordsPage::render(recorder_.records()), "text/html; charset=utf-8");
    });
    // Clears the records, the queued replies and the rotation position; the hostile mode and its
    // counters stay as they are.
    server.Post("/_reset", [this](const httplib::Request&, httplib::Response& response) {
        recorder_.clear();
        {
            std::lock_guard lock(queueMutex_);
            queue_.clear();
        }
        inventory_.resetRotation();
        answerJSON(response, 200, "{}");
    });
    server.Post("/_next", control(&AdnetServer::serveQueueReply));
    server.Post("/_hostile", control(&AdnetServer::serveHostileSwitch));
    server.Get("/", [this](const httplib::Request&, httplib::Response& response) { serveIndex(response); });

    // Everything else: files for GET, and a recorded 404 for whatever else arrives.
    server.Get(".*", route(&AdnetServer::serveContent));
    auto unknown = [this](const httplib::Request& request, httplib::Response& response) {
        record(request, "other", "");
        answerError(response, 404, "no such endpoint");
    };
    // Non-GET requests that match nothing above, unknown POST paths included, are recorded as
    // "other" before the 404.
    server.Post(".*", unknown);
    server.Put(".*", unknown);
    server.Patch(".*", unknown);
    server.Delete(".*", unknown);
    server.Options(".*", unknown);
}

void AdnetServer::serveAdRequest(const httplib::Request& request, httplib::Response& response) {
    auto params = QueryString::pairs(QueryString::ofTarget(request.target));

    // At most one queued reply is taken per ad request, and the lock is held only to pop it.
    std::optional<QueuedReply> queued;
    {
        std::lock_guard lock(queueMutex_);
        if (!queue_.empty()) {
            queued = std::move(queue_.front());
            queue_.pop_front();
        }
    }
    const AdInventory::Ad* ad = nullptr;
    // A queued entry without an ad id carries its own status and body, sent as JSON exactly as
    // queued.
    if (queued && queued->adId.empty()) {
        record(request, "ad_request", "");
        response.status = queued->status;
        response.set_content(queued->body, jsonType);
        return;
    }
    // Precedence runs from a queued ad to test_ad, then m=test with test_action, then the
    // rotation. A test_action that adWithAction does not find falls back to the rotation, while an
    // unknown test_ad is a 404.
    if (queued) {
        ad = inventory_.adWithId(queued->adId);
    } else if (auto id = QueryString::value(params, "test_ad")) {
        ad = inventory_.adWithId(*id);
        if (!ad) {
            record(request, "ad_request", "");
            answerError(response, 404, "no ad " + *id + " in the inventory");
            return;
        }
    } else if (QueryString::value(params, "m") == "test") {
        if (auto action = QueryString::value(params, "test_action"))
            ad = inventory_.adWithAction(*action);
    }
    if (!ad)
        ad = &inventory_.nextInRotation();
    record(request, "ad_request", ad->id);
    // servedReply is given baseURL(), so the reply is built around this server's bound port.
    answerJSON(response, 200, JsonWriter::write(AdInventory::servedReply(*ad, baseURL())));
}

void AdnetServer::serveClick(const httplib::Request& request, httplib::Response& response) {
    std::string id = request.matches[1];
    // Recorded before the lookup, so clicks on unknown ads are still on record.
    record(request, "click", id);
    const AdInventory::Ad* ad = inventory_.adWithId(id);
    if (!ad) {
        answerError(response, 404, "no ad " + id + " in the inventory");
        return;
    }
    answerJSON(response, 200,
               JsonWriter::write(AdInventory::servedClickResponse(*ad, baseURL(), affiliateClickURL(),
                                                                  submittedQuery(request.body))));
}

void AdnetServer::serveSuggestions(const httplib::Request& request, httplib::Response& response) {
    auto params = QueryString::pairs(QueryString::ofTarget(request.target));
    auto id = QueryString::value(params, "ad");
    const AdInventory::Ad* ad = id ? inventory_.adWithId(*id) : nullptr;
    record(request, "suggestion", ad ? ad->id : "");
    // The search page shows whatever list arrives and nothing when it fails, so every request
    // gets a list: only a search ad with text typed has suggestions in it.
    Array data;
    auto query = QueryString::value(params, "query");
    // An ad that is not a search ad, or a search ad with no query, gets {"data":[]}.
    if (isSearchAd(ad) && query) {
        for (std::string& text : suggestions_.matches(*query))
            data.push_back(Value::string(std::move(text)));
    }
    Dictionary reply;
    reply.set("data", Value::array(std::move(data)));
    answerJSON(response, 200, JsonWriter::write(Value::dictionary(std::move(reply))));
}

void AdnetServer::serveSearchResults(const httplib::Request& request, httplib::Response& response) {
    auto params = QueryString::pairs(QueryString::ofTarget(request.target));
    auto id = QueryString::value(params, "ad");
    const AdInventory::Ad* ad = id ? inventory_.adWithId(*id) : nullptr;
    record(request, "content", ad ? ad->id : "");
    // A missing query is searched as ""; the page title is the ad's "8" entry, or empty when the
    // ad is unknown.
    std::string query =
        Utf8Text::truncated(QueryString::value(params, "query").value_or(""), maximumQueryLength);
    std::string title = ad ? ad->reply["8"].stringValue() : "";
    // Results are capped at maximumResults, unlike in the suggestions endpoint's call.
    response.set_content(SearchResultsPage::render(title, query, suggestions_.matches(query, maximumResults)),
                         "text/html; charset=utf-8");
}

void AdnetServer::servePixel(const httplib::Request& request, httplib::Response& response) {
    // The id is recorded but not looked up, so every pixel request gets the GIF.
    std::string id = request.matches[2];
    record(request, "pixel", id);
    response.set_content(std::string(reinterpret_cast<const char*>(pixelGIF), sizeof pixelGIF), "image/gif");
}

void AdnetServer::serveAcquisition(const httplib::Request& request, httplib::Response& response) {
    std::string id = request.matches[1];
    record(request, "acquisition", id);
    if (!inventory_.adWithId(id)) {
        answerError(response, 404, "no ad " + id + " in the inventory");
        return;
    }
    response.set_content("recorded\n", "text/plain; charset=utf-8");
}

void AdnetServer::serveStoreLink(const httplib::Request& request, httplib::Response& response) {
    std::string name = request.matches[1];
    record(request, "store", "");
    // For /store/game the target is /landing/game.html, which the catch-all GET route serves
    // through serveContent's /landing/ folder.
    std::string landingPath = "/landing/" + name + ".html";
    if (!content_.exists(landingPath)) {
        answerError(response, 404, "no store page " + name);
        return;
    }
    response.set_redirect(baseURL() + landingPath);
}

void AdnetServer::serveAffiliateClick(const httplib::Request& request, httplib::Response& response) {
    std::string name = request.matches[1];
    record(request, "affiliate", "");
    auto params = QueryString::pairs(QueryString::ofTarget(request.target));
    // hops counts the redirects left before the landing page. Without the parameter it is 2, and
    // values outside 0 to maximumHops get a 400.
    int hops = 2;
    if (auto text = QueryString::value(params, "hops")) {
        auto number = parseNumber<int>(*text);
        if (!number || *number < 0 || *number > maximumHops) {
            answerError(response, 400, "hops must be from 0 to " + std::to_string(maximumHops));
            return;
        }
        hops = *number;
    }
    bool fails = QueryString::value(params, "fail") == "1";
    std::string landingPath = "/landing/" + name + ".html";
    // The landing page must exist even when the answer is only a redirect, so an unknown name is a
    // 404 at every hop.
    auto page = content_.file(landingPath);
    if (!page) {
        answerError(response, 404, "no store page " + name);
        return;
    }
    // Tracing hops=3: a redirect to /affiliate/NAME?hops=2 follows, then one to the store host's
    // /store/NAME, and a /store/ request here redirects to the landing page. hops=1 goes to the
    // landing page at once, and hops=0 sends it in the body.
    if (hops == 0) {
        response.set_content(std::move(page->bytes), page->contentType);
    } else if (hops >= 3) {
        // fail=1 is carried along each intermediate hop, so the final step still fails.
        response.set_redirect(baseURL() + "/affiliate/" + name + "?hops=" + std::to_string(hops - 1) +
                              (fails ? "&fail=1" : ""));
    } else if (fails) {
        // A store link's last step may leave the web for the store application.
        response.set_redirect("itms" + storeURL().substr(4) + "/store/" + name);
    } else if (hops == 2) {
        response.set_redirect(storeURL() + "/store/" + name);
    } else {
        response.set_redirect(baseURL() + landingPath);
    }
}

void AdnetServer::serveContent(const httplib::Request& request, httplib::Response& response) {
    record(request, "content", "");
    // Drawn ad images are matched first, by exact path; images_ is built once in the constructor.
    if (auto image = images_.find(request.path); image != images_.end()) {
        response.set_content(image->second, "image/png");
        return;
    }
    // Only /static/ and /landing/ paths are read from the content folder, so other files there,
    // such as inventory.json, are not served.
    bool servedFolder = request.path.starts_with("/static/") || request.path.starts_with("/landing/");
    if (auto file = servedFolder ? content_.file(request.path) : std::nullopt) {
        response.set_content(std::move(file->bytes), file->contentType);
        return;
    }
    response.status = 404;
    response.set_content("not found\n", "text/plain; charset=utf-8");
}

void AdnetServer::serveRecords(const httplib::Request& request, httplib::Response& response) {
    auto params = QueryString::pairs(QueryString::ofTarget(request.target));
    // Defaults are since 0 and the recorder's maximumLimit; since accepts any int64, negative
    // numbers included, and limit any size_t.
    std::int64_t since = 0;
    std::size_t limit = AdRecorder::maximumLimit;
    if (auto text = QueryString::value(params, "since")) {
        auto number = parseNumber<std::int64_t>(*text);
        if (!number) {
            answerError(response, 400, "since must be a record id");
            return;
        }
        since = *number;
    }
    if (auto text = QueryString::value(params, "limit")) {
        auto number = parseNumber<std::size_t>(*text);
        if (!number) {
            answerError(response, 400, "limit must be a count");
            return;
        }
        limit = *number;
    }
    std::string kind = QueryString::value(params, "kind").value_or("");
    answerJSON(response, 200, RecordsJson::render(recorder_.records(since, kind, limit), since));
}

void AdnetServer::serveQueueReply(const httplib::Request& request, httplib::Response& response) {
    auto params = QueryString::pairs(QueryString::ofTarget(request.target));
    QueuedReply reply;
    // ad takes precedence over status, and the ad is checked now, so a bad id fails here rather
    // than at the ad request that takes it.
    if (auto id = QueryString::value(params, "ad")) {
        if (!inventory_.adWithId(*id)) {
            answerError(response, 400, "no ad " + *id + " in the inventory");
            return;
        }
        reply.adId = *id;
    } else if (auto text = QueryString::value(params, "status")) {
        auto status = parseNumber<int>(*text);
        if (!status || *status < 200 || *status > 599) {
            answerError(response, 400, "status must be from 200 to 599");
            return;
        }
        reply.status = *status;
        // The raw request body becomes the reply body and is later sent with the JSON content
        // type, whatever it holds.
        reply.body = request.body;
    } else {
        answerError(response, 400, "give ad=<id>, or status=<code> with the reply body");
        return;
    }
    std::size_t queued;
    {
        std::lock_guard lock(queueMutex_);
        queue_.push_back(std::move(reply));
        // Reports the queue's length after the push: two posts on an empty queue answer
        // {"queued":1}, then {"queued":2}.
        queued = queue_.size();
    }
    answerJSON(response, 200, "{\"queued\":" + std::to_string(queued) + "}");
}

void AdnetServer::serveIndex(httplib::Response& response) {
    std::string html = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>adnet</title></head><body>
<h1>adnet, the local ad network</h1>
<p><a href="/_records.html">Records</a> (<a href="/_records">JSON</a>).</p>
<h2>Ads</h2><table><tr><th>id</th><th>action</th><th>in rotation</th><th>reply</th></tr>
)";
    for (const AdInventory::Ad& ad : inventory_.ads()) {
        // The escaped id is used both in the link text and in the href.
        std::string id = RecordsPage::escaped(ad.id);
        html += "<tr><td>" + id + "</td><td>" + RecordsPage::escaped(ad.action()) + "</td><td>" +
                (ad.rotates ? "yes" : "no") + "</td><td><a href=\"/ad_source.php?test_ad=" + id +
                "\">/ad_source.php?test_ad=" + id + "</a></td></tr>\n";
    }
    html += "</table></body></html>\n";
    response.set_content(html, "text/html; charset=utf-8");
}

void AdnetServer::setHostileSeed(std::optional<std::uint64_t> seed) {
    // Everything is built before hostileMutex_ is taken, so handlers are not blocked while the
    // valid replies are assembled; a nullopt seed leaves hostile null, which turns the mode off.
    std::shared_ptr<const HostileReplies> hostile;
    if (seed) {
        // Banners are left out of the valid replies: the client never replaces an image banner,
        // which would end the rotation.
        std::vector<Value> valid;
        for (const AdInventory::Ad& ad : inventory_.ads())
            if (!ad.reply["banner"])
                valid.push_back(AdInventory::servedReply(ad, baseURL()));
        // The first drawn image in images_'s iteration order is handed over as a sample; with no
        // images it is an empty string.
        std::string sample = images_.empty() ? std::string() : images_.begin()->second;
        hostile =
            std::make_shared<const HostileReplies>(*seed, baseURL(), std::move(valid), std::move(sample));
    }
    std::lock_guard lock(hostileMutex_);
    hostile_ = std::move(hostile);
    // Counters restart at 0 on every switch, even to the same seed, so the numbering for each
    // exchange starts over.
    hostileCounts_.fill(0);
}

std::optional<std::uint64_t> AdnetServer::hostileSeed() const {
    std::lock_guard lock(hostileMutex_);
    return hostile_ ? std::optional<std::uint64_t>(hostile_->seed()) : std::nullopt;
}

bool AdnetServer::answerHostile(const httplib::Request& request, httplib::Response& response) {
    using Exchange = HostileReplies::Exchange;
    const Exchange exchange = HostileReplies::exchangeOf(request.path);
    std::shared_ptr<const HostileReplies> hostile;
    std::uint64_t number = 0;
    {
        std::lock_guard lock(hostileMutex_);
        if (!hostile_)
            return false;
        // With replies queued, ad requests are left to serveAdRequest so the queued replies go out
        // first. This takes queueMutex_ inside hostileMutex_, while serveAdRequest takes
        // queueMutex_ alone.
        if (exchange == Exchange::AdReply) {
            std::lock_guard queueLock(queueMutex_);
            if (!queue_.empty())
                return false;
        }
        // The shared_ptr copy keeps these replies alive after the lock is released, even if the
        // mode is switched meanwhile.
        hostile = hostile_;
        // Fixed targets all get number 0 and leave the counter alone. Other requests are numbered
        // per exchange, so the third counted pixel request gets 2, whatever came in between.
        if (!HostileReplies::isFixedTarget(request.target))
            number = hostileCounts_[static_cast<std::size_t>(exchange)]++;
    }
    HostileReplies::Reply reply = hostile->reply(exchange, number, request.target);
    // A normal reply has still used up its number.
    if (reply.normal)
        return false;
    const char* kind = "content";
    switch (exchange) {
    case Exchange::AdReply:
        kind = "ad_request";
        break;
    case Exchange::ClickResponse:
        kind = "click";
        break;
    case Exchange::Pixel:
        kind = "pixel";
        break;
    case Exchange::Acquisition:
        kind = "acquisition";
        break;
    case Exchange::Suggestions:
        kind = "suggestion";
        break;
    default:
        break;
    }
    // Exchanges not listed above are recorded as "content", and a hostile reply records no ad id.
    record(request, kind, "");
    deliver(reply, response);
    return true;
}

void AdnetServer::deliver(const HostileReplies::Reply& reply, httplib::Response& response) {
    using Delivery = HostileReplies::Delivery;
    response.status = reply.status;
    if (!reply.location.empty())
        response.set_header("Location", reply.location);
    // Every hostile reply carries X-Adnet-Trouble, and Location only when one is set.
    response.set_header("X-Adnet-Trouble", reply.trouble);
    if (reply.delivery == Delivery::Whole || reply.delivery == Delivery::StallBeforeHeaders) {
        // Stalling inside the handler delays the whole response, headers included.
        if (reply.delivery == Delivery::StallBeforeHeaders)
            stall(reply.stallSeconds);
        response.set_content(reply.body, reply.contentType);
        return;
    }
    // The length promised is the whole body's; the connection ends after the cut.
    auto body = std::make_shared<const std::string>(reply.body);
    const std::size_t cut = reply.cutAt;
    const double stallSeconds = reply.delivery == Delivery::StallMidBody ? reply.stallSeconds : 0;
    // Example: a 100-byte body cut at 40 promises Content-Length 100 and writes the first 40
    // bytes. On the call at offset 40 it stalls (only for StallMidBody) and returns false, which
    // ends the connection.
    response.set_content_provider(
        body->size(), reply.contentType,
        [this, body, cut, stallSeconds](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            if (offset < cut)
                return sink.write(body->data() + offset, std::min(length, cut - offset));
            stall(stallSeconds);
            return false;
        });
}

void AdnetServer::stall(double seconds) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // Polls every 10 ms and quits as soon as stop() sets stopping_; zero or negative seconds
    // return at once.
    while (!stopping_ && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

void AdnetServer::serveHostileSwitch(const httplib::Request& request, httplib::Response& response) {
    auto params = QueryString::pairs(QueryString::ofTarget(request.target));
    auto text = QueryString::value(params, "seed");
    // seed=off turns the mode off, a missing or non-numeric seed is a 400, and a number switches
    // the mode on with fresh counters.
    if (text == "off") {
        setHostileSeed(std::nullopt);
        answerJSON(response, 200, "{\"hostile\":null}");
        return;
    }
    auto seed = text ? parseNumber<std::uint64_t>(*text) : std::nullopt;
    if (!seed) {
        answerError(response, 400, "give seed=<number> or seed=off");
        return;
    }
    setHostileSeed(seed);
    answerJSON(response, 200, "{\"hostile\":" + std::to_string(*seed) + "}");
}
