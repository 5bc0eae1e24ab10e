#pragma once

#include "platform/uikit/NSIndexPath.h"
#include "platform/uikit/UIScrollViewDelegate.h"

class UITableView;

// What a table tells the object that watches it, besides what it tells as a scroll view. Every
// operation is optional.
class UITableViewDelegate : public UIScrollViewDelegate {
public:
    // A row was tapped (and is now selected).
    virtual void tableViewDidSelectRowAtIndexPath(UITableView& /*tableView*/, NSIndexPath /*indexPath*/) {}
};
