#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

class NSTimer;

// The main thread's event loop: timers on the Clock's steady time, file-descriptor watches, tasks
// posted from other threads, and references kept until the event being handled has returned (what
// an autorelease pool gives the phone platform).
//
// One "event" is one timer firing, one watch callback, one posted task or one before-waiting
// observer call. Callbacks may add, change or remove any timer or watch, their own included.
// Everything except post() and stop() belongs to the loop's own thread.
class RunLoop {
private:
    struct TimerEntry;
    struct WatchEntry;
    class EventScope;

public:
    // Readiness of a watched file descriptor, as a bit set.
    static constexpr unsigned Readable = 1;
    static constexpr unsigned Writable = 2;
    // An error on the descriptor, or a hang-up that a watch without read interest would not see.
    static constexpr unsigned Error = 4;

    // The shortest repeat interval; a shorter one would keep the loop busy for nothing.
    static constexpr double minimumRepeatInterval = 0.0001;

    // Refers to a scheduled timer without keeping it: the loop holds the timer until it has fired
    // for the last time or is invalidated. A default handle refers to nothing.
    class TimerHandle {
    public:
        TimerHandle() = default;
        void invalidate();
        bool isValid() const;
        // Steady time of the next firing (0 for an invalid timer). While a repeating timer's
        // action runs, this is already the firing after it.
        double fireDate() const;

    private:
        friend class RunLoop;
        explicit TimerHandle(std::weak_ptr<TimerEntry> entry) : entry_(std::move(entry)) {}
        std::weak_ptr<TimerEntry> entry_;
    };

    // Refers to a file-descriptor watch; the loop keeps the watch until it is removed. The loop
    // never closes the descriptor. A watch whose descriptor turns out to be closed is reported
    // once with Error and then removed.
    class WatchHandle {
    public:
        WatchHandle() = default;
        bool isValid() const;
        int fd() const;
        unsigned interest() const;
        // Readable, Writable, both or none (none keeps the watch but stops polling it).
        void setInterest(unsigned interest);
        void remove();

    private:
        friend class RunLoop;
        explicit WatchHandle(std::weak_ptr<WatchEntry> entry) : entry_(std::move(entry)) {}
        std::weak_ptr<WatchEntry> entry_;
    };

    using ObserverId = std::uint64_t;

    RunLoop();
    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    // The main thread's loop; it lives until the process ends.
    static RunLoop& main();

    // One-shot timer firing `delay` seconds from now (a delay that is negative or not a number
    // means now: the next pass of the loop).
    TimerHandle schedule(double delay, std::function<void()> action);
    // Repeating timer, first firing one interval from now. The interval is at least
    // minimumRepeatInterval.
    TimerHandle scheduleRepeating(double interval, std::function<void()> action);
    // Timer first firing at steady time `fireDate`, then every `repeatInterval` seconds when that
    // is positive. A repeating timer keeps its phase: the next firing is the previous fire date
    // plus the interval, and beats that were missed altogether are skipped, not caught up.
    // Timers due at the same time fire in the order they were scheduled.
    TimerHandle scheduleAt(double fireDate, double repeatInterval, std::function<void()> action);
    // Schedules a timer made with NSTimer::timerWithTimeInterval; the loop holds it from now on.
    void addTimer(const std::shared_ptr<NSTimer>& timer);

    // Calls `action` with the ready events (a Readable / Writable / Error set) whenever the
    // descriptor is ready for what `interest` asks. Level-triggered, as poll(2).
    WatchHandle watch(int fd, unsigned interest, std::function<void(unsigned events)> action);

    // Runs `task` on the loop's thread, after the tasks posted before it. Safe from any thread;
    // wakes a loop that is waiting.
    void post(std::function<void()> task);

    // Holds `object` until the event being handled returns (outside any event: until the loop
    // has finished its current pass).
    void keepAlive(std::shared_ptr<const void> object);

    // Called once per pass of the loop, after what was due has been handled and before the loop
    // waits (the display tick draws here).
    ObserverId addBeforeWaitingObserver(std::function<void()> observer);
    void removeBeforeWaitingObserver(ObserverId id);

    // Runs until stop() is called (from a callback or from any thread).
    void run();
    void stop();
    // One pass: handles what is due or ready, waiting at most `timeoutSeconds` for something to
    // become so (not at all when something was already handled). True when anything was handled.
    bool runOnce(double timeoutSeconds);
    // Runs passes until `predicate` holds or `timeoutSeconds` of real time have gone by, for code
    // that waits on real sockets and threads; the predicate is checked at least every 50 ms.
    // Timers follow the shared clock: under a ManualClock only advance() moves them.
    bool runUntil(const std::function<bool()>& predicate, double timeoutSeconds);
    // Virtual time: with a ManualClock as the shared clock, moves it forward by `seconds`, stopping
    // at each timer's due time in turn to fire it, running posted tasks and polling watches
    // without waiting. Never sleeps. Throws std::logic_error without a ManualClock, and
    // std::invalid_argument for a negative or infinite step.
    void advance(double seconds);

private:
    using TimerKey = std::pair<double, std::uint64_t>; // fire date, scheduling order

    template <typename Handler> void dispatch(Handler&& handler);
    void releaseKeptObjects(std::size_t fromIndex);
    void releaseOutsideEvents();

    void enqueue(const std::shared_ptr<TimerEntry>& entry);
    void invalidateTimer(TimerEntry& entry);
    void removeWatch(WatchEntry& entry);
    std::optional<double> nextFireDate() const;
    bool hasPostedTasks();
    void wake();
    void drainWakeFd();

    bool fireDueTimers();
    bool runPostedTasks();
    bool pollFileDescriptors(double waitSeconds);
    void notifyBeforeWaiting();
    void settle();

    int wakeFd_ = -1;

    std::map<TimerKey, std::shared_ptr<TimerEntry>> timers_;
    std::uint64_t nextTimerOrder_ = 0;

    std::vector<std::shared_ptr<WatchEntry>> watches_;

    std::mutex postedMutex_;
    std::deque<std::function<void()>> posted_;

    std::vector<std::pair<ObserverId, std::shared_ptr<std::function<void()>>>> observers_;
    ObserverId nextObserverId_ = 1;

    std::vector<std::shared_ptr<const void>> keptAlive_;
    int eventDepth_ = 0;

    std::atomic<bool> stopRequested_{false};
};
