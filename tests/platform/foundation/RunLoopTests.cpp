#include "platform/foundation/MainThread.h"
#include "platform/foundation/RunLoop.h"
#include "tests/support/VirtualTime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A non-blocking pipe, closed at the end of the test unless already closed.
struct Pipe {
    int read = -1;
    int write = -1;
    Pipe() {
        int fds[2];
        if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0)
            throw std::runtime_error("pipe2");
        read = fds[0];
        write = fds[1];
    }
    ~Pipe() {
        closeRead();
        closeWrite();
    }
    void closeRead() {
        if (read >= 0)
            ::close(read);
        read = -1;
    }
    void closeWrite() {
        if (write >= 0)
            ::close(write);
        write = -1;
    }
    void put(const std::string& s) const { ASSERT_EQ(::write(write, s.data(), s.size()), ssize_t(s.size())); }
    std::string take() const {
        char buffer[256];
        const ssize_t n = ::read(read, buffer, sizeof buffer);
        return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
    }
};

struct Token {};

} // namespace

// ---- timers

TEST(RunLoopTimers, OneShotFiresOnceAtItsDueTime) {
    VirtualTime time;
    RunLoop loop;
    const double start = time.now();
    std::vector<double> firedAt;
    auto timer = loop.schedule(0.3, [&] { firedAt.push_back(time.now()); });
    EXPECT_DOUBLE_EQ(timer.fireDate(), start + 0.3);

    loop.advance(0.29);
    EXPECT_TRUE(firedAt.empty());
    EXPECT_TRUE(timer.isValid());
    loop.advance(5);
    ASSERT_EQ(firedAt.size(), 1u);
    EXPECT_DOUBLE_EQ(firedAt[0], start + 0.3);
    EXPECT_FALSE(timer.isValid());
    EXPECT_DOUBLE_EQ(time.now(), start + 5.29);
}

TEST(RunLoopTimers, RepeatingTimerFiresEveryBeatOfAnAdvance) {
    VirtualTime time;
    RunLoop loop;
    const double start = time.now();
    std::vector<double> firedAt;
    loop.scheduleRepeating(60, [&] { firedAt.push_back(time.now() - start); });
    loop.advance(59.5);
    loop.advance(130.5);
    EXPECT_EQ(firedAt, (std::vector<double>{60, 120, 180}));
}

TEST(RunLoopTimers, RepeatingTimerFiredLateKeepsItsPhase) {
    VirtualTime time;
    RunLoop loop;
    const double start = time.now();
    std::vector<double> firedAt;
    loop.scheduleRepeating(60, [&] { firedAt.push_back(time.now() - start); });
    loop.schedule(59, [&] { time.clock().advance(2); }); // an action that takes two seconds
    loop.advance(125);
    EXPECT_EQ(firedAt, (std::vector<double>{61, 120}));
}

TEST(RunLoopTimers, RepeatingTimerSkipsBeatsMissedAltogether) {
    VirtualTime time;
    RunLoop loop;
    const double start = time.now();
    int fired = 0;
    auto timer = loop.scheduleRepeating(60, [&] { ++fired; });
    time.clock().set(start + 250); // the process was stopped, say
    loop.runOnce(0);
    EXPECT_EQ(fired, 1);
    EXPECT_DOUBLE_EQ(timer.fireDate(), start + 300);
}

TEST(RunLoopTimers, ActionCanInvalidateItsOwnTimerAndReleasesWhatItHeld) {
    VirtualTime time;
    RunLoop loop;
    auto token = std::make_shared<Token>();
    std::weak_ptr<Token> watcher = token;
    int fired = 0;
    RunLoop::TimerHandle timer;
    timer = loop.scheduleRepeating(1, [&, token] {
        if (++fired == 3) {
            timer.invalidate();
            EXPECT_FALSE(timer.isValid());
            EXPECT_NE(token, nullptr); // still usable until the action returns
        }
    });
    token.reset();
    loop.advance(10);
    EXPECT_EQ(fired, 3);
    EXPECT_TRUE(watcher.expired());
}

