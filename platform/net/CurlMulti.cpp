#include "CurlMulti.h"

#include "NSURLConnection.h"

#include <utility>

CurlMulti& CurlMulti::shared() {
    // Never destroyed: connections may still be running while static objects are torn down.
    static CurlMulti* multi = new CurlMulti();
    return *multi;
}

CurlMulti::CurlMulti() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    multi_ = curl_multi_init();
    curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &CurlMulti::socketCallback);
    curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &CurlMulti::timerCallback);
    curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
}

bool CurlMulti::addTransfer(CURL* easy) {
    if (!multi_ || curl_multi_add_handle(multi_, easy) != CURLM_OK)
        return false;
    transfers_.insert(easy);
    return true;
}

void CurlMulti::removeTransfer(CURL* easy) {
    curl_multi_remove_handle(multi_, easy);
    transfers_.erase(easy);
}

void CurlMulti::scheduleDelivery(std::weak_ptr<NSURLConnection> connection) {
    pendingDelivery_.push_back(std::move(connection));
}

int CurlMulti::socketCallback(CURL*, curl_socket_t socket, int what, void* multi, void*) {
    static_cast<CurlMulti*>(multi)->updateWatch(socket, what);
    return 0;
}

int CurlMulti::timerCallback(CURLM*, long timeoutMilliseconds, void* multi) {
    static_cast<CurlMulti*>(multi)->updateTimer(timeoutMilliseconds);
    return 0;
}

void CurlMulti::updateWatch(curl_socket_t socket, int what) {
    if (what == CURL_POLL_REMOVE) {
        auto found = watches_.find(socket);
        if (found != watches_.end()) {
            found->second.remove();
            watches_.erase(found);
        }
        return;
    }
    unsigned interest = 0;
    if (what & CURL_POLL_IN)
        interest |= RunLoop::Readable;
    if (what & CURL_POLL_OUT)
        interest |= RunLoop::Writable;

    RunLoop::WatchHandle& watch = watches_[socket];
    if (watch.isValid()) {
        watch.setInterest(interest);
        return;
    }
    watch = RunLoop::main().watch(socket, interest, [this, socket](unsigned events) {
        int mask = 0;
        if (events & RunLoop::Readable)
            mask |= CURL_CSELECT_IN;
        if (events & RunLoop::Writable)
            mask |= CURL_CSELECT_OUT;
        if (events & RunLoop::Error)
            mask |= CURL_CSELECT_ERR;
        socketAction(socket, mask);
    });
}

void CurlMulti::updateTimer(long timeoutMilliseconds) {
    // curl forbids driving the multi handle from inside this callback; the timer fires later.
    timer_.invalidate();
    if (timeoutMilliseconds < 0)
        return;
    timer_ = RunLoop::main().schedule(static_cast<double>(timeoutMilliseconds) / 1000.0,
                                      [this] { socketAction(CURL_SOCKET_TIMEOUT, 0); });
}

void CurlMulti::socketAction(curl_socket_t socket, int events) {
    int running = 0;
    curl_multi_socket_action(multi_, socket, events, &running);
    collectCompletedTransfers();
    deliver();
}

void CurlMulti::collectCompletedTransfers() {
    int remaining = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &remaining)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        char* connection = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &connection);
        if (connection)
            reinterpret_cast<NSURLConnection*>(connection)->transferDidComplete(message->data.result);
    }
}

void CurlMulti::deliver() {
    // Delegates may start, cancel or destroy connections, and even run the loop again, while
    // this goes on: work on a list of our own and only through weak references.
    std::vector<std::weak_ptr<NSURLConnection>> pending;
    pending.swap(pendingDelivery_);
    for (const auto& weak : pending) {
        if (auto connection = weak.lock())
            connection->deliverEvents();
    }
}
