#pragma once

class UIAlertView;

// What an alert tells the object that answers it. Every operation is optional: the defaults do
// nothing. A tap on a button: alertViewClickedButtonAtIndex, then
// alertViewWillDismissWithButtonIndex, then (once the alert has gone from the screen)
// alertViewDidDismissWithButtonIndex. A dismissal asked for in code skips the first.
class UIAlertViewDelegate {
public:
    virtual ~UIAlertViewDelegate() = default;
    virtual void alertViewClickedButtonAtIndex(UIAlertView& /*alertView*/, int /*buttonIndex*/) {}
    virtual void willPresentAlertView(UIAlertView& /*alertView*/) {}
    virtual void didPresentAlertView(UIAlertView& /*alertView*/) {}
    virtual void alertViewWillDismissWithButtonIndex(UIAlertView& /*alertView*/, int /*buttonIndex*/) {}
    virtual void alertViewDidDismissWithButtonIndex(UIAlertView& /*alertView*/, int /*buttonIndex*/) {}
};
