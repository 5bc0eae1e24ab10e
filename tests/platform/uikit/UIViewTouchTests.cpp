#include "UIKitTestSupport.h"
#include "platform/uikit/CGGeometry.h"
#include "platform/uikit/UIEvent.h"
#include "platform/uikit/UITouch.h"
#include "platform/uikit/UIView.h"
#include "platform/uikit/UIViewController.h"
#include "platform/uikit/UIWindow.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

// Records every touch call it gets, with the location in its own coordinates.
class TouchRecorder : public UIView {
public:
    TouchRecorder(std::string name, std::vector<std::string>& log, CGRect frame)
        : UIView(frame), name_(std::move(name)), log_(log) {}
    void touchesBegan(const UITouchSet& t, const std::shared_ptr<UIEvent>& e) override {
        record("began", t, e);
    }
    void touchesMoved(const UITouchSet& t, const std::shared_ptr<UIEvent>& e) override {
        record("moved", t, e);
    }
    void touchesEnded(const UITouchSet& t, const std::shared_ptr<UIEvent>& e) override {
        record("ended", t, e);
    }
    void touchesCancelled(const UITouchSet& t, const std::shared_ptr<UIEvent>& e) override {
        record("cancelled", t, e);
    }

private:
    void record(const char* what, const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
        auto self = std::static_pointer_cast<UIView>(shared_from_this());
        CGPoint p = touches.anyObject()->locationInView(self);
        char text[96];
        std::snprintf(text, sizeof text, "%s %s %g,%g of %zu", name_.c_str(), what, p.x, p.y,
                      event->allTouches().count());
        log_.push_back(text);
    }

    std::string name_;
    std::vector<std::string>& log_;
};

class ControllerRecorder : public UIViewController {
public:
    explicit ControllerRecorder(std::vector<std::string>& log) : log_(log) {}
    void touchesBegan(const UITouchSet&, const std::shared_ptr<UIEvent>&) override {
        log_.push_back("controller began");
    }

private:
    std::vector<std::string>& log_;
};

class UIViewTouchTest : public UIKitTest {
protected:
    void SetUp() override {
        window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
        outer = std::make_shared<TouchRecorder>("outer", log, CGRectMake(0, 100, 200, 200));
        inner = std::make_shared<TouchRecorder>("inner", log, CGRectMake(10, 10, 50, 50));
        window->addSubview(outer);
        outer->addSubview(inner);
        window->makeKeyAndVisible();
    }
    void touch(UITouchPhase phase, CGPoint p, int finger = 0) {
        UIApplication::sharedApplication()->sendTouch(phase, p, finger);
    }

    std::vector<std::string> log;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<TouchRecorder> outer;
    std::shared_ptr<TouchRecorder> inner;
};

struct HitCase {
    const char* name;
    std::function<void(UIView& outer, UIView& inner)> change;
    CGPoint pointInWindow;
    const char* expected; // "inner", "outer", "window" or "none"
};

class UIViewHitTest : public UIViewTouchTest, public ::testing::WithParamInterface<HitCase> {};

