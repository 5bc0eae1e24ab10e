/*
 * Exercises the paging scroll view: its defaults, how setNumberOfPages sizes the content and
 * places the touch-forwarding view and page dots, and how content offsets become "page,seconds"
 * records stamped with the container's clock. The fixture builds a three-page, 300-wide view whose
 * forwarding view passes touches to a TouchLog delegate. pagesOf cuts each record down to its
 * page. A second fixture nests the view in a container in the window, so real touches either reach
 * the container as a tap after the scroll view's delay or become a swipe that changes page.
 */
#include "ads/flex/RaVezFlexAdContainerView.h"
#include "ads/flex/RaVezPagingScrollView.h"
#include "ads/flex/RaVezPlainView.h"
#include "ads/flex/RaVezTouchForwardingView.h"
#include "platform/animation/CABasicAnimation.h"
#include "platform/animation/CALayer.h"
#include "platform/uikit/CGGeometry.h"
#include "platform/uikit/UIPageControl.h"
#include "platform/uikit/UIScrollView.h"
#include "tests/ads/render/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

namespace {

using Records = std::vector<std::string>;

// Logs what reaches it as a touch delegate.
class TouchLog : public UIResponder {
public:
    // Each handler appends its phase name, so a test can compare the exact order of the calls that
    // were forwarded.
    void touchesBegan(const UITouchSet&, const std::shared_ptr<UIEvent>&) override { log.push_back("began"); }
    void touchesMoved(const UITouchSet&, const std::shared_ptr<UIEvent>&) override { log.push_back("moved"); }
    void touchesEnded(const UITouchSet&, const std::shared_ptr<UIEvent>&) override { log.push_back("ended"); }
    void touchesCancelled(const UITouchSet&, const std::shared_ptr<UIEvent>&) override {
        log.push_back("cancelled");
    }
    Records log;
};

class RaVezPagingScrollViewTest : public RenderTest {
protected:
    // Three pages of 300 x 100.
    std::shared_ptr<RaVezPagingScrollView> threePages(unsigned initialPage = 0) {
        // The 300-point width makes each page 300 wide, so page n starts at x = 300·n.
        auto view = RaVezPagingScrollView::create(CGRectMake(0, 0, 300, 100), initialPage);
        // Pages must be set before content is added; ContentBeforeThePagesIsNotKept shows that
        // elements added earlier are dropped.
        view->setNumberOfPages(3, delegate);
        return view;
    }
    // Keeps the text up to the first comma, so "2,3.250000" gives "2"; a record with no comma is
    // kept whole, because substr with npos takes everything.
    static Records pagesOf(const Records& records) {
        Records pages;
        for (const auto& record : records)
            pages.push_back(record.substr(0, record.find(',')));
        return pages;
    }

