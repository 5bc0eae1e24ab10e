#pragma once

#include "platform/uikit/NSIndexPath.h"

#include <memory>
#include <optional>

class UITableView;
class UITableViewCell;

// Where a table's rows come from. A table shows one section: the rows of section 0.
class UITableViewDataSource {
public:
    virtual ~UITableViewDataSource() = default;
    // Optional; a table shows section 0 only, whatever the answer (none counts as 1).
    virtual std::optional<int> numberOfSectionsInTableView(UITableView& /*tableView*/) {
        return std::nullopt;
    }
    // Negative counts as 0.
    virtual int tableViewNumberOfRowsInSection(UITableView& tableView, int section) = 0;
    // A null cell shows as an empty row.
    virtual std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& tableView,
                                                                            NSIndexPath indexPath) = 0;
};
