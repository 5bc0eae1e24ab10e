/*
 * Starts an AdnetServer on a free port with the source content folder and the given database, then
 * points an httplib client at it. Requests, record reads and JSON parsing for the tests go through
 * these methods.
 */
#include "RunningAdnet.h"

#include "tests/support/TestSupport.h"

#include "json/CJSONDeserializer.h"

#include <gtest/gtest.h>

#include <stdexcept>

RunningAdnet::RunningAdnet(const std::string& databasePath) {
    server_ = std::make_unique<AdnetServer>(AdnetServer::Configuration{
        .port = 0, .contentFolder = sourcePath("adnet/content"), .databasePath = databasePath});
    std::string problem;
    // A server that fails to start throws its problem, so the object is never left half made.
    if (!server_->start(problem))
        throw std::runtime_error(problem);
    client_ = std::make_unique<httplib::Client>(AdnetServer::listenAddress, server_->port());
    client_->set_connection_timeout(5);
    client_->set_read_timeout(10);
    // Targets go out exactly as the tests write them, as the ad client's escaping leaves them.
    client_->set_url_encode(false);
}

httplib::Result RunningAdnet::get(const std::string& pathAndQuery) {
    return client_->Get(pathAndQuery);
}

httplib::Result RunningAdnet::post(const std::string& pathAndQuery, const std::string& body,
                                   const std::string& contentType) {
    return client_->Post(pathAndQuery, body, contentType);
}

httplib::Result RunningAdnet::getHandedOut(const std::string& url) {
    std::string base = server_->baseURL();
    // The URL must be the base URL followed by "/", so the base alone or the base with more
    // characters after it is refused before anything is requested.
    if (url.compare(0, base.size(), base) != 0 || url.size() == base.size() || url[base.size()] != '/')
        throw std::runtime_error("not a URL of this server: " + url);
    return get(url.substr(base.size()));
}

Array RunningAdnet::records(std::int64_t since, std::string_view kind) {
    std::string path = "/_records?since=" + std::to_string(since);
    if (!kind.empty())
        path += "&kind=" + std::string(kind);
    auto result = get(path);
    // No response or a status other than 200 throws; a reply without a "records" array gives an
    // empty list.
    if (!result || result->status != 200)
        throw std::runtime_error("/_records failed");
    Value document = json(result->body);
    const Array* list = document["records"].asArray();
    return list ? *list : Array{};
}

Value RunningAdnet::json(const std::string& body) {
    return CJSONDeserializer::deserializer()->deserializeAsDictionary(Value::data(bytesOf(body)));
}