    // One delegate is shared by every view the fixture builds in a test, so its log grows across
    // them.
    std::shared_ptr<TouchLog> delegate = std::make_shared<TouchLog>();
};

TEST_F(RaVezPagingScrollViewTest, StartsAsAPagingAreaWithAnEmptyHistory) {
    auto view = RaVezPagingScrollView::create(CGRectMake(10, 20, 300, 100), 1);
    EXPECT_EQ(view->uiTag(), "scroll");
    EXPECT_EQ(view->initialPage(), 1u);
    // No page control exists until the pages are set.
    EXPECT_FALSE(view->pageControl());
    const Value history = view->userInteractionHistory();
    ASSERT_TRUE(history.isArray());
    EXPECT_TRUE(history.asArray()->empty());

    const auto& scroll = view->scrollView();
    EXPECT_EQ(scroll->superview(), view);
    EXPECT_EQ(scroll->frame(), CGRectMake(0, 0, 300, 100));
    EXPECT_TRUE(scroll->isPagingEnabled());
    EXPECT_FALSE(scroll->showsHorizontalScrollIndicator());
    EXPECT_FALSE(scroll->showsVerticalScrollIndicator());
    EXPECT_FALSE(scroll->scrollsToTop());
    EXPECT_TRUE(scroll->delaysContentTouches());
    EXPECT_TRUE(scroll->canCancelContentTouches());
    // The view is its own scroll-view delegate, and that is how offset changes reach the page
    // recording.
    EXPECT_EQ(scroll->delegate().lock().get(), static_cast<UIScrollViewDelegate*>(view.get()));
}

TEST_F(RaVezPagingScrollViewTest, PagesSizeTheContentAndContentGoesOnItsPage) {
    auto view = threePages(1);
    const auto& scroll = view->scrollView();
    // 3 pages × 300 = 900 wide; the height stays at 100.
    EXPECT_EQ(scroll->contentSize(), CGSizeMake(900, 100));
    const auto forwarding = view->touchForwardingView();
    ASSERT_TRUE(forwarding);
    EXPECT_EQ(forwarding->frame(), CGRectMake(0, 0, 900, 100));
    EXPECT_EQ(scroll->subviews().front(), forwarding);
    EXPECT_EQ(forwarding->delegate().lock(), delegate);

    auto element = std::make_shared<UIView>(CGRectMake(10, 5, 40, 30));
    view->addContentSubview(element, 2);
    // The element is shifted by its page's origin: 2 × 300 + 10 = 610, with y unchanged.
    EXPECT_EQ(element->frame(), CGRectMake(610, 5, 40, 30));
    EXPECT_EQ(element->superview(), forwarding);

    const auto dots = view->pageControl();
    ASSERT_TRUE(dots);
    EXPECT_EQ(view->subviews().back(), dots); // above the scroll area
    EXPECT_EQ(dots->bounds().size, CGSizeMake(39, 12));
    // 150 is half the 300 width; 94 + 6 (half the dots' 12-point height) puts their bottom edge on
    // the view's bottom at 100.
    EXPECT_EQ(dots->center(), CGPointMake(150, 94));
    EXPECT_EQ(dots->transform(), CGAffineTransformMakeScale(0.7, 0.7));
    EXPECT_EQ(dots->numberOfPages(), 3);
    EXPECT_EQ(dots->currentPage(), 1);
    // 0.35 is the resting alpha; scrolling raises it to 1.0.
    EXPECT_FLOAT_EQ(dots->alpha(), 0.35);
    EXPECT_FALSE(dots->isUserInteractionEnabled());
    EXPECT_TRUE(dots->hidesForSinglePage());

    // Setting the pages again starts over: the old content goes with the old forwarding view.
    view->setNumberOfPages(1, delegate);
    EXPECT_EQ(forwarding->superview(), nullptr);
    EXPECT_EQ(dots->superview(), nullptr);
    EXPECT_TRUE(view->touchForwardingView()->subviews().empty());
    EXPECT_FALSE(view->pageControl()->showsDots()); // hidden for a single page
    // After the reset, only the scroll view and the new dots remain.
    EXPECT_EQ(view->subviews().size(), 2u);
}

TEST_F(RaVezPagingScrollViewTest, ContentBeforeThePagesIsNotKept) {
    auto view = RaVezPagingScrollView::create(CGRectMake(0, 0, 300, 100), 0);
    auto element = std::make_shared<UIView>(CGRectMake(10, 5, 40, 30));
    view->addContentSubview(element, 1);
    // A null subview before the pages exist must simply return.
    view->addContentSubview(nullptr, 0);
    EXPECT_EQ(element->superview(), nullptr);
}

struct ScrollCase {
    const char* name;
    std::vector<CGFloat> offsets;
    Records pages;
};

TEST_F(RaVezPagingScrollViewTest, RecordsEachChangeOfPageAtTheHalfWayPoint) {
    // A page is recorded only when it changes, and a change happens once the offset reaches half a
    // page. 149.5 stays on page 0, 150 goes to page 1, and 149 goes back. Offsets past either end
    // count as the last or the first page, and the starting page is never recorded.
    const ScrollCase cases[] = {
        {"below half way", {10, 100, 149.5, 0}, {}},
        {"past half way and back", {100, 150, 200, 149, 20}, {"1", "0"}},
        {"straight to the last page", {600}, {"2"}},
        {"beyond the content", {2000, -500}, {"2", "0"}},
    };
    for (const ScrollCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = threePages();
        for (CGFloat x : c.offsets)
            view->scrollView()->setContentOffset({x, 0});
        EXPECT_EQ(pagesOf(view->storedScrolls()), c.pages);
    }
}

TEST_F(RaVezPagingScrollViewTest, RecordsCarryTheContainersClockWithSixDecimals) {
    auto view = threePages();
    // With no container set yet, the record's time is 0.000000.
    view->scrollView()->setContentOffset({300, 0});
    auto container = std::make_shared<RaVezFlexAdContainerView>(CGRectMake(0, 0, 300, 100));
    // The first render is 3.25 s ago, so the next record carries 3.250000.
    container->setFirstRenderTime(time.now() - 3.25);
    view->setContainerView(container);
    EXPECT_TRUE(view->respondsToSetContainerView());
    view->scrollView()->setContentOffset({600, 0});
    EXPECT_EQ(view->storedScrolls(), (Records{"1,0.000000", "2,3.250000"}));
    const Value history = view->userInteractionHistory();
    ASSERT_TRUE(history.isArray());
    ASSERT_EQ(history.asArray()->size(), 2u);
    EXPECT_EQ((*history.asArray())[1].stringValue(), "2,3.250000");

    // The old locale is copied into a std::string because later setlocale calls may overwrite the
    // returned buffer. It is restored before the check so that a failure cannot leave the German
    // locale behind. The record must still use a period under a locale whose decimal separator is
    // a comma.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "no German locale installed";
    view->recordScrollToNewPage(0);
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_EQ(view->storedScrolls().back(), "0,3.250000");
}

TEST_F(RaVezPagingScrollViewTest, NoPageWithoutWidth) {
    // With zero width no page can be derived, so even a large offset records nothing.
    auto view = RaVezPagingScrollView::create(CGRectMake(0, 0, 0, 100), 0);
    view->setNumberOfPages(3, delegate);
    view->scrollView()->setContentOffset({400, 0});
    EXPECT_TRUE(view->storedScrolls().empty());
}

TEST_F(RaVezPagingScrollViewTest, FirstAppearanceShowsTheInitialPageAndFadesTheDots) {
    struct Case {
        unsigned initialPage;
        CGFloat offset;
    };
    // Initial page 7 lies past the three pages and lands on the last page at 600; page 0 stays at
    // 0.
    for (const Case c : {Case{2, 600}, Case{7, 600}, Case{0, 0}}) {
        SCOPED_TRACE(c.initialPage);
        auto view = threePages(c.initialPage);
        auto fade = CABasicAnimation::animationWithKeyPath("opacity");
        fade->setDuration(2);
        view->setAnimation(fade);
        view->viewDidAppear();
        EXPECT_EQ(view->scrollView()->contentOffset(), CGPointMake(c.offset, 0));
        // Moving to the initial page on appearance is not recorded as a scroll.
        EXPECT_TRUE(view->storedScrolls().empty());
        EXPECT_TRUE(view->layer()->hasAnimations());
        const auto& dots = view->pageControl();
        EXPECT_FLOAT_EQ(dots->alpha(), 0.35); // where the fade goes
        time.advance(0.5);
        // Part way through the fade, the presentation layer is between full opacity and the
        // resting value, while the model alpha already holds the end value.
        const float shown = dots->layer()->presentationLayer()->opacity();
        EXPECT_GT(shown, 0.4f);
        EXPECT_LT(shown, 1.0f);
        time.advance(1);
        EXPECT_FLOAT_EQ(dots->layer()->presentationLayer()->opacity(), 0.35f);
    }
}

TEST_F(RaVezPagingScrollViewTest, DotsBrightenWhileTheFingerScrollsAndFadeWhenItLetsGo) {
    auto view = threePages();
    const auto& dots = view->pageControl();
    // Scrolling brightens the dots to 1.0, and the end of a drag fades them back to 0.35.
    view->scrollView()->setContentOffset({40, 0});
    EXPECT_FLOAT_EQ(dots->alpha(), 1.0);
    view->scrollViewDidEndDragging(*view->scrollView(), true);
    EXPECT_FLOAT_EQ(dots->alpha(), 0.35);
    // An animated scroll keeps the dots bright until the animation ends.
    view->scrollView()->setContentOffset({300, 0}, true);
    time.advance(0.1);
    EXPECT_FLOAT_EQ(dots->alpha(), 1.0);
    time.advance(0.5); // the scrolling animation's end fades them
    EXPECT_FLOAT_EQ(dots->alpha(), 0.35);

    // A touch about to begin in the content also brightens the dots.
    EXPECT_TRUE(view->touchesShouldBegin({}, nullptr, view->touchForwardingView()));
    EXPECT_FLOAT_EQ(dots->alpha(), 1.0);
}

TEST_F(RaVezPagingScrollViewTest, ForwardingViewPassesEveryTouchEventOnAndNothingElse) {
    RaVezTouchForwardingView forwarding(CGRectMake(0, 0, 10, 10), delegate);
    EXPECT_TRUE(forwarding.backgroundColor() == nullptr || forwarding.backgroundColor()->alpha() == 0);
    forwarding.touchesBegan({}, nullptr);
    forwarding.touchesMoved({}, nullptr);
    forwarding.touchesEnded({}, nullptr);
    forwarding.touchesCancelled({}, nullptr);
    EXPECT_EQ(delegate->log, (Records{"began", "moved", "ended", "cancelled"}));
    // Without a delegate, events are dropped and the log stays at four.
    forwarding.setDelegate({});
    forwarding.touchesBegan({}, nullptr); // no delegate: dropped
    EXPECT_EQ(delegate->log.size(), 4u);
}

// A paging element in a container in the window, the container taking touches everywhere.
class RaVezPagingInContainerTest : public RaVezPagingScrollViewTest {
protected:
    void SetUp() override {
        // The container sits at y 100 in the window, so the window point (x, 150) is the container
        // point (x, 50).
        container = std::make_shared<RaVezFlexAdContainerView>(CGRectMake(0, 100, 300, 100));
        container->setTouchableArea(container->bounds());
        paging = RaVezPagingScrollView::create(container->bounds(), 0);
        // The container is the forwarding delegate, so touches on the pages reach it.
        paging->setNumberOfPages(3, container);
        paging->setContainerView(container);
        element = std::make_shared<RaVezPlainView>(CGRectMake(0, 0, 100, 100));
        element->setUiTag("element");
        element->setContainerView(container);
        paging->addContentSubview(element, 0);
        container->addSubview(paging);
        window->addSubview(container);
        // The first render comes just before the 1 s advance, so the container's clock reads 1.0
        // when each test starts.
        container->drawRect(container->bounds());
        time.advance(1);
    }

