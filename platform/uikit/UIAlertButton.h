#pragma once

#include "platform/uikit/UIButton.h"

#include <memory>

// The glassy, rounded button of alerts and action sheets. Its look says what it does: an alert's
// ordinary and cancel buttons on the alert's blue panel, an action sheet's light ordinary
// buttons, its dark cancel button and its red destructive one.
class UIAlertButton : public UIButton {
public:
    enum class Look { AlertDefault, AlertCancel, SheetDefault, SheetCancel, SheetDestructive };

    UIAlertButton(Look look, const std::string& title);
    std::string className() const override { return "UIAlertButton"; }

    Look look() const { return look_; }
    void drawRect(CGRect rect) override;

private:
    Look look_;
};
