#pragma once

class UIActionSheet;

// What an action sheet tells the object that answers it. Every operation is optional: the
// defaults do nothing. A tap on a button: actionSheetClickedButtonAtIndex, then
// actionSheetWillDismissWithButtonIndex, then (once the sheet has slid away)
// actionSheetDidDismissWithButtonIndex. A dismissal asked for in code skips the first.
class UIActionSheetDelegate {
public:
    virtual ~UIActionSheetDelegate() = default;
    virtual void actionSheetClickedButtonAtIndex(UIActionSheet& /*actionSheet*/, int /*buttonIndex*/) {}
    virtual void willPresentActionSheet(UIActionSheet& /*actionSheet*/) {}
    virtual void didPresentActionSheet(UIActionSheet& /*actionSheet*/) {}
    virtual void actionSheetWillDismissWithButtonIndex(UIActionSheet& /*actionSheet*/, int /*buttonIndex*/) {}
    virtual void actionSheetDidDismissWithButtonIndex(UIActionSheet& /*actionSheet*/, int /*buttonIndex*/) {}
};
