/*
 * Talks to the browser's debugging protocol over two pipe descriptors, each message a JSON text
 * ended by a NUL byte. Commands go into outgoing_ and are written without blocking, with a write
 * watch installed while the pipe is full. Read messages are split on NUL into received_, and
 * dispatchQueued later routes answers to pending_ handlers by id and events to the handler of
 * their session. sendAndWait polls the descriptors itself until its own answer comes, leaving
 * everything else queued for a later dispatch. After a disconnect, queued messages are still
 * handled unless the owner closed it, then pending handlers get the close reason, then the
 * disconnect handler runs once.
 */
#include "DevToolsConnection.h"

#include "platform/web/DevToolsJson.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// One read call takes at most this much, so that a browser streaming frames cannot hold the
// loop; the watch is level-triggered and comes back for the rest.
constexpr std::size_t readChunkSize = 64 * 1024; // what a pipe holds
// 4 MiB, that is 64 reads of readChunkSize, before readAvailable returns and lets the loop run.
constexpr std::size_t maximumReadPerCall = 4 * 1024 * 1024;

// Non-blocking so that a full or empty pipe answers EAGAIN instead of stalling the main thread;
// close-on-exec so that processes started later do not inherit the descriptor. A negative
// descriptor is skipped here, and start then disconnects.
void prepareDescriptor(int fd) {
    if (fd < 0)
        return;
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
}

// A pipe cannot be told per write not to raise SIGPIPE; a browser that died must show as EPIPE
// and a disconnect, not end the process. A handler the program installed itself is left alone.
void ignoreBrokenPipeSignal() {
    // Passing no new action only reads the current disposition, so the check changes nothing by
    // itself.
    struct sigaction current {};
    if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
        std::signal(SIGPIPE, SIG_IGN);
}

// Used when the browser's error has no message or an empty one.
std::string protocolErrorMessage(const Value& error) {
    if (const std::string* message = error["message"].asString(); message && !message->empty())
        return *message;
    return "the browser refused the command";
}

} // namespace

// Counts the references the connection's own callbacks hold, so that isReleasedByOwner can tell
// them apart from outside owners.
struct DevToolsConnection::Hold {
    explicit Hold(std::shared_ptr<DevToolsConnection> held) : connection(std::move(held)) {
        ++connection->holds_;
    }
    ~Hold() { --connection->holds_; }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

    std::shared_ptr<DevToolsConnection> connection;
};

// With the owner and one Hold alive, use_count is 2 and holds_ 1: still owned. Once the owner
// drops its reference, 1 <= 1: only our own holds remain, and the caller must stop touching the
// connection's work.
bool DevToolsConnection::isReleasedByOwner() const {
    return weak_from_this().use_count() <= holds_;
}

// start needs weak_from_this, which only works once a shared_ptr owns the object, so it cannot run
// in the constructor.
std::shared_ptr<DevToolsConnection> DevToolsConnection::create(int commandFd, int messageFd) {
    std::shared_ptr<DevToolsConnection> connection(new DevToolsConnection(commandFd, messageFd));
    connection->start();
    return connection;
}

DevToolsConnection::DevToolsConnection(int commandFd, int messageFd)
    : commandFd_(commandFd), messageFd_(messageFd) {}

// Watches go before the descriptors close, so the loop never watches a closed descriptor.
DevToolsConnection::~DevToolsConnection() {
    readWatch_.remove();
    writeWatch_.remove();
    closeDescriptors();
}

void DevToolsConnection::start() {
    ignoreBrokenPipeSignal();
    prepareDescriptor(commandFd_);
    prepareDescriptor(messageFd_);
    if (commandFd_ < 0 || messageFd_ < 0) {
        disconnect("no connection to the browser", true);
        return;
    }
    // The watch captures a weak pointer so it does not keep the connection alive; the Hold keeps
    // it alive only while onReadable runs.
    std::weak_ptr<DevToolsConnection> weak = weak_from_this();
    readWatch_ = RunLoop::main().watch(messageFd_, RunLoop::Readable, [weak](unsigned) {
        if (auto self = weak.lock())
            Hold(std::move(self)).connection->onReadable();
    });
}

