#pragma once

#include "platform/foundation/RunLoop.h"
#include "platform/uikit/UIView.h"

enum UIActivityIndicatorViewStyle {
    UIActivityIndicatorViewStyleWhiteLarge = 0,
    UIActivityIndicatorViewStyleWhite = 1,
    UIActivityIndicatorViewStyleGray = 2
};

// The spinner: twelve spokes around the centre, the brightest one stepping round once a second
// on the clock while it animates. Large is 37 points square, the others 20. Hidden while stopped
// unless told otherwise. Takes no touches.
class UIActivityIndicatorView : public UIView {
public:
    static constexpr int spokeCount = 12;
    static constexpr double stepDuration = 1.0 / spokeCount;

    explicit UIActivityIndicatorView(UIActivityIndicatorViewStyle style = UIActivityIndicatorViewStyleWhite);
    explicit UIActivityIndicatorView(CGRect frame);
    ~UIActivityIndicatorView() override;
    std::string className() const override { return "UIActivityIndicatorView"; }

    UIActivityIndicatorViewStyle activityIndicatorViewStyle() const { return style_; }
    // A style out of range counts as white.
    void setActivityIndicatorViewStyle(UIActivityIndicatorViewStyle style);
    static CGFloat sizeForStyle(UIActivityIndicatorViewStyle style);

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    void setHidesWhenStopped(bool hides);

    // Which spoke leads at the clock's current time (0 at the top, then clockwise).
    int currentStep() const;

    CGSize sizeThatFits(CGSize size) const override;
    void drawRect(CGRect rect) override;
    void didMoveToWindow() override;

private:
    void updateTimer();

    UIActivityIndicatorViewStyle style_ = UIActivityIndicatorViewStyleWhite;
    bool animating_ = false;
    bool hidesWhenStopped_ = true;
    double startTime_ = 0;
    RunLoop::TimerHandle stepTimer_;
};
