/*
 * Tests DevToolsConnection against a peer the fixture plays through two pipes. Commands the
 * connection writes are read back from commandPipe and split at each NUL, while answers and events
 * are written into messagePipe, each JSON text ended by a NUL. Handlers record into calls as
 * strings, so each test checks the order in which answers, events, errors and the disconnect reach
 * the caller. Nothing is handled inside send() or sendAndWait(); the run loop delivers, and
 * runUntilCalls or settle gives it the time. The cases cover framing, ids, bad and oversized
 * input, waits that end early or time out, and handlers that wait, close or drop the connection.
 */
#include "platform/web/DevToolsConnection.h"
#include "platform/web/DevToolsJson.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

using namespace std::string_literals;

namespace {

// The browser's side of the pipe pair, played by the test: it reads the commands the connection
// writes and writes answers and events of its own.
class DevToolsConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(pipe2(commandPipe, O_CLOEXEC), 0);
        ASSERT_EQ(pipe2(messagePipe, O_CLOEXEC), 0);
        // The connection gets the command pipe's write end and the message pipe's read end; the
        // test keeps the other two ends.
        connection = DevToolsConnection::create(commandPipe[1], messagePipe[0]);
        // Non-blocking, so commandsReceived() drains what is there and returns instead of blocking
        // on an empty pipe.
        fcntl(commandPipe[0], F_SETFL, O_NONBLOCK);
        connection->setDisconnectHandler([this] { calls.push_back("disconnected"); });
    }

    // Tests also call TearDown and then SetUp to start over in the middle of a test. Setting each
    // descriptor to -1 keeps the final TearDown from closing it a second time.
    void TearDown() override {
        connection.reset();
        closePeerWriter();
        if (commandPipe[0] >= 0)
            ::close(commandPipe[0]);
        commandPipe[0] = -1;
    }

    void peerWrites(const std::string& bytes) {
        ASSERT_EQ(::write(messagePipe[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // Each message on the wire is one JSON text followed by a single NUL byte.
    void peerSends(const std::string& json) { peerWrites(json + '\0'); }
    void closePeerWriter() {
        if (messagePipe[1] >= 0)
            ::close(messagePipe[1]);
        messagePipe[1] = -1;
    }

    // Commands written so far, parsed.
    std::vector<Value> commandsReceived() {
        char buffer[4096];
        ssize_t got;
        // Reads until the pipe is empty or closed. Bytes of a command not yet ended by a NUL stay
        // in commandBytes for the next call.
        while ((got = ::read(commandPipe[0], buffer, sizeof buffer)) > 0)
            commandBytes.append(buffer, static_cast<std::size_t>(got));
        std::vector<Value> commands;
        std::size_t nul;
        while ((nul = commandBytes.find('\0')) != std::string::npos) {
            commands.push_back(parseDevToolsJson(std::string_view(commandBytes).substr(0, nul)));
            commandBytes.erase(0, nul + 1);
        }
        return commands;
    }

    DevToolsConnection::ResultHandler recordResult(const std::string& name) {
        return [this, name](const Value& result, const std::optional<std::string>& error) {
            // An answer is recorded as "<name> <result JSON>", and an error as "<name> error
            // <message>".
            calls.push_back(error ? name + " error " + *error : name + " " + serializeDevToolsJson(result));
        };
    }
    DevToolsConnection::EventHandler recordEvents(const std::string& session) {
        return [this, session](const std::string& method, const Value& params) {
            calls.push_back(session + ":" + method + " " + serializeDevToolsJson(params));
        };
    }

    bool runUntilCalls(std::size_t count) {
        // Bounded at ten seconds of real time; false means fewer calls came.
        return RunLoop::main().runUntil([&] { return calls.size() >= count; }, 10);
    }
    // Lets whatever is already in the pipes be handled.
    void settle() {
        RunLoop::main().runUntil([] { return false; }, 0.02);
    }

    int commandPipe[2] = {-1, -1};
    int messagePipe[2] = {-1, -1};
    std::string commandBytes;
    std::shared_ptr<DevToolsConnection> connection;
    std::vector<std::string> calls;
};

} // namespace

// An answer for id 1 written before the first send still reaches first's handler, but only from
// the run loop. Events without a session go to the "" handler and those for S1 to S1's. An event
// for an unknown session and an answer for id 999 are dropped. Everything else arrives in the
// order written, with answers and events interleaved.
TEST_F(DevToolsConnectionTest, CommandsAreFramedAndAnswersFoundByIdEventsByOrder) {
    connection->setEventHandler("", recordEvents("browser"));
    connection->setEventHandler("S1", recordEvents("S1"));
    // An answer already waiting in the pipe is not handled inside send().
    peerSends(R"({"id":1,"result":{"early":true}})");
    // Value() as params and an empty session give a command with neither a params nor a sessionId
    // key, as the first expected text shows.
    const auto first = connection->send("Target.getTargets", Value(), {}, recordResult("first"));
    const auto second =
        connection->send("Runtime.evaluate", Value::dictionary({{"expression", Value::string("1")}}), "S1",
                         recordResult("second"));
    const auto third = connection->send("Page.navigate", Value::dictionary({}), "S1", recordResult("third"));
    // The answer already waiting has not been handled; send() only writes.
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(first, 1u);

    const auto commands = commandsReceived();
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(serializeDevToolsJson(commands[0]), R"({"id":1,"method":"Target.getTargets"})");
    EXPECT_EQ(serializeDevToolsJson(commands[1]),
              R"({"id":)" + std::to_string(second) +
                  R"(,"method":"Runtime.evaluate","params":{"expression":"1"},"sessionId":"S1"})");
    EXPECT_EQ(commands[2]["id"].integerValue(), static_cast<std::int64_t>(third));

    peerSends(R"({"method":"Target.targetCreated","params":{"n":1}})");
    peerSends(R"({"id":)" + std::to_string(third) +
              R"(,"error":{"code":-32000,"message":"Cannot navigate"}})");
    peerSends(R"({"method":"Runtime.consoleAPICalled","params":{"n":2},"sessionId":"S1"})");
    peerSends(R"({"method":"Page.frameNavigated","params":{},"sessionId":"unknown"})");
    peerSends(R"({"id":)" + std::to_string(second) + R"(,"result":{"result":{"value":1}}})");
    peerSends(R"({"method":"Target.targetDestroyed","params":{"n":3}})");
    peerSends(R"({"id":999,"result":{}})"); // nobody asked
    ASSERT_TRUE(runUntilCalls(6));
    settle();
    EXPECT_EQ(calls, (std::vector<std::string>{
                         R"(first {"early":true})",
                         R"(browser:Target.targetCreated {"n":1})",
                         "third error Cannot navigate",
                         R"(S1:Runtime.consoleAPICalled {"n":2})",
                         R"(second {"result":{"value":1}})",
                         R"(browser:Target.targetDestroyed {"n":3})",
                     }));
    EXPECT_TRUE(connection->isConnected());
}

TEST_F(DevToolsConnectionTest, ABadStreamClosesTheConnectionAfterWhatCameBefore) {
    struct Case {
        const char* name;
        std::string bytes;
        bool closeWriter;
        const char* reason;
    };
    // The s suffix keeps the embedded NUL bytes, at which a plain string literal would end. In
    // both cases the event Before comes first, then the pending command fails with the case's
    // reason, then a single disconnect is reported.
    const Case cases[] = {
        {"not JSON", "{\"method\":\"Before\"}\0{oops}\0{\"method\":\"After\"}\0"s, false,
         "the browser sent a message that is not JSON"},
        {"mid-message", "{\"method\":\"Before\"}\0{\"id\":1,\"res"s, true,
         "the browser closed the connection"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts on fresh pipes and a fresh connection.
        TearDown();
        calls.clear();
        SetUp();
        connection->setEventHandler("", recordEvents("browser"));
        connection->send("Page.enable", Value(), {}, recordResult("pending"));
        peerWrites(c.bytes);
        if (c.closeWriter)
            closePeerWriter();
        ASSERT_TRUE(runUntilCalls(3));
        settle();
        EXPECT_EQ(calls, (std::vector<std::string>{
                             "browser:Before {}", std::string("pending error ") + c.reason, "disconnected"}));
        EXPECT_FALSE(connection->isConnected());

        // Later commands fail from the run loop too, without a second disconnect.
        connection->send("Page.reload", Value(), {}, recordResult("late"));
        // Still three calls: the late command's failure is not reported inside send().
        EXPECT_EQ(calls.size(), 3u);
        ASSERT_TRUE(runUntilCalls(4));
        EXPECT_EQ(calls.back(), std::string("late error ") + c.reason);
        std::string error;
        // sendAndWait on a closed connection returns the same reason at once.
        EXPECT_FALSE(connection->sendAndWait("Page.reload", Value(), {}, 1, &error));
        EXPECT_EQ(error, c.reason);
    }
}

// A message over the bound (a page can make the browser send one) is let go without holding it,
// and without costing every page its browser: an answer among them fails its command.
TEST_F(DevToolsConnectionTest, LargeMessagesAreReassembledAndOversizeOnesLetGo) {
    connection->setEventHandler("", [this](const std::string& method, const Value& params) {
        calls.push_back(method + " " + std::to_string(params["data"].stringValue().size()));
    });
    const auto answered = connection->send("Page.enable", Value(), {}, recordResult("oversized"));
    const auto pending = connection->send("Page.reload", Value(), {}, recordResult("pending"));
    const std::size_t largeSize = 3 * 1024 * 1024;
    // One byte over maximumMessageSize.
    const std::string oversized(DevToolsConnection::maximumMessageSize + 1, 'x');
    // The pipe holds far less than this, so the browser's side writes from a thread of its own.
    std::thread peer([fd = messagePipe[1], &largeSize, &oversized, answered] {
        auto write = [fd](const std::string& bytes) {
            std::size_t written = 0;
            while (written < bytes.size()) {
                ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    return; // the connection closed its end
                written += static_cast<std::size_t>(n);
            }
        };
        // A 3 MiB event under the bound must be reassembled across many pipe reads. The oversized
        // event is dropped without a call, the oversized answer fails its command, and the small
        // event after both shows that reading goes on in step.
        write(R"({"method":"Page.screencastFrame","params":{"data":")" + std::string(largeSize, 'A') +
              "\"}}" + '\0');
        write(R"({"method":"Huge","params":{"data":")" + oversized + "\"}}" + '\0');
        write(R"({"id":)" + std::to_string(answered) + R"(,"result":{"data":")" + oversized + "\"}}" + '\0');
        write(R"({"method":"After","params":{"data":"x"}})" + std::string(1, '\0'));
    });
    // Well over 100 MB go through the pipe: on a busy machine under the sanitizers that takes a
    // while. Should the wait still run out, the connection lets go of its end first, so the
    // writer is not left blocked on a pipe nobody reads and the test fails instead of hanging.
    const bool done = RunLoop::main().runUntil([&] { return calls.size() >= 3; }, 120);
    // Lets go of the connection's read end, so the peer's next write fails and the thread can be
    // joined.
    if (!done)
        connection.reset();
    peer.join();
    ASSERT_TRUE(done);
    settle();
    EXPECT_EQ(calls, (std::vector<std::string>{"Page.screencastFrame " + std::to_string(largeSize),
                                               "oversized error the browser's answer was over the size limit",
                                               "After 1"}));
    EXPECT_TRUE(connection->isConnected());

    // The stream goes on: the command still waiting gets its answer.
    peerSends(R"({"id":)" + std::to_string(pending) + R"(,"result":{}})");
    ASSERT_TRUE(runUntilCalls(4));
    EXPECT_EQ(calls.back(), "pending {}");
}

