#pragma once

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The browser's debugging protocol over a pipe: JSON messages separated by NUL bytes, commands
// {"id", "method", "params", "sessionId"} answered by {"id", "result"} or {"id", "error"}, and
// events {"method", "params", "sessionId"}. The read end is watched by the main run loop; every
// answer and event is handled from there, in the order the browser sent them.
//
// The connection owns both descriptors. When the browser's end closes (the process died), or a
// message cannot be read (not JSON), the connection closes: every command still waiting gets an
// error and the disconnect handler runs once. A message over the size bound is let go unread (a
// page can make the browser send one, and one such message must not cost every page its
// browser): an answer among them fails its command.
class DevToolsConnection : public std::enable_shared_from_this<DevToolsConnection> {
public:
    // result is the "result" object (a dictionary) on success; error the protocol's error
    // message otherwise (or a message of ours when the connection closed).
    using ResultHandler = std::function<void(const Value& result, const std::optional<std::string>& error)>;
    using EventHandler = std::function<void(const std::string& method, const Value& params)>;

    // One message is at most this many bytes (screencast frames are the largest).
    static constexpr std::size_t maximumMessageSize = 64 * 1024 * 1024;

    static std::shared_ptr<DevToolsConnection> create(int commandFd, int messageFd);
    ~DevToolsConnection();

    // Sends a command to the target of `sessionId` (empty: the browser itself). The handler, if
    // any, runs once from the run loop, never from inside send(). Answers the command's id.
    std::uint64_t send(const std::string& method, Value params, const std::string& sessionId = {},
                       ResultHandler handler = {});
    // What may end a wait of sendAndWait before its answer, and where an answer that comes later
    // goes.
    struct WaitOptions {
        // Sees each event that arrives during the wait (after the wait event handler). It may
        // send commands and nothing else; true ends the wait at once, as a time-out would.
        std::function<bool(const std::string& sessionId, const std::string& method, const Value& params)>
            endsWait;
        // Runs once, from the run loop, for a wait that ended without its answer: with the answer
        // when it comes, or with the error that ends the command.
        ResultHandler lateAnswer;
    };

    // Sends a command and waits for its answer, at most `timeoutSeconds` of real time. Messages
    // that arrive meanwhile are kept and handled afterwards from the run loop, in order; no
    // handler runs inside this call. Absent on error, time-out, an event that ended the wait or a
    // closed connection (`error`, if given, says which).
    Value sendAndWait(const std::string& method, Value params, const std::string& sessionId,
                      double timeoutSeconds, std::string* error = nullptr, WaitOptions options = {});

    // Events of one session ("" for the browser's own). One handler per session; an empty
    // handler removes it. Events of a session without a handler are dropped.
    void setEventHandler(const std::string& sessionId, EventHandler handler);
    void setDisconnectHandler(std::function<void()> handler);
    // Sees each event that arrives while sendAndWait waits, at once (the event is still handled
    // as usual afterwards). It may send commands and nothing else: it is for what the browser
    // must not wait for, such as letting a new window run so that the script being waited for
    // can return.
    using WaitEventHandler =
        std::function<void(const std::string& sessionId, const std::string& method, const Value& params)>;
    void setWaitEventHandler(WaitEventHandler handler);

    bool isConnected() const { return connected_; }
    // Closes both descriptors; waiting commands get an error (from the run loop). No disconnect
    // handler call.
    void close();

private:
    // A reference the connection takes on itself while it runs handlers or waits.
    struct Hold;

    DevToolsConnection(int commandFd, int messageFd);
    // True when only the connection's own holds keep it: a handler let go of the last outside
    // reference, and nothing more is to be handled.
    bool isReleasedByOwner() const;
    void start();
    void closeDescriptors();
    // Serializes a command behind those already queued and writes what the pipe takes; the
    // reason when the command cannot be written at all.
    std::optional<std::string> queueCommand(std::uint64_t id, const std::string& method, Value params,
                                            const std::string& sessionId);
    void onReadable();
    void onWritable();
    bool flushSome();
    bool readAvailable();
    void extractMessages();
    // Lets a message over the size bound go; `start` is what came of it first.
    void dropOversizedMessage(std::string_view start);
    void enqueueMessage(Value message);
    void dispatchQueued();
    void scheduleDispatch();
    void handleMessage(const Value& message);
    void disconnect(const std::string& reason, bool notify);

    int commandFd_ = -1;
    int messageFd_ = -1;
    bool connected_ = true;
    std::uint64_t nextId_ = 1;
    std::string outgoing_;
    std::size_t outgoingSent_ = 0;
    // The message being received, up to its NUL; the first `scanned_` bytes hold none.
    std::string incoming_;
    std::size_t scanned_ = 0;
    // The bytes read belong to a message over the size bound, up to the next NUL.
    bool droppingOversizedMessage_ = false;
    std::deque<Value> received_;
    bool dispatchScheduled_ = false;
    std::map<std::uint64_t, ResultHandler> pending_;
    // The command sendAndWait is waiting for (0: none) and its answer once read.
    std::uint64_t waitingFor_ = 0;
    Value waitAnswer_;
    const WaitOptions* waitOptions_ = nullptr;
    bool waitEnded_ = false;
    std::string closeReason_;
    bool notifyDisconnect_ = false;
    std::map<std::string, EventHandler> eventHandlers_;
    std::function<void()> disconnectHandler_;
    WaitEventHandler waitEventHandler_;
    RunLoop::WatchHandle readWatch_;
    RunLoop::WatchHandle writeWatch_;
    long holds_ = 0;
};
