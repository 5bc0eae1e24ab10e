#pragma once

#include "platform/uikit/UIControl.h"

// A row of dots, one per page, the current one white and the others translucent white, centred in
// the bounds. A tap on the left half goes back a page, on the right half forward a page (not past
// the ends); a change made by a tap sends value-changed, one made in code sends nothing.
// With no pages, or a single page while hidesForSinglePage is on, nothing is drawn and touches
// pass through.
class UIPageControl : public UIControl {
public:
    static constexpr CGFloat dotDiameter = 7;
    static constexpr CGFloat dotPitch = 16; // centre to centre
    static constexpr CGFloat controlHeight = 36;
    static constexpr CGFloat otherPageAlpha = 0.3;

    using UIControl::UIControl;
    std::string className() const override { return "UIPageControl"; }

    int numberOfPages() const { return numberOfPages_; }
    // A negative count counts as none; the current page is kept within the new count.
    void setNumberOfPages(int pages);
    int currentPage() const { return currentPage_; }
    // Held to the pages that exist (0 when there are none).
    void setCurrentPage(int page);
    bool hidesForSinglePage() const { return hidesForSinglePage_; }
    void setHidesForSinglePage(bool hides);

    // Whether any dots show.
    bool showsDots() const;
    // The size that holds the dots of that many pages: no width for none.
    CGSize sizeForNumberOfPages(int pages) const;
    // The dot of a page, in bounds coordinates.
    CGRect rectForDot(int page) const;

    CGSize sizeThatFits(CGSize size) const override;
    bool pointInside(CGPoint point, const std::shared_ptr<UIEvent>& event) const override;
    void drawRect(CGRect rect) override;
    void touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;

private:
    int numberOfPages_ = 0;
    int currentPage_ = 0;
    bool hidesForSinglePage_ = false;
};