// A wait may be ended by an event it is told of; its answer, if it comes later, still reaches the
// caller, and the events go on to their handlers in order as always.
TEST_F(DevToolsConnectionTest, AWaitEndsAtAnEventItIsToldOfAndItsAnswerMayComeLate) {
    // endsWait is shown each event that arrives during the wait, with its session. Returning true
    // for frameNavigated ends sendAndWait with "cut short" long before its 30-second bound, so
    // loadEventFired is never shown to it. The events stay queued and reach the S handler only
    // after the wait, followed by the late answer.
    connection->setEventHandler("S", recordEvents("S"));
    std::vector<std::string> seen;
    DevToolsConnection::WaitOptions options;
    options.endsWait = [&](const std::string& sessionId, const std::string& method, const Value&) {
        seen.push_back(sessionId + ":" + method);
        return method == "Page.frameNavigated";
    };
    options.lateAnswer = recordResult("late");
    // This send only takes an id; the sendAndWait below gets the next one, which the later answer
    // names.
    const std::string waitedId = std::to_string(connection->send("Page.enable", Value(), "S") + 1);
    peerSends(R"({"method":"Page.screencastFrame","params":{},"sessionId":"S"})");
    peerSends(R"({"method":"Page.frameNavigated","params":{},"sessionId":"S"})");
    peerSends(R"({"method":"Page.loadEventFired","params":{},"sessionId":"S"})");

    std::string error;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(connection->sendAndWait("Runtime.evaluate", Value(), "S", 30, &error, std::move(options)));
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 10);
    EXPECT_EQ(error, "Runtime.evaluate was cut short");
    EXPECT_EQ(seen, (std::vector<std::string>{"S:Page.screencastFrame", "S:Page.frameNavigated"}));
    // Events read during the wait were held, not handed to the S handler.
    EXPECT_TRUE(calls.empty());

    peerSends(R"({"id":)" + waitedId + R"(,"result":{"value":7}})");
    ASSERT_TRUE(runUntilCalls(4));
    settle();
    EXPECT_EQ(calls, (std::vector<std::string>{"S:Page.screencastFrame {}", "S:Page.frameNavigated {}",
                                               "S:Page.loadEventFired {}", R"(late {"value":7})"}));

    // A wait that runs out hands its answer on too; one that never comes fails when the
    // connection closes.
    DevToolsConnection::WaitOptions timedOut;
    timedOut.lateAnswer = recordResult("timed out");
    EXPECT_FALSE(
        connection->sendAndWait("Runtime.evaluate", Value(), "S", 0.01, &error, std::move(timedOut)));
    EXPECT_EQ(error, "Runtime.evaluate timed out");
    DevToolsConnection::WaitOptions unanswered;
    unanswered.lateAnswer = recordResult("unanswered");
    EXPECT_FALSE(
        connection->sendAndWait("Runtime.evaluate", Value(), "S", 0.01, &error, std::move(unanswered)));
    // Answers only the first of the two timed-out waits, whose lateAnswer gets {}. The second
    // wait's lateAnswer fails when the peer closes, and the disconnect is reported after it.
    peerSends(R"({"id":)" + std::to_string(std::stoi(waitedId) + 1) + R"(,"result":{}})");
    ASSERT_TRUE(runUntilCalls(5));
    EXPECT_EQ(calls.back(), "timed out {}");
    closePeerWriter();
    ASSERT_TRUE(runUntilCalls(7));
    EXPECT_EQ(calls[5], "unanswered error the browser closed the connection");
    EXPECT_EQ(calls[6], "disconnected");
}

