#include "RunLoop.h"

#include "Clock.h"
#include "NSTimer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <iterator>
#include <limits>
#include <poll.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <system_error>
#include <unistd.h>

struct RunLoop::TimerEntry {
    RunLoop* loop = nullptr; // none once invalidated
    double fireDate = 0;
    double interval = 0; // repeating when positive
    TimerKey key{};
    bool queued = false;
    std::shared_ptr<std::function<void()>> action;
};

struct RunLoop::WatchEntry {
    RunLoop* loop = nullptr; // none once removed
    int fd = -1;
    unsigned interest = 0;
    std::shared_ptr<std::function<void(unsigned)>> action;
};

// Marks where the current event's kept objects begin, and releases them when the event returns.
class RunLoop::EventScope {
public:
    explicit EventScope(RunLoop& loop) : loop_(loop), mark_(loop.keptAlive_.size()) { ++loop_.eventDepth_; }
    ~EventScope() {
        --loop_.eventDepth_;
        loop_.releaseKeptObjects(mark_);
    }
    EventScope(const EventScope&) = delete;
    EventScope& operator=(const EventScope&) = delete;

private:
    RunLoop& loop_;
    std::size_t mark_;
};

template <typename Handler> void RunLoop::dispatch(Handler&& handler) {
    EventScope scope(*this);
    handler();
}

namespace {

// A pass at one instant of virtual time that keeps producing work (a task that posts itself, a
// zero-delay timer that reschedules itself, a readable descriptor nobody reads) would otherwise
// hang advance(); past this many passes it is treated as the bug it is.
constexpr int maxPassesPerInstant = 10000;

// Runs are bounded by this much real time between checks of a runUntil predicate.
constexpr double predicatePollSeconds = 0.05;

double now() {
    return Clock::shared().now();
}

double delayOrZero(double delay) {
    return delay > 0 ? delay : 0; // also takes NaN to zero
}

// Keeps the phase of a repeating timer; beats that already lie in the past are skipped.
double followingFireDate(double previous, double interval, double current) {
    double next = previous + interval;
    if (next > current)
        return next;
    next += (std::floor((current - next) / interval) + 1) * interval;
    return next > current ? next : std::nextafter(current, std::numeric_limits<double>::infinity());
}

} // namespace

// ---- handles

void RunLoop::TimerHandle::invalidate() {
    if (auto entry = entry_.lock(); entry && entry->loop)
        entry->loop->invalidateTimer(*entry);
}

bool RunLoop::TimerHandle::isValid() const {
    auto entry = entry_.lock();
    return entry && entry->loop;
}

double RunLoop::TimerHandle::fireDate() const {
    auto entry = entry_.lock();
    return entry && entry->loop ? entry->fireDate : 0;
}

bool RunLoop::WatchHandle::isValid() const {
    auto entry = entry_.lock();
    return entry && entry->loop;
}

int RunLoop::WatchHandle::fd() const {
    auto entry = entry_.lock();
    return entry && entry->loop ? entry->fd : -1;
}

unsigned RunLoop::WatchHandle::interest() const {
    auto entry = entry_.lock();
    return entry && entry->loop ? entry->interest : 0;
}

void RunLoop::WatchHandle::setInterest(unsigned interest) {
    if (auto entry = entry_.lock(); entry && entry->loop)
        entry->interest = interest & (Readable | Writable);
}

void RunLoop::WatchHandle::remove() {
    if (auto entry = entry_.lock(); entry && entry->loop)
        entry->loop->removeWatch(*entry);
}

// ---- life

RunLoop::RunLoop() {
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0)
        throw std::system_error(errno, std::generic_category(), "eventfd");
}

RunLoop::~RunLoop() {
    // Callbacks released below may still reach for handles; they find them invalid.
    std::vector<std::shared_ptr<void>> released;
    for (auto& [key, entry] : timers_) {
        entry->loop = nullptr;
        released.push_back(std::move(entry->action));
    }
    for (auto& entry : watches_) {
        entry->loop = nullptr;
        released.push_back(std::move(entry->action));
    }
    timers_.clear();
    watches_.clear();
    released.clear();
    keptAlive_.clear();
    ::close(wakeFd_);
}