// When one descriptor serves both ways it is closed once.
void DevToolsConnection::closeDescriptors() {
    if (commandFd_ >= 0)
        ::close(commandFd_);
    if (messageFd_ >= 0 && messageFd_ != commandFd_)
        ::close(messageFd_);
    commandFd_ = -1;
    messageFd_ = -1;
}

// Answers an error text, or nothing once the command is queued. The NUL appended is the message's
// framing. flushSome may disconnect here, so callers check connected_ afterwards.
std::optional<std::string> DevToolsConnection::queueCommand(std::uint64_t id, const std::string& method,
                                                            Value params, const std::string& sessionId) {
    Dictionary command{{"id", Value::integer(static_cast<std::int64_t>(id))},
                       {"method", Value::string(method)}};
    if (params)
        command.set("params", std::move(params));
    if (!sessionId.empty())
        command.set("sessionId", Value::string(sessionId));
    std::string text = serializeDevToolsJson(Value::dictionary(std::move(command)));
    if (text.empty())
        return "the parameters of " + method + " cannot be written as JSON";
    if (text.size() > maximumMessageSize)
        return "the command " + method + " is too large";
    outgoing_.append(text);
    outgoing_.push_back('\0');
    flushSome();
    return std::nullopt;
}

std::uint64_t DevToolsConnection::send(const std::string& method, Value params, const std::string& sessionId,
                                       ResultHandler handler) {
    // An id is used up even when the command is never written.
    const std::uint64_t id = nextId_++;
    // Not connected: the handler is kept and a dispatch scheduled, which answers it with
    // closeReason_ because dispatchQueued fails every pending handler while disconnected.
    if (!connected_) {
        if (handler) {
            pending_[id] = std::move(handler);
            scheduleDispatch();
        }
        return id;
    }
    // The failure is posted, so the handler never runs inside send itself.
    if (auto failure = queueCommand(id, method, std::move(params), sessionId)) {
        if (handler)
            RunLoop::main().post(
                [handler = std::move(handler), message = *failure] { handler({}, message); });
        return id;
    }
    if (handler) {
        pending_[id] = std::move(handler);
        if (!connected_)
            scheduleDispatch(); // the write found the browser gone
    }
    return id;
}

