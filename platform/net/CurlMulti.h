#pragma once

#include "platform/foundation/RunLoop.h"

#include <curl/curl.h>

#include <map>
#include <memory>
#include <set>
#include <vector>

class NSURLConnection;

// The process's one libcurl multi handle, made on first use and kept until the process ends. The
// main run loop drives it: curl's sockets become run-loop watches and its timer a run-loop timer,
// so no thread of its own is needed and nothing runs while nothing happens. After each pass of
// curl, the connections that received something get it delivered, outside curl's callbacks.
//
// Internal to platform/net: connections are its only users.
class CurlMulti {
public:
    static CurlMulti& shared();

    // The easy handle's CURLOPT_PRIVATE is its NSURLConnection, which must remove the handle
    // before it goes away.
    bool addTransfer(CURL* easy);
    void removeTransfer(CURL* easy);

    // Called by a connection, inside curl's callbacks, when it has something to deliver.
    void scheduleDelivery(std::weak_ptr<NSURLConnection> connection);

    // Transfers added and not yet removed.
    std::size_t transfersInFlight() const { return transfers_.size(); }

private:
    CurlMulti();

    static int socketCallback(CURL* easy, curl_socket_t socket, int what, void* multi, void* socketData);
    static int timerCallback(CURLM* handle, long timeoutMilliseconds, void* multi);
    void updateWatch(curl_socket_t socket, int what);
    void updateTimer(long timeoutMilliseconds);

    void socketAction(curl_socket_t socket, int events);
    void collectCompletedTransfers();
    void deliver();

    CURLM* multi_ = nullptr;
    std::map<curl_socket_t, RunLoop::WatchHandle> watches_;
    RunLoop::TimerHandle timer_;
    std::vector<std::weak_ptr<NSURLConnection>> pendingDelivery_;
    std::set<CURL*> transfers_;
};