TEST_F(DevToolsConnectionTest, AWriteToABrowserThatWentFailsInsteadOfEndingTheProcess) {
    ::close(commandPipe[0]);
    commandPipe[0] = -1;
    connection->send("Browser.getVersion", Value(), {}, recordResult("version"));
    EXPECT_TRUE(calls.empty());
    ASSERT_TRUE(runUntilCalls(2));
    EXPECT_EQ(calls, (std::vector<std::string>{"version error cannot write to the browser: Broken pipe",
                                               "disconnected"}));
}

TEST_F(DevToolsConnectionTest, ParametersWithoutAJsonFormFailOnlyTheirCommand) {
    // A date value, and below a data value, has no JSON form. Such a command fails on its own: the
    // handler gets the error from the run loop, and sendAndWait returns it at once. Nothing is
    // written and the connection stays up.
    connection->send("Page.navigate", Value::dictionary({{"when", Value::date(0)}}), {}, recordResult("bad"));
    std::string error;
    EXPECT_FALSE(connection->sendAndWait("Page.navigate", Value::array({Value::data({})}), {}, 1, &error));
    EXPECT_EQ(error, "the parameters of Page.navigate cannot be written as JSON");
    ASSERT_TRUE(runUntilCalls(1));
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "bad error the parameters of Page.navigate cannot be written as JSON"}));
    EXPECT_TRUE(connection->isConnected());
    EXPECT_TRUE(commandsReceived().empty());
}