TEST(RunLoopTimers, EqualDueTimesFireInSchedulingOrder) {
    VirtualTime time;
    RunLoop loop;
    const double start = time.now();
    std::string order;
    loop.scheduleAt(start + 1, 0, [&] {
        order += "a";
        // Due at once, but after everything already due at this instant.
        loop.schedule(0, [&] { order += "d"; });
    });
    loop.scheduleAt(start + 1, 0, [&] { order += "b"; });
    loop.scheduleAt(start + 0.5, 0, [&] { order += "0"; });
    loop.scheduleAt(start + 1, 0, [&] { order += "c"; });
    loop.advance(2);
    EXPECT_EQ(order, "0abcd");
}

TEST(RunLoopTimers, ActionCanInvalidateATimerDueAtTheSameInstant) {
    VirtualTime time;
    RunLoop loop;
    bool secondFired = false;
    RunLoop::TimerHandle second;
    loop.schedule(1, [&] { second.invalidate(); });
    second = loop.schedule(1, [&] { secondFired = true; });
    loop.advance(2);
    EXPECT_FALSE(secondFired);
}

TEST(RunLoopTimers, TimersScheduledByActionsFireWithinTheSameAdvance) {
    VirtualTime time;
    RunLoop loop;
    const double start = time.now();
    std::vector<double> firedAt;
    loop.schedule(1, [&] {
        firedAt.push_back(time.now() - start);
        loop.schedule(1, [&] { firedAt.push_back(time.now() - start); });
    });
    loop.advance(2.5);
    EXPECT_EQ(firedAt, (std::vector<double>{1, 2}));
}

TEST(RunLoopTimers, OddDelaysAndIntervalsAreTamed) {
    VirtualTime time;
    RunLoop loop;
    int fired = 0;
    loop.schedule(-5, [&] { ++fired; });
    loop.schedule(std::nan(""), [&] { ++fired; });
    auto never = loop.schedule(std::numeric_limits<double>::infinity(), [&] { ++fired; });
    loop.advance(0);
    EXPECT_EQ(fired, 2);
    EXPECT_TRUE(never.isValid());
    never.invalidate();

    int beats = 0;
    auto busy = loop.scheduleRepeating(0, [&] { ++beats; });
    loop.advance(0.01);
    EXPECT_NEAR(beats, 100, 1); // every 0.1 ms, not endlessly at one instant
    busy.invalidate();
    EXPECT_FALSE(loop.schedule(1, nullptr).isValid());
}

// ---- virtual time

TEST(RunLoopVirtualTime, AdvanceNeedsAManualClockAndAForwardStep) {
    RunLoop loop;
    EXPECT_THROW(loop.advance(1), std::logic_error);
    VirtualTime time;
    EXPECT_THROW(loop.advance(-1), std::invalid_argument);
    EXPECT_THROW(loop.advance(std::numeric_limits<double>::infinity()), std::invalid_argument);
    EXPECT_THROW(loop.advance(std::nan("")), std::invalid_argument);
}

TEST(RunLoopVirtualTime, WorkThatNeverEndsAtOneInstantFailsInsteadOfHanging) {
    VirtualTime time;
    RunLoop loop;
    std::function<void()> again = [&] { loop.post(again); };
    loop.post(again);
    EXPECT_THROW(loop.advance(1), std::logic_error);
}

TEST(RunLoopVirtualTime, VirtualTimeRestoresThePreviousClock) {
    auto before = Clock::sharedPointer();
    {
        VirtualTime time;
        EXPECT_NE(Clock::sharedPointer(), before);
        EXPECT_DOUBLE_EQ(Clock::shared().now(), 1000);
    }
    EXPECT_EQ(Clock::sharedPointer(), before);
}

// ---- watches

