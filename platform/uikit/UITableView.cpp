/*
 * Shows one section of rows of equal height. loadRows asks the data source for the row count, and
 * layoutRows asks for cells only for the rows that the bounds cover. visible_ maps each showing
 * row to its cell, and enqueue moves a cell from there into the bounded reuse pool. layoutRows
 * runs on layout, scrolling, a change of row height and reloadData. layingOut_ counts nested
 * passes, so a reloadData that arrives from inside a data-source answer waits until the outermost
 * pass is done. The selection is kept as a row number and given to a cell whenever that row's cell
 * is shown.
 */
#include "UITableView.h"

#include "UITableViewCell.h"
#include "UITableViewDataSource.h"
#include "UITableViewDelegate.h"
#include "platform/graphics/UIColor.h"

#include <algorithm>
#include <cmath>

UITableView::UITableView(CGRect frame, UITableViewStyle style) : UIScrollView(frame), style_(style) {
    setBackgroundColor(UIColor::whiteColor());
    setAlwaysBounceVertical(true);
}

UITableView::~UITableView() = default;

void UITableView::setDataSource(std::weak_ptr<UITableViewDataSource> dataSource) {
    dataSource_ = std::move(dataSource);
    setNeedsLayout();
}

void UITableView::setDelegate(std::weak_ptr<UITableViewDelegate> delegate) {
    // The same object also becomes the scroll view's delegate, so it receives the scroll events
    // too.
    UIScrollView::setDelegate(std::weak_ptr<UIScrollViewDelegate>(delegate));
    delegate_ = std::move(delegate);
}

void UITableView::setRowHeight(CGFloat height) {
    if (!std::isfinite(height) || height < 1 || height == rowHeight_)
        return;
    rowHeight_ = height;
    // Before the first load the height is only stored; the first layout uses it.
    if (loaded_) {
        updateContentSize();
        for (auto& [row, cell] : visible_)
            cell->setFrame(*rectForRowAtIndexPath({0, row}));
        layoutRows();
    }
}

int UITableView::numberOfRowsInSection(int section) const {
    return section == 0 ? rowCount_ : 0;
}

void UITableView::reloadData() {
    if (layingOut_ > 0) {
        // Asked from inside the data source's answers: done once the current layout is over.
        reloadAfterLayout_ = true;
        return;
    }
    auto self = shared_from_this(); // the data source may let go of the table
    // enqueue erases the entry it is given, so taking begin() each time empties the map.
    while (!visible_.empty())
        enqueue(visible_.begin()->first);
    selectedRow_.reset();
    loadRows();
    layoutRows();
}

void UITableView::loadRows() {
    loaded_ = true;
    rowCount_ = 0;
    if (auto source = dataSource_.lock()) {
        source->numberOfSectionsInTableView(*this);
        // A negative count is treated as no rows.
        rowCount_ = std::max(0, source->tableViewNumberOfRowsInSection(*this, 0));
    }
    if (selectedRow_ && *selectedRow_ >= rowCount_)
        selectedRow_.reset();
    updateContentSize();
}

void UITableView::updateContentSize() {
    // For example, 10 rows of 44 points give content 440 points high.
    setContentSize({bounds().size.width, rowHeight_ * rowCount_});
}

void UITableView::enqueue(int row) {
    auto found = visible_.find(row);
    if (found == visible_.end())
        return;
    auto cell = found->second;
    visible_.erase(found);
    cell->removeFromSuperview();
    // The cell is detached from the view tree and from this table. A cell with no reuse identifier
    // is then released rather than pooled.
    cell->setTableView({});
    if (!cell->reuseIdentifier())
        return;
    reusable_.push_back(std::move(cell));
    // Past 32 cells, the oldest pooled cell (the front of the vector) is discarded.
    if (reusable_.size() > maxReusableCells)
        reusable_.erase(reusable_.begin());
}

std::shared_ptr<UITableViewCell>
UITableView::dequeueReusableCellWithIdentifier(const std::string& identifier) {
    // The most recently enqueued first: it is the likeliest to be drawn already.
    for (auto it = reusable_.rbegin(); it != reusable_.rend(); ++it) {
        if ((*it)->reuseIdentifier() == identifier) {
            auto cell = *it;
            // std::next(it).base() is the forward iterator to the same element. prepareForReuse
            // clears the highlight, the selection and any touch still tracked from the cell's last
            // row.
            reusable_.erase(std::next(it).base());
            cell->prepareForReuse();
            return cell;
        }
    }
    // No match returns null, so the data source must make a new cell.
    return nullptr;
}

std::optional<CGRect> UITableView::rectForRowAtIndexPath(NSIndexPath indexPath) const {
    if (indexPath.section != 0 || indexPath.row < 0 || indexPath.row >= rowCount_)
        return std::nullopt;
    // For example, row 3 at 44 points is y = 132, the full width of the table.
    return CGRectMake(0, rowHeight_ * indexPath.row, bounds().size.width, rowHeight_);
}

std::optional<NSIndexPath> UITableView::indexPathForRowAtPoint(CGPoint point) const {
    if (!std::isfinite(point.y) || point.y < 0)
        return std::nullopt;
    // Only y is checked. For example, y = 100 gives floor(2.27) = row 2, and y = 440 with 10 rows
    // gives row 10, which does not exist.
    double row = std::floor(point.y / rowHeight_);
    if (row >= rowCount_)
        return std::nullopt;
    return NSIndexPath{0, static_cast<int>(row)};
}

