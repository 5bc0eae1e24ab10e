#include "platform/foundation/PerformRequests.h"
#include "tests/support/VirtualTime.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class Performer {
public:
    void show(const Value& argument) { calls.push_back("show " + argument.stringValue()); }
    void hide(const Value& argument) { calls.push_back("hide " + argument.stringValue()); }
    std::vector<std::string> calls;
};

} // namespace

TEST(PerformRequests, PerformsAfterTheDelayHoldingTargetAndArgument) {
    VirtualTime time;
    auto performer = std::make_shared<Performer>();
    auto payload = std::make_shared<NSObject>();
    std::weak_ptr<Performer> target = performer;
    std::weak_ptr<NSObject> argument = payload;
    double performedAt = 0;
    Value received;
    PerformRequests::performSelector(
        performer,
        [&](const Value& a) {
            performedAt = time.now();
            received = a;
        },
        Value::object(payload), 10.0);
    const double start = time.now();
    performer.reset();
    payload.reset();

    time.advance(9.9);
    EXPECT_FALSE(target.expired());
    EXPECT_FALSE(argument.expired());
    time.advance(0.1);
    EXPECT_DOUBLE_EQ(performedAt, start + 10);
    EXPECT_TRUE(target.expired());
    EXPECT_FALSE(argument.expired()); // only through `received` now
    received = Value();
    EXPECT_TRUE(argument.expired());
}

TEST(PerformRequests, EmptyOperationIsADelayedRelease) {
    VirtualTime time;
    auto webView = std::make_shared<NSObject>();
    std::weak_ptr<NSObject> watcher = webView;
    PerformRequests::performSelector(webView, nullptr, Value(), 10.0);
    webView.reset();
    time.advance(9);
    EXPECT_FALSE(watcher.expired());
    time.advance(1);
    EXPECT_TRUE(watcher.expired());
}

TEST(PerformRequests, RequestsDueTogetherRunInOrderAndMemberOperationsWork) {
    VirtualTime time;
    auto performer = std::make_shared<Performer>();
    PerformRequests::performSelector(performer, &Performer::show, Value::string("a"), 1);
    PerformRequests::performSelector(performer, &Performer::hide, Value::string("b"), 1);
    PerformRequests::performSelector(performer, &Performer::show, Value::string("first"), 0);
    time.advance(1);
    EXPECT_EQ(performer->calls, (std::vector<std::string>{"show first", "show a", "hide b"}));
}

TEST(PerformRequests, CancellingByTargetReleasesAtOnce) {
    VirtualTime time;
    auto performer = std::make_shared<Performer>();
    auto other = std::make_shared<Performer>();
    std::weak_ptr<Performer> target = performer;
    PerformRequests::performSelector(performer, &Performer::show, Value::string("x"), 1);
    PerformRequests::performSelector(performer, &Performer::hide, Value::string("y"), 2);
    PerformRequests::performSelector(other, &Performer::show, Value::string("z"), 1);
    Performer* address = performer.get();
    performer.reset();
    PerformRequests::cancelPreviousPerformRequestsWithTarget(address);
    EXPECT_TRUE(target.expired());
    time.advance(5);
    EXPECT_EQ(other->calls, (std::vector<std::string>{"show z"}));
}

TEST(PerformRequests, CancellingAnOperationMatchesOperationAndArgument) {
    struct Case {
        const char* name;
        PerformRequests::MemberOperation<Performer> operation;
        Value argument;
        std::vector<std::string> remaining;
    };
    const std::vector<Case> cases = {
        {"same operation and argument", &Performer::show, Value::string("a"), {"show b", "hide a"}},
        {"other argument", &Performer::show, Value::string("c"), {"show a", "show b", "hide a"}},
        {"other operation", &Performer::hide, Value::string("a"), {"show a", "show b"}},
    };
    for (const Case& c : cases) {
        VirtualTime time;
        auto performer = std::make_shared<Performer>();
        PerformRequests::performSelector(performer, &Performer::show, Value::string("a"), 1);
        PerformRequests::performSelector(performer, &Performer::show, Value::string("b"), 1);
        PerformRequests::performSelector(performer, &Performer::hide, Value::string("a"), 1);
        // A plain callable is never taken for a member operation.
        PerformRequests::performSelector(
            performer,
            [p = performer.get()](const Value& v) { p->calls.push_back("plain " + v.stringValue()); },
            Value::string("a"), 1);
        PerformRequests::cancelPreviousPerformRequestsWithTarget(performer.get(), c.operation, c.argument);
        time.advance(1);
        auto expected = c.remaining;
        expected.push_back("plain a");
        EXPECT_EQ(performer->calls, expected) << c.name;
    }
}

TEST(PerformRequests, APerformCanCancelAnotherDueAtTheSameTime) {
    VirtualTime time;
    auto first = std::make_shared<Performer>();
    auto second = std::make_shared<Performer>();
    PerformRequests::performSelector(
        first, [&](const Value&) { PerformRequests::cancelPreviousPerformRequestsWithTarget(second.get()); },
        Value(), 1);
    PerformRequests::performSelector(second, &Performer::show, Value::string("late"), 1);
    time.advance(1);
    EXPECT_TRUE(second->calls.empty());
}
