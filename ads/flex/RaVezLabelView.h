#pragma once

#include "ads/flex/RaVezTouchRecordingView.h"
#include "platform/uikit/UILabel.h"

#include <string>

// A flex ad's text: a platform label (text, font, colours, lines and shrinking are the label's
// own) that takes touches, records them and passes them on, so the container behind it still
// sees them.
class RaVezLabelView : public RaVezTouchRecordingView<UILabel> {
public:
    using RaVezTouchRecordingView::RaVezTouchRecordingView;
    std::string className() const override { return "RaVezLabelView"; }
};