TEST_F(DevToolsConnectionTest, WaitingKeepsOtherMessagesForLaterInOrder) {
    connection->setEventHandler("", recordEvents("browser"));
    // While sendAndWait waits for its own id, the event One, the answer for queued and the event
    // Two are read but held. Once it returns, they go to their handlers in the order written.
    const auto queued = connection->send("Page.enable", Value(), {}, recordResult("queued"));
    const std::string waitedId = std::to_string(queued + 1);
    peerSends(R"({"method":"One","params":{}})");
    peerSends(R"({"id":)" + std::to_string(queued) + R"(,"result":{}})");
    peerSends(R"({"id":)" + waitedId + R"(,"result":{"answer":42}})");
    peerSends(R"({"method":"Two","params":{}})");

    std::string error;
    Value result = connection->sendAndWait("Runtime.evaluate", Value(), "S", 5, &error);
    EXPECT_EQ(serializeDevToolsJson(result), R"({"answer":42})") << error;
    EXPECT_TRUE(calls.empty());
    ASSERT_TRUE(runUntilCalls(3));
    settle();
    EXPECT_EQ(calls, (std::vector<std::string>{"browser:One {}", "queued {}", "browser:Two {}"}));

    // An error answer, then a time-out whose late answer is dropped.
    peerSends(R"({"id":)" + std::to_string(queued + 2) + R"(,"error":{"message":"No such target"}})");
    EXPECT_FALSE(connection->sendAndWait("Target.attachToTarget", Value(), {}, 5, &error));
    EXPECT_EQ(error, "No such target");
    EXPECT_FALSE(connection->sendAndWait("Runtime.evaluate", Value(), {}, 0.05, &error));
    EXPECT_EQ(error, "Runtime.evaluate timed out");
    EXPECT_TRUE(connection->isConnected());
    peerSends(R"({"id":)" + std::to_string(queued + 3) + R"(,"result":{}})");
    settle();
    EXPECT_EQ(calls.size(), 3u);
    // Page.enable and the three sendAndWait commands, each written once.
    EXPECT_EQ(commandsReceived().size(), 4u);
}