TEST(RunLoopWatches, ReadableAndWritablePipeEnds) {
    VirtualTime time;
    RunLoop loop;
    Pipe pipe;
    std::string received;
    unsigned readEvents = 0;
    auto reader = loop.watch(pipe.read, RunLoop::Readable, [&](unsigned events) {
        readEvents |= events;
        received += pipe.take();
    });
    int writable = 0;
    auto writer = loop.watch(pipe.write, RunLoop::Writable, [&](unsigned) { ++writable; });

    loop.runOnce(0);
    EXPECT_EQ(received, "");
    EXPECT_EQ(writable, 1);
    writer.setInterest(0); // kept, but no longer polled
    EXPECT_TRUE(writer.isValid());

    pipe.put("hello");
    loop.runOnce(0);
    EXPECT_EQ(received, "hello");
    EXPECT_EQ(readEvents, RunLoop::Readable);
    EXPECT_EQ(writable, 1);

    reader.remove();
    EXPECT_FALSE(reader.isValid());
    pipe.put("more");
    loop.advance(1);
    EXPECT_EQ(received, "hello");
}

TEST(RunLoopWatches, HangUpReadsAsEndOfFile) {
    RunLoop loop;
    Pipe pipe;
    bool endOfFile = false;
    RunLoop::WatchHandle reader;
    reader = loop.watch(pipe.read, RunLoop::Readable, [&](unsigned events) {
        EXPECT_TRUE(events & RunLoop::Readable);
        char c;
        if (::read(pipe.read, &c, 1) == 0) {
            endOfFile = true;
            reader.remove();
        }
    });
    pipe.closeWrite();
    EXPECT_TRUE(loop.runUntil([&] { return endOfFile; }, 10));
}

TEST(RunLoopWatches, WatchOfAClosedDescriptorIsReportedOnceAndRemoved) {
    RunLoop loop;
    Pipe pipe;
    std::vector<unsigned> reports;
    auto watch =
        loop.watch(pipe.read, RunLoop::Readable, [&](unsigned events) { reports.push_back(events); });
    pipe.closeRead();
    loop.runOnce(0);
    loop.runOnce(0);
    EXPECT_EQ(reports, (std::vector<unsigned>{RunLoop::Error}));
    EXPECT_FALSE(watch.isValid());
}

TEST(RunLoopWatches, CallbacksCanRemoveAnyWatchAndAddOthers) {
    VirtualTime time;
    RunLoop loop;
    Pipe first, second;
    first.put("1");
    second.put("2");
    std::string calls;
    RunLoop::WatchHandle a, b, c;
    a = loop.watch(first.read, RunLoop::Readable, [&](unsigned) {
        calls += "a";
        a.remove();
        b.remove(); // ready in this very pass, yet not called
        c = loop.watch(second.read, RunLoop::Readable, [&](unsigned) {
            calls += "c";
            c.remove();
        });
    });
    b = loop.watch(second.read, RunLoop::Readable, [&](unsigned) { calls += "b"; });
    loop.advance(0);
    EXPECT_EQ(calls, "ac");
    EXPECT_FALSE(a.isValid() || b.isValid() || c.isValid());
}

// ---- posted tasks

