#pragma once

#include "platform/uikit/NSIndexPath.h"
#include "platform/uikit/UIScrollView.h"

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class UITableViewCell;
class UITableViewDataSource;
class UITableViewDelegate;

enum UITableViewStyle { UITableViewStylePlain = 0, UITableViewStyleGrouped = 1 };

// A scrolling list of rows of one height, one section. The table asks its data source for the
// number of rows and for the cells of the rows that show (no others), laying them out top to
// bottom in the content; cells that scroll out of sight, and every cell on reloadData, go to a
// reuse pool by reuse identifier, from which dequeueReusableCellWithIdentifier hands them out
// again. The pool keeps at most maxReusableCells cells (the oldest go first), so identifiers that
// change with the content do not make it grow without end.
//
// The rows are loaded at the first layout (or reloadData); changes of size re-lay the rows at
// once, and so does scrolling. A tap on a row selects it (one row at a time) and tells the
// delegate; reloadData clears the selection. Only section 0 is shown. Main thread only.
class UITableView : public UIScrollView {
public:
    static constexpr CGFloat defaultRowHeight = 44;
    static constexpr std::size_t maxReusableCells = 32;

    explicit UITableView(CGRect frame = CGRectZero, UITableViewStyle style = UITableViewStylePlain);
    ~UITableView() override;
    std::string className() const override { return "UITableView"; }

    UITableViewStyle style() const { return style_; }

    std::weak_ptr<UITableViewDataSource> dataSource() const { return dataSource_; }
    void setDataSource(std::weak_ptr<UITableViewDataSource> dataSource);
    // The table's delegate is also its scroll view delegate.
    std::weak_ptr<UITableViewDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<UITableViewDelegate> delegate);

    CGFloat rowHeight() const { return rowHeight_; }
    // Heights below 1 point, or not finite, are ignored.
    void setRowHeight(CGFloat height);

    // Asks the data source again and shows the rows from the current offset.
    void reloadData();
    int numberOfSections() const { return 1; }
    // The rows as last loaded (0 for any section but 0).
    int numberOfRowsInSection(int section) const;

    std::shared_ptr<UITableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);
    // A showing row's cell; none for a row out of sight.
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(NSIndexPath indexPath) const;
    // Top to bottom.
    std::vector<std::shared_ptr<UITableViewCell>> visibleCells() const;
    std::vector<NSIndexPath> indexPathsForVisibleRows() const;
    std::optional<NSIndexPath> indexPathForCell(const UITableViewCell& cell) const;
    // In the content (the table's bounds coordinates); none for a row that does not exist.
    std::optional<CGRect> rectForRowAtIndexPath(NSIndexPath indexPath) const;
    std::optional<NSIndexPath> indexPathForRowAtPoint(CGPoint point) const;

    std::optional<NSIndexPath> indexPathForSelectedRow() const;
    // Selects a row without telling the delegate (none, or a row that does not exist: no row).
    void selectRowAtIndexPath(std::optional<NSIndexPath> indexPath, bool animated = false);
    void deselectRowAtIndexPath(NSIndexPath indexPath, bool animated = false);

    // For cells: a tap lifted inside the cell.
    void cellWasTapped(const UITableViewCell& cell);

    void layoutSubviews() override;

protected:
    void contentOffsetDidChange() override;

private:
    void loadRows();
    void layoutRows();
    void enqueue(int row);
    void updateContentSize();

    UITableViewStyle style_;
    std::weak_ptr<UITableViewDataSource> dataSource_;
    std::weak_ptr<UITableViewDelegate> delegate_;
    CGFloat rowHeight_ = defaultRowHeight;
    bool loaded_ = false;
    int rowCount_ = 0;
    std::optional<int> selectedRow_;
    std::map<int, std::shared_ptr<UITableViewCell>> visible_;
    // Oldest first.
    std::vector<std::shared_ptr<UITableViewCell>> reusable_;
    int layingOut_ = 0;
    bool reloadAfterLayout_ = false;
    CGRect lastLayoutBounds_ = CGRectZero;
};