TEST_F(DevToolsConnectionTest, AHandlerMayWaitAndMessagesStayInOrder) {
    // The One handler waits inside delivery. Two, already in the pipe, still comes before Three
    // and Four, which arrived during the nested wait.
    connection->setEventHandler("", [this](const std::string& method, const Value&) {
        calls.push_back(method);
        if (method != "One")
            return;
        // Arrive while the handler waits: the answer ends the wait, the events queue behind "Two".
        peerSends(R"({"method":"Three","params":{}})");
        peerSends(R"({"id":1,"result":{"v":1}})");
        peerSends(R"({"method":"Four","params":{}})");
        // The connection's first command, so its id is 1, the id the answer written above carries.
        Value result = connection->sendAndWait("Runtime.evaluate", Value(), {}, 5);
        calls.push_back("waited " + serializeDevToolsJson(result));
    });
    peerSends(R"({"method":"One","params":{}})");
    peerSends(R"({"method":"Two","params":{}})");
    ASSERT_TRUE(runUntilCalls(5));
    settle();
    EXPECT_EQ(calls, (std::vector<std::string>{"One", R"(waited {"v":1})", "Two", "Three", "Four"}));
}

TEST_F(DevToolsConnectionTest, AHandlerMayCloseOrDropTheConnection) {
    // close() inside a handler stops delivery at once, so NotAfterClose never reaches the handler.
    connection->setEventHandler("", [this](const std::string& method, const Value&) {
        calls.push_back(method);
        if (method == "Close")
            connection->close();
    });
    connection->send("Page.enable", Value(), {}, recordResult("pending"));
    peerSends(R"({"method":"Close","params":{}})");
    peerSends(R"({"method":"NotAfterClose","params":{}})");
    ASSERT_TRUE(runUntilCalls(2));
    settle();
    // Closed by its owner: the waiting command fails, no disconnect is reported.
    EXPECT_EQ(calls,
              (std::vector<std::string>{"Close", "pending error the connection to the browser was closed"}));
    EXPECT_FALSE(connection->isConnected());

    // The handler here drops the fixture's reference while it runs. The object is freed once the
    // handler returns, as weak shows, and NotAfterDrop is never handled.
    TearDown();
    calls.clear();
    SetUp();
    std::weak_ptr<DevToolsConnection> weak = connection;
    connection->setEventHandler("", [this](const std::string& method, const Value&) {
        calls.push_back(method);
        connection.reset();
    });
    peerSends(R"({"method":"Drop","params":{}})");
    peerSends(R"({"method":"NotAfterDrop","params":{}})");
    ASSERT_TRUE(runUntilCalls(1));
    settle();
    EXPECT_EQ(calls, (std::vector<std::string>{"Drop"}));
    EXPECT_TRUE(weak.expired());
}