    std::shared_ptr<RaVezFlexAdContainerView> container;
    std::shared_ptr<RaVezPagingScrollView> paging;
    std::shared_ptr<RaVezPlainView> element;
};

TEST_F(RaVezPagingInContainerTest, TapOnAPageIsATapOnTheContainer) {
    touch(UITouchPhaseBegan, {200, 150});
    time.advance(0.05);
    touch(UITouchPhaseEnded, {200, 150});
    // A tap shorter than the scroll view's delay is delivered whole when the finger lifts: both
    // records read 1.05, that is 1.0 + 0.05.
    EXPECT_EQ(container->storedTouches(), (Records{"0,200,50,1.050000", "1,200,50,1.050000"}));
    EXPECT_FALSE(element->storedTouches());

    time.advance(1);
    touch(UITouchPhaseBegan, {50, 150}); // on the element
    time.advance(0.2);
    touch(UITouchPhaseEnded, {50, 150});
    // The began record is delivered 0.15 s late, at 2.05 + 0.15 = 2.2, and the end comes at 2.25.
    // The container records the same two touches, which brings it to 4.
    EXPECT_EQ(element->storedTouches(), (Records{"0,50,50,2.200000", "1,50,50,2.250000"}));
    EXPECT_EQ(container->storedTouches()->size(), 4u);
    EXPECT_TRUE(paging->storedScrolls().empty());
}

TEST_F(RaVezPagingInContainerTest, SwipeScrollsAPageAndMakesNoClick) {
    touch(UITouchPhaseBegan, {250, 150});
    time.advance(0.2); // the container has had the touch begin (after the scroll view's delay)
    for (CGFloat x = 230; x >= 50; x -= 20) {
        touch(UITouchPhaseMoved, {x, 150});
        time.advance(0.01);
    }
    touch(UITouchPhaseEnded, {50, 150});
    time.advance(1);
    // Only the began reaches the container, at 1.0 + 0.15 = 1.15. The moves go to the scroll view,
    // so the container gets no end and no click.
    EXPECT_EQ(container->storedTouches(), (Records{"0,250,50,1.150000"}));
    EXPECT_FALSE(container->touched());
    // The 200-point leftward swipe is past half of a 300 page, so the view settles on page 1.
    EXPECT_EQ(paging->scrollView()->contentOffset(), CGPointMake(300, 0));
    EXPECT_EQ(pagesOf(paging->storedScrolls()), (Records{"1"}));
}

} // namespace
