#pragma once

#include "adnet/AdnetServer.h"

#include "platform/foundation/Value.h"

#include <httplib.h>

#include <memory>
#include <string>
#include <string_view>

// adnet serving its own content folder on a free port of 127.0.0.1, with a client to it.
class RunningAdnet {
public:
    explicit RunningAdnet(const std::string& databasePath = ":memory:");

    AdnetServer& server() { return *server_; }
    std::string url(std::string_view pathAndQuery) const {
        return server_->baseURL() + std::string(pathAndQuery);
    }

    httplib::Result get(const std::string& pathAndQuery);
    httplib::Result post(const std::string& pathAndQuery, const std::string& body,
                         const std::string& contentType = "application/x-www-form-urlencoded");
    // GET of a URL this server handed out (absolute, on this server).
    httplib::Result getHandedOut(const std::string& url);

    // The records after `since`, from /_records.
    Array records(std::int64_t since = 0, std::string_view kind = {});

    static Value json(const std::string& body);

private:
    std::unique_ptr<AdnetServer> server_;
    std::unique_ptr<httplib::Client> client_;
};