Value DevToolsConnection::sendAndWait(const std::string& method, Value params, const std::string& sessionId,
                                      double timeoutSeconds, std::string* error, WaitOptions options) {
    // Handlers called while waiting may drop the last outside reference; the Hold keeps the object
    // alive until this call returns.
    Hold hold(shared_from_this());
    auto fail = [&](std::string message) {
        if (error)
            *error = std::move(message);
        return Value();
    };
    if (!connected_)
        return fail(closeReason_.empty() ? "not connected to the browser" : closeReason_);

    const std::uint64_t id = nextId_++;
    if (auto failure = queueCommand(id, method, std::move(params), sessionId))
        return fail(*failure);

    using Clock = std::chrono::steady_clock;
    // NaN becomes 0 and the bound is clamped to [0, 1e6] seconds, so the duration cast cannot
    // overflow. With 0 the loop ends at once; the command has still been queued and written as far
    // as the pipe took it.
    const double bound = std::isnan(timeoutSeconds) ? 0.0 : std::clamp(timeoutSeconds, 0.0, 1e6);
    const auto deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(bound));
    // waitingFor_ makes enqueueMessage set the matching answer aside; waitOptions_ points at this
    // call's local options and is cleared before it returns.
    waitingFor_ = id;
    waitAnswer_ = Value();
    waitOptions_ = &options;
    waitEnded_ = false;
    while (connected_ && !waitAnswer_ && !waitEnded_) {
        const auto remaining = deadline - Clock::now();
        if (remaining <= Clock::duration::zero())
            break;
        const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(remaining).count();
        timespec timeout{static_cast<time_t>(nanoseconds / 1'000'000'000),
                         static_cast<long>(nanoseconds % 1'000'000'000)};
        // Writability is polled only while output remains; ppoll ignores an entry whose descriptor
        // is -1.
        pollfd fds[2] = {{messageFd_, POLLIN, 0}, {outgoing_.empty() ? -1 : commandFd_, POLLOUT, 0}};
        const int ready = ::ppoll(fds, 2, &timeout, nullptr);
        // EINTR just loops, and the remaining time is worked out again from the deadline.
        if (ready < 0 && errno != EINTR) {
            disconnect(std::string("cannot wait for the browser: ") + std::strerror(errno), true);
            break;
        }
        if (ready <= 0)
            continue;
        if (fds[1].revents)
            flushSome();
        if (fds[0].revents && connected_)
            readAvailable();
    }
    waitingFor_ = 0;
    waitOptions_ = nullptr;
    Value answer = std::move(waitAnswer_);
    waitAnswer_ = Value();
    // An answer that comes after the wait reaches lateAnswer through pending_; if the browser is
    // gone, the scheduled dispatch answers it with the close reason.
    if (!answer && options.lateAnswer) {
        pending_[id] = std::move(options.lateAnswer);
        if (!connected_)
            scheduleDispatch();
    }
    // Messages queued during the wait are handled on a later pass of the run loop, never inside
    // sendAndWait.
    if (!received_.empty() || !connected_)
        scheduleDispatch();

    if (!answer) {
        if (!connected_)
            return fail(closeReason_);
        // waitEnded_ is set only by the caller's endsWait, which tells a cut-short wait from one
        // that ran out of time.
        return fail(method + (waitEnded_ ? " was cut short" : " timed out"));
    }
    if (const Value& protocolError = answer["error"])
        return fail(protocolErrorMessage(protocolError));
    const Value& result = answer["result"];
    return result.isDictionary() ? result : Value::dictionary(Dictionary());
}

// An empty handler removes the session's entry instead of storing it.
void DevToolsConnection::setEventHandler(const std::string& sessionId, EventHandler handler) {
    if (handler)
        eventHandlers_[sessionId] = std::move(handler);
    else
        eventHandlers_.erase(sessionId);
}

void DevToolsConnection::setWaitEventHandler(WaitEventHandler handler) {
    waitEventHandler_ = std::move(handler);
}

void DevToolsConnection::setDisconnectHandler(std::function<void()> handler) {
    disconnectHandler_ = std::move(handler);
}

void DevToolsConnection::close() {
    // notify is false: the disconnect handler is not called and queued messages are dropped, but
    // pending handlers are still answered with the reason.
    disconnect("the connection to the browser was closed", false);
}

// Watch callbacks and the posted dispatch hold the connection while they run, so that a handler
// may drop the last outside reference to it.
void DevToolsConnection::onReadable() {
    if (connected_)
        readAvailable();
    dispatchQueued();
}

// A write that failed has disconnected; dispatching reports it to the pending handlers.
void DevToolsConnection::onWritable() {
    flushSome();
    if (!connected_)
        dispatchQueued();
}

// Answers true when everything was written or the rest waits for writability, false when the
// connection is gone. Partial writes advance outgoingSent_; on EAGAIN one write watch is installed
// and the unsent tail stays in outgoing_. A write of 0 bytes is reported as EIO.
bool DevToolsConnection::flushSome() {
    while (connected_ && outgoingSent_ < outgoing_.size()) {
        const ssize_t written =
            ::write(commandFd_, outgoing_.data() + outgoingSent_, outgoing_.size() - outgoingSent_);
        if (written > 0) {
            outgoingSent_ += static_cast<std::size_t>(written);
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!writeWatch_.isValid()) {
                std::weak_ptr<DevToolsConnection> weak = weak_from_this();
                writeWatch_ = RunLoop::main().watch(commandFd_, RunLoop::Writable, [weak](unsigned) {
                    if (auto self = weak.lock())
                        Hold(std::move(self)).connection->onWritable();
                });
            }
            return true;
        }
        disconnect(std::string("cannot write to the browser: ") + std::strerror(written < 0 ? errno : EIO),
                   true);
        return false;
    }
    // Everything was written, so the buffer resets and the write watch is no longer needed.
    outgoing_.clear();
    outgoingSent_ = 0;
    writeWatch_.remove();
    return connected_;
}

// Reads until the pipe is empty or the per-call limit is reached; data left behind keeps the
// level-triggered watch, or sendAndWait's ppoll, firing.
bool DevToolsConnection::readAvailable() {
    std::size_t taken = 0;
    while (connected_ && taken < maximumReadPerCall) {
        char buffer[readChunkSize];
        const ssize_t got = ::read(messageFd_, buffer, sizeof buffer);
        if (got > 0) {
            incoming_.append(buffer, static_cast<std::size_t>(got));
            taken += static_cast<std::size_t>(got);
            extractMessages();
            continue;
        }
        if (got == 0) {
            disconnect("the browser closed the connection", true);
            return false;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return true;
        disconnect(std::string("cannot read from the browser: ") + std::strerror(errno), true);
        return false;
    }
    return connected_;
}

// scanned_ is how far incoming_ has been searched for a NUL, so each byte is searched once across
// reads; start is where the current unconsumed message begins. A message still without its NUL and
// over maximumMessageSize is given up: its start goes to dropOversizedMessage and
// droppingOversizedMessage_ makes later bytes be discarded up to its NUL.
void DevToolsConnection::extractMessages() {
    std::size_t start = 0;
    while (connected_) {
        const auto* begin = incoming_.data() + scanned_;
        const auto* nul = static_cast<const char*>(std::memchr(begin, '\0', incoming_.size() - scanned_));
        if (!nul) {
            scanned_ = incoming_.size();
            if (droppingOversizedMessage_) {
                start = incoming_.size();
            } else if (incoming_.size() - start > maximumMessageSize) {
                // Nothing of it is kept from here on: the rest goes as it comes.
                dropOversizedMessage(std::string_view(incoming_).substr(start));
                droppingOversizedMessage_ = true;
                start = incoming_.size();
            }
            break;
        }
        const std::size_t end = static_cast<std::size_t>(nul - incoming_.data());
        // This NUL ends a message already given up, so nothing of it is parsed.
        if (droppingOversizedMessage_) {
            droppingOversizedMessage_ = false;
        } else if (end - start > maximumMessageSize) {
            dropOversizedMessage(std::string_view(incoming_).substr(start, end - start));
        } else {
            Value message = parseDevToolsJson(std::string_view(incoming_).substr(start, end - start));
            if (!message) {
                disconnect("the browser sent a message that is not JSON", true);
                // disconnect has cleared incoming_, so the erase below must not run.
                return;
            }
            enqueueMessage(std::move(message));
        }
        start = end + 1;
        scanned_ = start;
    }
    if (!connected_)
        return;
    // Consumed bytes go, and scanned_ keeps pointing at the same byte of what remains.
    incoming_.erase(0, start);
    scanned_ -= start;
}

// Recovers the answer's id so that its waiter gets an error instead of waiting until it times out.
void DevToolsConnection::dropOversizedMessage(std::string_view start) {
    // The browser writes an answer's id first: {"id":N,...}. An event, or anything else, is let go
    // without a trace.
    constexpr std::string_view answerStart = "{\"id\":";
    if (start.substr(0, answerStart.size()) != answerStart)
        return;
    std::uint64_t id = 0;
    std::size_t at = answerStart.size();
    const std::size_t digitsStart = at;
    // At most 19 digits are taken, which always fit in 64 bits; a longer number ends the scan
    // without its comma and nothing is reported.
    while (at < start.size() && at - digitsStart < 19 && start[at] >= '0' && start[at] <= '9')
        id = id * 10 + static_cast<std::uint64_t>(start[at++] - '0');
    if (at == digitsStart || at >= start.size() || start[at] != ',')
        return;
    enqueueMessage(Value::dictionary(
        {{"id", Value::integer(static_cast<std::int64_t>(id))},
         {"error",
          Value::dictionary({{"message", Value::string("the browser's answer was over the size limit")}})}}));
}

// The answer sendAndWait waits for is set aside instead of queued. Events arriving during a wait
// are shown at once to the wait-event handler and to endsWait, and are queued all the same for the
// usual dispatch.
void DevToolsConnection::enqueueMessage(Value message) {
    if (waitingFor_ && message["id"].isNumber() &&
        static_cast<std::uint64_t>(message["id"].integerValue()) == waitingFor_ && !message["method"]) {
        waitAnswer_ = std::move(message);
        return;
    }
    if (waitingFor_ && message["method"].isString()) {
        const std::string& sessionId = message["sessionId"].stringValue();
        const std::string& method = message["method"].stringValue();
        // The handler is copied first, so it may replace itself while it runs.
        if (auto handler = waitEventHandler_)
            handler(sessionId, method, message["params"]);
        if (waitOptions_ && waitOptions_->endsWait && !waitEnded_ &&
            waitOptions_->endsWait(sessionId, method, message["params"]))
            waitEnded_ = true;
    }
    received_.push_back(std::move(message));
}

// dispatchScheduled_ folds many requests into one dispatch per pass of the run loop.
void DevToolsConnection::scheduleDispatch() {
    if (dispatchScheduled_)
        return;
    dispatchScheduled_ = true;
    std::weak_ptr<DevToolsConnection> weak = weak_from_this();
    RunLoop::main().post([weak] {
        if (auto self = weak.lock()) {
            Hold hold(std::move(self));
            hold.connection->dispatchScheduled_ = false;
            hold.connection->dispatchQueued();
        }
    });
}

// After each handler, an owner that let go ends the dispatch: what is still queued is dropped and
// nothing more is called. Pending handlers are failed only once disconnected, and the disconnect
// handler runs at most once, guarded by notifyDisconnect_.
void DevToolsConnection::dispatchQueued() {
    while (!received_.empty()) {
        Value message = std::move(received_.front());
        received_.pop_front();
        handleMessage(message);
        if (isReleasedByOwner()) {
            received_.clear();
            return;
        }
    }
    if (connected_)
        return;
    while (!pending_.empty()) {
        auto first = pending_.begin();
        ResultHandler handler = std::move(first->second);
        pending_.erase(first);
        if (handler)
            handler({}, closeReason_);
        if (isReleasedByOwner())
            return;
    }
    if (notifyDisconnect_) {
        notifyDisconnect_ = false;
        if (auto handler = disconnectHandler_)
            handler();
    }
}

void DevToolsConnection::handleMessage(const Value& message) {
    // An answer has a numeric id and no method; anything with a method is an event.
    if (const Value& id = message["id"]; id.isNumber() && !message["method"]) {
        auto it = pending_.find(static_cast<std::uint64_t>(id.integerValue()));
        if (it == pending_.end())
            return; // an answer nobody waits for any more (a timed-out sendAndWait)
        ResultHandler handler = std::move(it->second);
        pending_.erase(it);
        if (const Value& error = message["error"])
            handler({}, protocolErrorMessage(error));
        else if (const Value& result = message["result"]; result.isDictionary())
            handler(result, std::nullopt);
        else
            handler(Value::dictionary(Dictionary()), std::nullopt);
        return;
    }
    const std::string* method = message["method"].asString();
    if (!method)
        return;
    // Events are routed by their sessionId; one with no registered handler is dropped.
    auto it = eventHandlers_.find(message["sessionId"].stringValue());
    if (it == eventHandlers_.end())
        return;
    EventHandler handler = it->second; // it may replace or remove itself
    const Value& params = message["params"];
    handler(*method, params.isDictionary() ? params : Value::dictionary(Dictionary()));
}

// Only the first reason is kept; later calls do nothing. The dispatch it schedules runs pending
// handlers and the disconnect handler on a later pass, not inside the read or write that failed.
void DevToolsConnection::disconnect(const std::string& reason, bool notify) {
    if (!connected_)
        return;
    connected_ = false;
    closeReason_ = reason;
    notifyDisconnect_ = notify;
    readWatch_.remove();
    writeWatch_.remove();
    closeDescriptors();
    outgoing_.clear();
    outgoingSent_ = 0;
    incoming_.clear();
    scanned_ = 0;
    if (!notify)
        received_.clear(); // closed by its owner: nothing more is handled
    scheduleDispatch();
}