TEST(RunLoopPosting, PostFromAnotherThreadWakesAWaitingLoop) {
    RunLoop loop;
    bool ran = false;
    std::thread poster([&] { loop.post([&] { ran = true; }); });
    const auto start = std::chrono::steady_clock::now();
    // Nothing else can end this wait early: only the wake-up brings it back before a minute.
    while (!ran && std::chrono::steady_clock::now() - start < std::chrono::seconds(60))
        loop.runOnce(60);
    poster.join();
    EXPECT_TRUE(ran);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

TEST(RunLoopPosting, TasksRunInPostingOrderOnTheLoopThread) {
    RunLoop loop;
    std::vector<int> order;
    bool onLoopThread = true;
    const auto loopThread = std::this_thread::get_id();
    std::thread poster([&] {
        for (int i = 0; i < 1000; ++i)
            loop.post([&, i] {
                order.push_back(i);
                onLoopThread = onLoopThread && std::this_thread::get_id() == loopThread;
            });
    });
    EXPECT_TRUE(loop.runUntil([&] { return order.size() == 1000; }, 30));
    poster.join();
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(order[static_cast<std::size_t>(i)], i);
    EXPECT_TRUE(onLoopThread);
}

TEST(RunLoopPosting, StopFromAnotherThreadEndsRun) {
    RunLoop loop;
    std::thread stopper([&] { loop.post([&] { loop.stop(); }); });
    loop.run();
    stopper.join();
    SUCCEED();
}

TEST(RunLoopPosting, MainThreadIsKnown) {
    EXPECT_TRUE(isMainThread());
    bool other = true;
    std::thread([&] { other = isMainThread(); }).join();
    EXPECT_FALSE(other);
}

// ---- kept objects

TEST(RunLoopKeepAlive, KeptObjectLivesUntilTheCurrentEventReturns) {
    VirtualTime time;
    RunLoop loop;
    std::weak_ptr<Token> watcher;
    bool aliveAtEndOfEvent = false;
    bool aliveInNextEvent = true;
    loop.schedule(1, [&] {
        auto token = std::make_shared<Token>();
        watcher = token;
        loop.keepAlive(token);
        token.reset();
        aliveAtEndOfEvent = !watcher.expired();
    });
    loop.schedule(1, [&] { aliveInNextEvent = !watcher.expired(); });
    loop.advance(1);
    EXPECT_TRUE(aliveAtEndOfEvent);
    EXPECT_FALSE(aliveInNextEvent);
}

TEST(RunLoopKeepAlive, NestedPassesLeaveTheOuterEventsObjectsAlone) {
    VirtualTime time;
    RunLoop loop;
    std::weak_ptr<Token> outer, inner;
    bool outerAliveAfterNestedPass = false;
    bool innerAliveAfterNestedPass = true;
    loop.post([&] {
        auto token = std::make_shared<Token>();
        outer = token;
        loop.keepAlive(std::move(token));
        loop.post([&] {
            auto nested = std::make_shared<Token>();
            inner = nested;
            loop.keepAlive(std::move(nested));
        });
        loop.runOnce(0); // as a synchronous wait inside a callback does
        outerAliveAfterNestedPass = !outer.expired();
        innerAliveAfterNestedPass = !inner.expired();
    });
    loop.advance(0);
    EXPECT_TRUE(outerAliveAfterNestedPass);
    EXPECT_FALSE(innerAliveAfterNestedPass);
    EXPECT_TRUE(outer.expired());
}

TEST(RunLoopKeepAlive, OutsideAnEventKeptUntilThePassEnds) {
    RunLoop loop;
    auto token = std::make_shared<Token>();
    std::weak_ptr<Token> watcher = token;
    loop.keepAlive(std::move(token));
    EXPECT_FALSE(watcher.expired());
    loop.runOnce(0);
    EXPECT_TRUE(watcher.expired());
}

// ---- running

TEST(RunLoopRunning, BeforeWaitingObserverFollowsEachInstantsWork) {
    VirtualTime time;
    RunLoop loop;
    std::string trace;
    auto observer = loop.addBeforeWaitingObserver([&] { trace += "|"; });
    loop.schedule(1, [&] { trace += "a"; });
    loop.schedule(2, [&] { trace += "b"; });
    loop.advance(2);
    // Every instant's work is followed by the observer before time moves on.
    EXPECT_EQ(trace.find("ab"), std::string::npos);
    EXPECT_NE(trace.find("a|"), std::string::npos);
    EXPECT_NE(trace.find("b|"), std::string::npos);

    trace.clear();
    loop.runOnce(0);
    EXPECT_EQ(trace, "|");
    loop.removeBeforeWaitingObserver(observer);
    loop.runOnce(0);
    EXPECT_EQ(trace, "|");
}

TEST(RunLoopRunning, StopFromACallbackEndsRun) {
    VirtualTime time;
    RunLoop loop;
    int fired = 0;
    loop.schedule(0, [&] {
        ++fired;
        loop.stop();
    });
    loop.run();
    EXPECT_EQ(fired, 1);
}

TEST(RunLoopRunning, RunUntilGivesUpAfterItsBound) {
    RunLoop loop;
    EXPECT_FALSE(loop.runUntil([] { return false; }, 0.01));
    EXPECT_TRUE(loop.runUntil([] { return true; }, 0));
}

TEST(RunLoopRunning, CallbackExceptionsPropagate) {
    VirtualTime time;
    RunLoop loop;
    loop.post([] { throw std::runtime_error("boom"); });
    EXPECT_THROW(loop.runOnce(0), std::runtime_error);
}