RunLoop& RunLoop::main() {
    // Never destroyed: tasks and timers may hold objects whose destructors need other statics.
    static RunLoop* loop = new RunLoop;
    return *loop;
}

// ---- timers

RunLoop::TimerHandle RunLoop::schedule(double delay, std::function<void()> action) {
    return scheduleAt(now() + delayOrZero(delay), 0, std::move(action));
}

RunLoop::TimerHandle RunLoop::scheduleRepeating(double interval, std::function<void()> action) {
    interval = std::max(delayOrZero(interval), minimumRepeatInterval);
    return scheduleAt(now() + interval, interval, std::move(action));
}

RunLoop::TimerHandle RunLoop::scheduleAt(double fireDate, double repeatInterval,
                                         std::function<void()> action) {
    if (!action)
        return TimerHandle();
    auto entry = std::make_shared<TimerEntry>();
    entry->loop = this;
    entry->fireDate = std::isnan(fireDate) ? now() : fireDate;
    entry->interval = repeatInterval > 0 ? std::max(repeatInterval, minimumRepeatInterval) : 0;
    entry->action = std::make_shared<std::function<void()>>(std::move(action));
    enqueue(entry);
    return TimerHandle(entry);
}

void RunLoop::addTimer(const std::shared_ptr<NSTimer>& timer) {
    if (timer)
        timer->scheduleOn(*this);
}

void RunLoop::enqueue(const std::shared_ptr<TimerEntry>& entry) {
    entry->key = {entry->fireDate, nextTimerOrder_++};
    timers_.emplace(entry->key, entry);
    entry->queued = true;
}

void RunLoop::invalidateTimer(TimerEntry& entry) {
    if (entry.queued)
        timers_.erase(entry.key);
    entry.queued = false;
    entry.loop = nullptr;
    // Released last: what the action holds may schedule or invalidate timers as it goes.
    auto action = std::move(entry.action);
}

std::optional<double> RunLoop::nextFireDate() const {
    if (timers_.empty())
        return std::nullopt;
    return timers_.begin()->first.first;
}

bool RunLoop::fireDueTimers() {
    // Timers scheduled while this pass runs wait for the next one, even when already due.
    const std::uint64_t scheduledBeforePass = nextTimerOrder_;
    bool fired = false;
    for (;;) {
        const double current = now();
        auto it = timers_.begin();
        while (it != timers_.end() && it->first.first <= current && it->first.second >= scheduledBeforePass)
            ++it;
        if (it == timers_.end() || it->first.first > current)
            return fired;
        auto entry = it->second;
        timers_.erase(it);
        entry->queued = false;
        fired = true;
        if (entry->interval > 0) {
            entry->fireDate = followingFireDate(entry->fireDate, entry->interval, current);
            enqueue(entry);
        }
        dispatch([&] {
            auto action = entry->action; // outlives an invalidation from inside the action
            (*action)();
            if (entry->interval <= 0 && entry->loop)
                invalidateTimer(*entry);
        });
    }
}

// ---- watches

RunLoop::WatchHandle RunLoop::watch(int fd, unsigned interest, std::function<void(unsigned events)> action) {
    if (fd < 0 || !action)
        return WatchHandle();
    auto entry = std::make_shared<WatchEntry>();
    entry->loop = this;
    entry->fd = fd;
    entry->interest = interest & (Readable | Writable);
    entry->action = std::make_shared<std::function<void(unsigned)>>(std::move(action));
    watches_.push_back(entry);
    return WatchHandle(entry);
}

void RunLoop::removeWatch(WatchEntry& entry) {
    auto it =
        std::find_if(watches_.begin(), watches_.end(), [&](const auto& w) { return w.get() == &entry; });
    if (it != watches_.end())
        watches_.erase(it);
    entry.loop = nullptr;
    auto action = std::move(entry.action);
}