TEST_P(UIViewHitTest, FindsTheFrontMostViewThatTakesTouches) {
    GetParam().change(*outer, *inner);
    auto hit = window->hitTest(GetParam().pointInWindow, nullptr);
    std::string name = !hit            ? "none"
                       : hit == inner  ? "inner"
                       : hit == outer  ? "outer"
                       : hit == window ? "window"
                                       : "?";
    EXPECT_EQ(name, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UIViewHitTest,
    ::testing::Values(
        HitCase{"inside", [](UIView&, UIView&) {}, {20, 120}, "inner"},
        HitCase{"rightEdgeIsOutside", [](UIView&, UIView&) {}, {60, 120}, "outer"},
        HitCase{"hidden", [](UIView&, UIView& i) { i.setHidden(true); }, {20, 120}, "outer"},
        HitCase{"nearlyTransparent", [](UIView&, UIView& i) { i.setAlpha(0.009); }, {20, 120}, "outer"},
        HitCase{"faintButThere", [](UIView&, UIView& i) { i.setAlpha(0.01); }, {20, 120}, "inner"},
        HitCase{"interactionOff",
                [](UIView&, UIView& i) { i.setUserInteractionEnabled(false); },
                {20, 120},
                "outer"},
        HitCase{"parentInteractionOff",
                [](UIView& o, UIView&) { o.setUserInteractionEnabled(false); },
                {20, 120},
                "window"},
        HitCase{"parentHidden", [](UIView& o, UIView&) { o.setHidden(true); }, {20, 120}, "window"},
        // A subview sticking out of its parent takes no touches out there.
        HitCase{"outsideParent",
                [](UIView&, UIView& i) { i.setFrame(CGRectMake(190, 10, 50, 50)); },
                {210, 120},
                "window"},
        HitCase{"transformedParent",
                [](UIView& o, UIView&) { o.setTransform(CGAffineTransformMakeTranslation(100, 0)); },
                {120, 120},
                "inner"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UIViewTouchTest, TouchStaysWithItsViewWhereverItMoves) {
    time.advance(0.1);
    touch(UITouchPhaseBegan, {20, 120});
    touch(UITouchPhaseMoved, {150, 250});
    touch(UITouchPhaseEnded, {300, 400});
    EXPECT_EQ(log, (std::vector<std::string>{"inner began 10,10 of 1", "inner moved 140,140 of 1",
                                             "inner ended 290,290 of 1"}));
    // Phases for a finger that is not down go nowhere.
    touch(UITouchPhaseMoved, {20, 120});
    touch(UITouchPhaseEnded, {20, 120});
    EXPECT_EQ(log.size(), 3u);
}

TEST_F(UIViewTouchTest, TouchRecordsPreviousLocationTimestampAndView) {
    std::shared_ptr<UITouch> seen;
    struct Spy : UIView {
        using UIView::UIView;
        std::function<void(const UITouchSet&)> onMoved;
        void touchesMoved(const UITouchSet& t, const std::shared_ptr<UIEvent>&) override { onMoved(t); }
    };
    auto spy = std::make_shared<Spy>(CGRectMake(200, 0, 100, 100));
    window->addSubview(spy);
    spy->onMoved = [&](const UITouchSet& t) { seen = t.anyObject(); };
    touch(UITouchPhaseBegan, {210, 10});
    time.advance(0.25);
    touch(UITouchPhaseMoved, {220, 30});
    ASSERT_TRUE(seen);
    expectPointNear(seen->locationInView(spy), {20, 30});
    expectPointNear(seen->previousLocationInView(spy), {10, 10});
    expectPointNear(seen->locationInView(nullptr), {220, 30});
    EXPECT_DOUBLE_EQ(seen->timestamp(), time.now());
    EXPECT_EQ(seen->phase(), UITouchPhaseMoved);
    EXPECT_EQ(seen->view(), spy);
    EXPECT_EQ(seen->window(), window);
}

TEST_F(UIViewTouchTest, UnhandledTouchesClimbTheResponderChain) {
    auto controller = std::make_shared<ControllerRecorder>(log);
    auto plain = controller->view();
    plain->setFrame(CGRectMake(100, 50, 50, 50));
    outer->addSubview(plain);
    auto leaf = std::make_shared<UIView>(CGRectMake(0, 0, 10, 10));
    plain->addSubview(leaf);

    EXPECT_EQ(leaf->nextResponder(), plain);
    EXPECT_EQ(plain->nextResponder(), controller);
    EXPECT_EQ(controller->nextResponder(), outer);
    EXPECT_EQ(window->nextResponder(), UIApplication::sharedApplication());

    touch(UITouchPhaseBegan, {105, 155}); // on the leaf
    touch(UITouchPhaseEnded, {105, 155});
    EXPECT_EQ(log, (std::vector<std::string>{"controller began", "outer ended 105,55 of 1"}));
}

TEST_F(UIViewTouchTest, ExclusiveAndSingleTouchViewsGetOneFinger) {
    inner->setExclusiveTouch(true);
    touch(UITouchPhaseBegan, {20, 120}, 0);
    touch(UITouchPhaseBegan, {150, 250}, 1); // refused while the exclusive view tracks a touch
    touch(UITouchPhaseEnded, {150, 250}, 1);
    touch(UITouchPhaseEnded, {20, 120}, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"inner began 10,10 of 1", "inner ended 10,10 of 1"}));

    log.clear();
    inner->setExclusiveTouch(false);
    touch(UITouchPhaseBegan, {150, 250}, 0);
    touch(UITouchPhaseBegan, {160, 260}, 1); // the outer view takes one finger only
    touch(UITouchPhaseEnded, {160, 260}, 1);
    EXPECT_EQ(log, (std::vector<std::string>{"outer began 150,150 of 1"}));

    log.clear();
    outer->setMultipleTouchEnabled(true);
    touch(UITouchPhaseBegan, {170, 270}, 1);
    EXPECT_EQ(log, (std::vector<std::string>{"outer began 170,170 of 2"}));
}

TEST_F(UIViewTouchTest, QuickTapsNearEachOtherCountUp) {
    std::vector<int> counts;
    struct Counter : UIView {
        using UIView::UIView;
        std::vector<int>* counts = nullptr;
        void touchesBegan(const UITouchSet& t, const std::shared_ptr<UIEvent>&) override {
            counts->push_back(t.anyObject()->tapCount());
        }
    };
    auto counter = std::make_shared<Counter>(CGRectMake(200, 0, 100, 100));
    counter->counts = &counts;
    window->addSubview(counter);
    auto tap = [&](CGPoint p) {
        touch(UITouchPhaseBegan, p);
        time.advance(0.05);
        touch(UITouchPhaseEnded, p);
    };
    tap({210, 10});
    time.advance(0.2);
    tap({215, 12});
    time.advance(0.5);
    tap({215, 12});
    time.advance(0.1);
    tap({290, 90});
    EXPECT_EQ(counts, (std::vector<int>{1, 2, 1, 1}));
}

TEST_F(UIViewTouchTest, IgnoringInteractionDropsNewTouchesOnly) {
    auto application = UIApplication::sharedApplication();
    touch(UITouchPhaseBegan, {20, 120});
    application->beginIgnoringInteractionEvents();
    touch(UITouchPhaseBegan, {150, 250}, 1);
    touch(UITouchPhaseEnded, {20, 120});
    application->endIgnoringInteractionEvents();
    application->endIgnoringInteractionEvents(); // unbalanced: no harm
    EXPECT_FALSE(application->isIgnoringInteractionEvents());
    touch(UITouchPhaseBegan, {150, 250}, 1);
    application->cancelAllTouches();
    EXPECT_EQ(log, (std::vector<std::string>{"inner began 10,10 of 1", "inner ended 10,10 of 1",
                                             "outer began 150,150 of 1", "outer cancelled 150,150 of 1"}));
}

TEST_F(UIViewTouchTest, FrontWindowTakesTheTouch) {
    auto front = std::make_shared<UIWindow>(CGRectMake(0, 200, 320, 100));
    auto cover = std::make_shared<TouchRecorder>("cover", log, CGRectMake(0, 0, 320, 100));
    front->addSubview(cover);
    front->makeKeyAndVisible();
    touch(UITouchPhaseBegan, {30, 250});
    touch(UITouchPhaseBegan, {30, 120}, 1);
    EXPECT_EQ(log, (std::vector<std::string>{"cover began 30,50 of 1", "inner began 20,10 of 2"}));
    front->setHidden(true);
    touch(UITouchPhaseBegan, {150, 250}, 2);
    EXPECT_EQ(log.back(), "outer began 150,150 of 3");
}

class FirstResponder : public UIView {
public:
    using UIView::UIView;
    bool canBecomeFirstResponder() const override { return true; }
    void insertText(const std::string& text) override { typed += text; }
    std::string typed;
};

TEST_F(UIViewTouchTest, FirstResponderTakesKeysUntilItLeavesTheWindow) {
    auto field = std::make_shared<FirstResponder>(CGRectMake(0, 0, 10, 10));
    EXPECT_FALSE(field->becomeFirstResponder()); // in no window yet
    window->addSubview(field);
    EXPECT_FALSE(inner->becomeFirstResponder()); // plain views cannot
    EXPECT_TRUE(field->becomeFirstResponder());
    EXPECT_TRUE(field->isFirstResponder());
    auto application = UIApplication::sharedApplication();
    ASSERT_EQ(application->firstResponder(), field);
    application->firstResponder()->insertText("ab");
    EXPECT_EQ(field->typed, "ab");
    field->removeFromSuperview();
    EXPECT_EQ(application->firstResponder(), nullptr);
}

} // namespace