std::shared_ptr<UITableViewCell> UITableView::cellForRowAtIndexPath(NSIndexPath indexPath) const {
    if (indexPath.section != 0)
        return nullptr;
    auto found = visible_.find(indexPath.row);
    return found == visible_.end() ? nullptr : found->second;
}

std::vector<std::shared_ptr<UITableViewCell>> UITableView::visibleCells() const {
    std::vector<std::shared_ptr<UITableViewCell>> cells;
    // The map is ordered by row, so the cells come out top to bottom.
    for (const auto& [row, cell] : visible_)
        cells.push_back(cell);
    return cells;
}

std::vector<NSIndexPath> UITableView::indexPathsForVisibleRows() const {
    std::vector<NSIndexPath> paths;
    for (const auto& [row, cell] : visible_)
        paths.push_back({0, row});
    return paths;
}

std::optional<NSIndexPath> UITableView::indexPathForCell(const UITableViewCell& cell) const {
    for (const auto& [row, visible] : visible_)
        if (visible.get() == &cell)
            return NSIndexPath{0, row};
    return std::nullopt;
}

std::optional<NSIndexPath> UITableView::indexPathForSelectedRow() const {
    if (!selectedRow_)
        return std::nullopt;
    return NSIndexPath{0, *selectedRow_};
}

void UITableView::selectRowAtIndexPath(std::optional<NSIndexPath> indexPath, bool /*animated*/) {
    if (selectedRow_)
        if (auto cell = cellForRowAtIndexPath({0, *selectedRow_}))
            cell->setSelected(false);
    selectedRow_.reset();
    // The previous row's cell is deselected before the new row is checked. An invalid path
    // therefore leaves no selection, and a valid row that is out of sight is stored and applied
    // when layoutRows makes its cell.
    if (!indexPath || !rectForRowAtIndexPath(*indexPath))
        return;
    selectedRow_ = indexPath->row;
    if (auto cell = cellForRowAtIndexPath(*indexPath))
        cell->setSelected(true);
}

void UITableView::deselectRowAtIndexPath(NSIndexPath indexPath, bool /*animated*/) {
    if (indexPath.section == 0 && selectedRow_ == indexPath.row)
        selectRowAtIndexPath(std::nullopt);
}

void UITableView::cellWasTapped(const UITableViewCell& cell) {
    auto path = indexPathForCell(cell);
    // A cell that shows no row in this table is ignored.
    if (!path)
        return;
    auto self = shared_from_this();
    // The selection is set before the delegate is told, so indexPathForSelectedRow already answers
    // the tapped row. The self reference covers a delegate that reloads or lets go of the table.
    selectRowAtIndexPath(path);
    if (auto delegate = delegate_.lock())
        delegate->tableViewDidSelectRowAtIndexPath(*this, *path);
}

void UITableView::layoutSubviews() {
    UIScrollView::layoutSubviews();
    if (!loaded_) {
        loadRows();
    } else if (bounds().size.width != lastLayoutBounds_.size.width) {
        updateContentSize();
    }
    layoutRows();
}

void UITableView::contentOffsetDidChange() {
    // Scrolling before the first load builds nothing.
    if (loaded_)
        layoutRows();
}

void UITableView::layoutRows() {
    auto self = shared_from_this();
    ++layingOut_;
    const CGRect b = bounds();
    lastLayoutBounds_ = b;
    int first = 0, last = -1;
    if (rowCount_ > 0 && b.size.height > 0) {
        // For bounds y = 100, height 200, rows of 44 and 20 rows: first = floor(2.27) = 2 and last
        // = ceil(6.82) - 1 = 6, so rows 2 to 6 show. No rows or no height keeps the empty range
        // 0..-1, which sends every cell away.
        first = static_cast<int>(std::clamp(std::floor(b.origin.y / rowHeight_), 0.0, double(rowCount_ - 1)));
        last = static_cast<int>(
            std::clamp(std::ceil((b.origin.y + b.size.height) / rowHeight_) - 1, 0.0, double(rowCount_ - 1)));
    }
    // Leaving rows are gathered first because enqueue erases from the map being walked.
    std::vector<int> leaving;
    for (const auto& [row, cell] : visible_)
        if (row < first || row > last)
            leaving.push_back(row);
    for (int row : leaving)
        enqueue(row);
    // Cells that stay are framed again, since the width may have changed.
    for (auto& [row, cell] : visible_)
        cell->setFrame(*rectForRowAtIndexPath({0, row}));
    auto source = dataSource_.lock();
    // The row count is checked again on each pass, because a data-source answer may have reloaded
    // the table.
    for (int row = first; source && row <= last && row < rowCount_; ++row) {
        if (visible_.count(row))
            continue;
        auto cell = source->tableViewCellForRowAtIndexPath(*this, {0, row});
        // The answer may have changed the table (reloaded it, say).
        if (!cell || row >= rowCount_ || visible_.count(row))
            continue;
        // A cell may be handed out for one row only.
        if (indexPathForCell(*cell))
            continue;
        cell->setTableView(std::static_pointer_cast<UITableView>(self));
        cell->setSelected(selectedRow_ == row);
        cell->setFrame(*rectForRowAtIndexPath({0, row}));
        // Index 0 puts each new cell behind the table's other subviews.
        insertSubviewAtIndex(cell, 0);
        cell->layoutIfNeeded();
        visible_[row] = std::move(cell);
    }
    --layingOut_;
    // The deferred reload runs only once the outermost pass has ended.
    if (layingOut_ == 0 && reloadAfterLayout_) {
        reloadAfterLayout_ = false;
        reloadData();
    }
}