bool RunLoop::pollFileDescriptors(double waitSeconds) {
    std::vector<pollfd> fds{{wakeFd_, POLLIN, 0}};
    std::vector<std::shared_ptr<WatchEntry>> polled;
    for (const auto& entry : watches_) {
        if (!entry->interest)
            continue;
        short events = 0;
        if (entry->interest & Readable)
            events |= POLLIN;
        if (entry->interest & Writable)
            events |= POLLOUT;
        fds.push_back({entry->fd, events, 0});
        polled.push_back(entry);
    }

    timespec timeout{};
    timespec* timeoutOrForever = nullptr;
    if (!std::isinf(waitSeconds) || waitSeconds < 0) {
        // About eleven days at most, far beyond any timer this system sets.
        const double wait = std::min(delayOrZero(waitSeconds), 1e6);
        timeout.tv_sec = static_cast<time_t>(wait);
        timeout.tv_nsec = static_cast<long>((wait - static_cast<double>(timeout.tv_sec)) * 1e9);
        timeoutOrForever = &timeout;
    }
    const int ready = ::ppoll(fds.data(), fds.size(), timeoutOrForever, nullptr);
    if (ready <= 0)
        return false; // timed out or interrupted by a signal

    if (fds[0].revents)
        drainWakeFd();
    bool handled = false;
    for (std::size_t i = 1; i < fds.size(); ++i) {
        const short revents = fds[i].revents;
        WatchEntry& entry = *polled[i - 1];
        if (!revents || !entry.loop)
            continue; // removed by an earlier callback of this pass
        unsigned events = 0;
        if ((revents & (POLLIN | POLLHUP)) && (entry.interest & Readable))
            events |= Readable; // a hang-up reads as end of file
        if ((revents & POLLOUT) && (entry.interest & Writable))
            events |= Writable;
        if ((revents & (POLLERR | POLLNVAL)) || ((revents & POLLHUP) && !(entry.interest & Readable)))
            events |= Error;
        if (events) {
            handled = true;
            dispatch([&] {
                auto action = entry.action;
                (*action)(events);
            });
        }
        // A descriptor closed under its watch would make every poll return at once.
        if ((revents & POLLNVAL) && entry.loop)
            removeWatch(entry);
    }
    return handled;
}

// ---- posted tasks

void RunLoop::post(std::function<void()> task) {
    if (!task)
        return;
    {
        std::lock_guard lock(postedMutex_);
        posted_.push_back(std::move(task));
    }
    wake();
}

bool RunLoop::hasPostedTasks() {
    std::lock_guard lock(postedMutex_);
    return !posted_.empty();
}

bool RunLoop::runPostedTasks() {
    std::size_t count;
    {
        std::lock_guard lock(postedMutex_);
        count = posted_.size();
    }
    // Only the tasks already posted: those they post run in the next pass.
    for (std::size_t i = 0; i < count; ++i) {
        std::function<void()> task;
        {
            std::lock_guard lock(postedMutex_);
            task = std::move(posted_.front());
            posted_.pop_front();
        }
        dispatch([&] {
            auto running = std::move(task); // released within the event
            running();
        });
    }
    return count > 0;
}

void RunLoop::wake() {
    const std::uint64_t one = 1;
    if (::write(wakeFd_, &one, sizeof one) < 0) {
        // Only a counter at its limit refuses, and then a wake-up is pending anyway.
    }
}

void RunLoop::drainWakeFd() {
    std::uint64_t count;
    while (::read(wakeFd_, &count, sizeof count) > 0) {
    }
}

// ---- events and kept objects

void RunLoop::keepAlive(std::shared_ptr<const void> object) {
    if (object)
        keptAlive_.push_back(std::move(object));
}

