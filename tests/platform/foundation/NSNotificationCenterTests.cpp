#include "platform/foundation/NSNotificationCenter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

constexpr const char* DidShow = "UIKeyboardDidShowNotification";
constexpr const char* WillHide = "UIKeyboardWillHideNotification";

struct Listener {
    void heard(const NSNotification& n) { log.push_back(n.name()); }
    std::vector<std::string> log;
};

} // namespace

TEST(NSNotificationCenter, DeliversInRegistrationOrderByNameAndSender) {
    NSNotificationCenter center;
    auto keyboard = std::make_shared<NSObject>();
    auto otherSender = std::make_shared<NSObject>();
    auto observer = std::make_shared<Listener>();
    std::string trace;
    center.addObserver(
        observer, [&](const NSNotification& n) { trace += "1:" + n.name() + " "; }, DidShow);
    center.addObserver(
        observer, [&](const NSNotification& n) { trace += "2:" + n.name() + " "; }, "");
    center.addObserver(
        observer, [&](const NSNotification& n) { trace += "3:" + n.name() + " "; }, DidShow, keyboard);

    center.postNotificationName(DidShow, keyboard);
    center.postNotificationName(DidShow, otherSender);
    center.postNotificationName(WillHide);
    EXPECT_EQ(trace, "1:" + std::string(DidShow) + " 2:" + DidShow + " 3:" + DidShow + " " + //
                         "1:" + DidShow + " 2:" + DidShow + " " +                            //
                         "2:" + WillHide + " ");
}

TEST(NSNotificationCenter, CarriesSenderAndUserInfo) {
    NSNotificationCenter center;
    auto observer = std::make_shared<Listener>();
    auto sender = std::make_shared<NSObject>();
    const Value userInfo =
        Value::dictionary({{"UIKeyboardBoundsUserInfoKey", Value::geometry(CGRect{{0, 0}, {320, 216}})}});
    Value received;
    std::shared_ptr<NSObject> from;
    center.addObserver(
        observer,
        [&](const NSNotification& n) {
            received = n.userInfo();
            from = n.object();
        },
        DidShow);
    center.postNotificationName(DidShow, sender, userInfo);
    EXPECT_EQ(received, userInfo);
    EXPECT_EQ(from, sender);
}

TEST(NSNotificationCenter, RemovingObservers) {
    auto sender = std::make_shared<NSObject>();
    struct Case {
        const char* name;
        std::function<void(NSNotificationCenter&, const void*)> remove;
        std::vector<std::string> heard;
    };
    const std::vector<Case> cases = {
        {"everything", [](NSNotificationCenter& c, const void* o) { c.removeObserver(o); }, {}},
        // Registrations for every name stay: they do not name this one.
        {"one name",
         [](NSNotificationCenter& c, const void* o) { c.removeObserver(o, DidShow); },
         {"any", "any", "hide"}},
        {"name and sender",
         [&](NSNotificationCenter& c, const void* o) { c.removeObserver(o, DidShow, sender.get()); },
         {"show", "any", "any", "hide"}},
        {"any name, that sender",
         [&](NSNotificationCenter& c, const void* o) { c.removeObserver(o, "", sender.get()); },
         {"show", "any", "any", "hide"}},
        {"someone else",
         [](NSNotificationCenter& c, const void*) { c.removeObserver(&c); },
         {"show", "show from sender", "any", "any", "hide"}},
    };
    for (const Case& c : cases) {
        NSNotificationCenter center;
        auto observer = std::make_shared<Listener>();
        std::vector<std::string> heard;
        center.addObserver(
            observer, [&](const NSNotification&) { heard.push_back("show"); }, DidShow);
        center.addObserver(
            observer, [&](const NSNotification&) { heard.push_back("show from sender"); }, DidShow, sender);
        center.addObserver(
            observer, [&](const NSNotification&) { heard.push_back("any"); }, "");
        center.addObserver(
            observer, [&](const NSNotification&) { heard.push_back("hide"); }, WillHide);
        c.remove(center, observer.get());
        center.postNotificationName(DidShow, sender);
        center.postNotificationName(WillHide);
        EXPECT_EQ(heard, c.heard) << c.name;
    }
}

TEST(NSNotificationCenter, ChangesDuringDeliveryAreSafe) {
    NSNotificationCenter center;
    auto first = std::make_shared<Listener>();
    auto second = std::make_shared<Listener>();
    auto third = std::make_shared<Listener>();
    auto late = std::make_shared<Listener>();
    std::string trace;
    center.addObserver(
        first,
        [&](const NSNotification&) {
            trace += "1";
            center.removeObserver(first.get()); // itself
            center.removeObserver(second.get());
            center.addObserver(
                late, [&](const NSNotification&) { trace += "L"; }, DidShow);
        },
        DidShow);
    center.addObserver(
        second, [&](const NSNotification&) { trace += "2"; }, DidShow);
    center.addObserver(
        third, [&](const NSNotification&) { trace += "3"; }, DidShow);
    center.postNotificationName(DidShow);
    EXPECT_EQ(trace, "13");
    center.postNotificationName(DidShow);
    EXPECT_EQ(trace, "133L");
}

TEST(NSNotificationCenter, ObserversThatAreGoneAreSkipped) {
    NSNotificationCenter center;
    auto doomed = std::make_shared<Listener>();
    auto killer = std::make_shared<Listener>();
    auto survivor = std::make_shared<Listener>();
    std::weak_ptr<Listener> watcher = doomed;
    center.addObserver(
        killer, [&](const NSNotification&) { doomed.reset(); }, DidShow);
    center.addObserver(doomed, &Listener::heard, DidShow);
    center.addObserver(survivor, &Listener::heard, DidShow);
    center.postNotificationName(DidShow);
    EXPECT_TRUE(watcher.expired());
    EXPECT_EQ(survivor->log, (std::vector<std::string>{DidShow}));

    // A sender filter whose sender is gone matches nothing.
    auto sender = std::make_shared<NSObject>();
    center.addObserver(survivor, &Listener::heard, WillHide, sender);
    sender.reset();
    center.postNotificationName(WillHide);
    EXPECT_EQ(survivor->log.size(), 1u);
}

TEST(NSNotificationCenter, ObserverKeptAliveWhileItIsCalled) {
    NSNotificationCenter center;
    auto observer = std::make_shared<Listener>();
    std::weak_ptr<Listener> watcher = observer;
    bool aliveDuringCall = false;
    center.addObserver(
        observer,
        [&](const NSNotification&) {
            observer.reset(); // the last outside reference goes away mid-call
            aliveDuringCall = !watcher.expired();
        },
        DidShow);
    center.postNotificationName(DidShow);
    EXPECT_TRUE(aliveDuringCall);
    EXPECT_TRUE(watcher.expired());
}

TEST(NSNotificationCenter, DefaultCenterIsOneCenter) {
    auto observer = std::make_shared<Listener>();
    NSNotificationCenter::defaultCenter().addObserver(observer, &Listener::heard,
                                                      "ClatterboxTestNotification");
    NSNotificationCenter::defaultCenter().postNotificationName("ClatterboxTestNotification");
    NSNotificationCenter::defaultCenter().removeObserver(observer.get());
    NSNotificationCenter::defaultCenter().postNotificationName("ClatterboxTestNotification");
    EXPECT_EQ(&NSNotificationCenter::defaultCenter(), &NSNotificationCenter::defaultCenter());
    EXPECT_EQ(observer->log.size(), 1u);
}
