#pragma once

#include "ads/flex/RaVezTouchRecordingView.h"
#include "platform/uikit/UIView.h"

#include <string>

// A flex ad's plain rectangle: its background colour and subviews only. It records the touches
// on it and passes them on, so the container behind it still sees them.
class RaVezPlainView : public RaVezTouchRecordingView<UIView> {
public:
    using RaVezTouchRecordingView::RaVezTouchRecordingView;
    std::string className() const override { return "RaVezPlainView"; }
};