void RunLoop::releaseKeptObjects(std::size_t fromIndex) {
    if (keptAlive_.size() <= fromIndex)
        return;
    // Taken out first: a destructor may keep something alive in turn (it goes to the enclosing event).
    std::vector<std::shared_ptr<const void>> released(std::make_move_iterator(keptAlive_.begin() + fromIndex),
                                                      std::make_move_iterator(keptAlive_.end()));
    keptAlive_.erase(keptAlive_.begin() + fromIndex, keptAlive_.end());
    while (!released.empty())
        released.pop_back(); // newest first, as a pool drains
}

void RunLoop::releaseOutsideEvents() {
    if (eventDepth_ == 0)
        releaseKeptObjects(0);
}

// ---- observers

RunLoop::ObserverId RunLoop::addBeforeWaitingObserver(std::function<void()> observer) {
    if (!observer)
        return 0;
    const ObserverId id = nextObserverId_++;
    observers_.emplace_back(id, std::make_shared<std::function<void()>>(std::move(observer)));
    return id;
}

void RunLoop::removeBeforeWaitingObserver(ObserverId id) {
    std::erase_if(observers_, [id](const auto& observer) { return observer.first == id; });
}

void RunLoop::notifyBeforeWaiting() {
    const auto snapshot = observers_;
    for (const auto& [id, observer] : snapshot) {
        const bool stillRegistered = std::any_of(observers_.begin(), observers_.end(),
                                                 [id = id](const auto& o) { return o.first == id; });
        if (stillRegistered)
            dispatch([&observer = observer] { (*observer)(); });
    }
}

// ---- running

void RunLoop::run() {
    stopRequested_ = false;
    while (!stopRequested_)
        runOnce(std::numeric_limits<double>::infinity());
    stopRequested_ = false;
}

void RunLoop::stop() {
    stopRequested_ = true;
    wake();
}

bool RunLoop::runOnce(double timeoutSeconds) {
    bool handled = runPostedTasks();
    handled |= fireDueTimers();
    notifyBeforeWaiting();

    double wait = handled || hasPostedTasks() ? 0 : timeoutSeconds;
    if (auto next = nextFireDate())
        wait = std::min(wait, delayOrZero(*next - now()));
    handled |= pollFileDescriptors(wait);
    handled |= runPostedTasks();
    handled |= fireDueTimers();
    releaseOutsideEvents();
    return handled;
}

bool RunLoop::runUntil(const std::function<bool()>& predicate, double timeoutSeconds) {
    using namespace std::chrono;
    const auto start = steady_clock::now();
    const double limit = std::min(delayOrZero(timeoutSeconds), 1e6);
    for (;;) {
        if (predicate())
            return true;
        const double remaining = limit - duration<double>(steady_clock::now() - start).count();
        if (remaining <= 0)
            return false;
        runOnce(std::min(remaining, predicatePollSeconds));
    }
}

void RunLoop::settle() {
    for (int pass = 0;; ++pass) {
        if (pass == maxPassesPerInstant)
            throw std::logic_error("RunLoop::advance: events keep arriving at one instant");
        bool handled = pollFileDescriptors(0);
        handled |= runPostedTasks();
        handled |= fireDueTimers();
        releaseOutsideEvents();
        if (!handled)
            return;
    }
}

void RunLoop::advance(double seconds) {
    auto clock = std::dynamic_pointer_cast<ManualClock>(Clock::sharedPointer());
    if (!clock)
        throw std::logic_error("RunLoop::advance needs a ManualClock as the shared clock");
    if (!(seconds >= 0) || std::isinf(seconds))
        throw std::invalid_argument("RunLoop::advance needs a finite, non-negative step");

    const double target = clock->now() + seconds;
    for (;;) {
        settle();
        notifyBeforeWaiting();
        auto next = nextFireDate();
        if (!next || *next > target)
            break;
        clock->set(std::max(clock->now(), *next));
    }
    if (clock->now() < target) {
        clock->set(target);
        settle();
        notifyBeforeWaiting();
    }
    releaseOutsideEvents();
}
