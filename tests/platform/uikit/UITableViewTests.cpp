#include "UIKitTestSupport.h"
#include "platform/graphics/UIFont.h"
#include "platform/uikit/UITableView.h"
#include "platform/uikit/UITableViewCell.h"
#include "platform/uikit/UITableViewDataSource.h"
#include "platform/uikit/UITableViewDelegate.h"
#include "platform/uikit/UIWindow.h"

#include <string>
#include <vector>

namespace {

// Rows named by a list; each row's text is its own reuse identifier, as the search page does.
class Rows : public UITableViewDataSource, public UITableViewDelegate {
public:
    int tableViewNumberOfRowsInSection(UITableView&, int) override { return static_cast<int>(items.size()); }
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& table,
                                                                    NSIndexPath path) override {
        ++asked;
        const std::string& item = items.at(static_cast<std::size_t>(path.row));
        auto cell = table.dequeueReusableCellWithIdentifier(item);
        if (cell) {
            ++reused;
            return cell;
        }
        cell = std::make_shared<UITableViewCell>(CGRectZero, item);
        cell->setText(item);
        cell->setFont(UIFont::fontWithName("Helvetica", 15));
        return cell;
    }
    void tableViewDidSelectRowAtIndexPath(UITableView& table, NSIndexPath path) override {
        selected.push_back(table.cellForRowAtIndexPath(path)->text());
        if (reloadOnSelect) {
            items = {"fresh"};
            table.reloadData();
        }
    }

    std::vector<std::string> items;
    std::vector<std::string> selected;
    int asked = 0;
    int reused = 0;
    bool reloadOnSelect = false;
};

std::vector<std::string> numbered(int count) {
    std::vector<std::string> items;
    for (int i = 0; i < count; ++i)
        items.push_back("row " + std::to_string(i));
    return items;
}

class UITableViewTest : public UIKitTest {
protected:
    UITableViewTest() {
        table->setDataSource(rows);
        table->setDelegate(rows);
        window->addSubview(table);
        window->makeKeyAndVisible();
    }
    std::vector<std::string> visibleTexts() const {
        std::vector<std::string> texts;
        for (const auto& cell : table->visibleCells())
            texts.push_back(cell->text());
        return texts;
    }
    void tap(CGPoint pointInScreen) {
        auto application = UIApplication::sharedApplication();
        application->sendTouch(UITouchPhaseBegan, pointInScreen);
        application->sendTouch(UITouchPhaseEnded, pointInScreen);
    }

    std::shared_ptr<UIWindow> window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
    std::shared_ptr<UITableView> table = std::make_shared<UITableView>(CGRectMake(0, 44, 320, 200));
    std::shared_ptr<Rows> rows = std::make_shared<Rows>();
};

TEST_F(UITableViewTest, ShowsOnlyTheRowsInSightAndReusesCellsAsItScrolls) {
    rows->items = numbered(20);
    table->reloadData();
    EXPECT_EQ(table->numberOfRowsInSection(0), 20);
    EXPECT_EQ(table->contentSize(), CGSizeMake(320, 20 * 44));
    EXPECT_EQ(visibleTexts(), (std::vector<std::string>{"row 0", "row 1", "row 2", "row 3", "row 4"}));
    expectRectNear(table->cellForRowAtIndexPath({0, 3})->frame(), CGRectMake(0, 132, 320, 44));
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 3})->font()->pointSize(), 15);
    table->setContentOffset({0, 100});
    EXPECT_EQ(visibleTexts(), (std::vector<std::string>{"row 2", "row 3", "row 4", "row 5", "row 6"}));
    EXPECT_FALSE(table->cellForRowAtIndexPath({0, 1})) << "out of sight";
    // Rows come back into sight: their cells are taken from the pool by identifier.
    rows->reused = 0;
    table->setContentOffset({0, 0});
    EXPECT_EQ(rows->reused, 2);
    EXPECT_EQ(visibleTexts().front(), "row 0");
    EXPECT_EQ(table->indexPathForRowAtPoint({10, 100}), (NSIndexPath{0, 2}));
    EXPECT_FALSE(table->indexPathForRowAtPoint({10, 44 * 20}));
}

TEST_F(UITableViewTest, ReloadAsksAgainAndAnEmptyListShowsNoRows) {
    rows->items = {"alpha", "beta"};
    table->layoutIfNeeded(); // the first layout loads the rows
    EXPECT_EQ(visibleTexts(), (std::vector<std::string>{"alpha", "beta"}));
    auto alpha = table->cellForRowAtIndexPath({0, 0});
    rows->items = {"beta", "alpha", "gamma"};
    table->reloadData();
    EXPECT_EQ(visibleTexts(), (std::vector<std::string>{"beta", "alpha", "gamma"}));
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 1}), alpha) << "same identifier, same cell";
    rows->items.clear();
    table->reloadData();
    EXPECT_TRUE(table->visibleCells().empty());
    EXPECT_EQ(table->contentSize().height, 0);
    for (const auto& subview : table->subviews())
        EXPECT_FALSE(std::dynamic_pointer_cast<UITableViewCell>(subview)) << "no cell left showing";
}

TEST_F(UITableViewTest, TheReusePoolStaysBoundedWhenIdentifiersKeepChanging) {
    for (int round = 0; round < 40; ++round) {
        rows->items.clear();
        for (int i = 0; i < 4; ++i)
            rows->items.push_back("word " + std::to_string(round) + "-" + std::to_string(i));
        table->reloadData();
    }
    rows->items = {"word 0-0"}; // long gone from the pool
    rows->reused = 0;
    table->reloadData();
    EXPECT_EQ(rows->reused, 0);
    rows->items = {"word 39-0"};
    table->reloadData();
    EXPECT_EQ(rows->reused, 1);
}

TEST_F(UITableViewTest, ATapSelectsItsRowAndTellsTheDelegate) {
    rows->items = {"alpha", "beta", "gamma"};
    table->reloadData();
    tap({100, 44 + 44 + 20});
    EXPECT_EQ(rows->selected, std::vector<std::string>{"beta"});
    EXPECT_EQ(table->indexPathForSelectedRow(), (NSIndexPath{0, 1}));
    EXPECT_TRUE(table->cellForRowAtIndexPath({0, 1})->isSelected());
    tap({100, 44 + 10});
    EXPECT_FALSE(table->cellForRowAtIndexPath({0, 1})->isSelected()) << "one row at a time";
    EXPECT_TRUE(table->cellForRowAtIndexPath({0, 0})->isSelected());
    table->deselectRowAtIndexPath({0, 0});
    EXPECT_FALSE(table->indexPathForSelectedRow());
    // A delegate that reloads from inside the selection gets the new rows.
    rows->reloadOnSelect = true;
    tap({100, 44 + 10});
    EXPECT_EQ(visibleTexts(), std::vector<std::string>{"fresh"});
    EXPECT_FALSE(table->indexPathForSelectedRow());
}

TEST_F(UITableViewTest, ADragScrollsInsteadOfSelecting) {
    rows->items = numbered(20);
    table->reloadData();
    auto application = UIApplication::sharedApplication();
    application->sendTouch(UITouchPhaseBegan, {100, 200});
    time.advance(0.2); // the row gets the finger and lights up
    EXPECT_TRUE(table->cellForRowAtIndexPath({0, 3})->isHighlighted());
    application->sendTouch(UITouchPhaseMoved, {100, 150});
    application->sendTouch(UITouchPhaseMoved, {100, 100});
    application->sendTouch(UITouchPhaseEnded, {100, 100});
    EXPECT_TRUE(rows->selected.empty());
    EXPECT_GE(table->contentOffset().y, 40);
    time.advance(2);
    for (const auto& cell : table->visibleCells())
        EXPECT_FALSE(cell->isHighlighted());
    EXPECT_FALSE(table->cellForRowAtIndexPath({0, 0}));
}

TEST_F(UITableViewTest, AFrameChangeLaysTheRowsOutAgain) {
    rows->items = numbered(20);
    table->reloadData();
    table->setFrame(CGRectMake(0, 44, 200, 300));
    table->layoutIfNeeded();
    EXPECT_EQ(table->visibleCells().size(), 7u);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 6})->frame().size.width, 200);
    EXPECT_EQ(table->contentSize(), CGSizeMake(200, 20 * 44));
    table->setFrame(CGRectMake(0, 44, 200, 40));
    table->layoutIfNeeded();
    EXPECT_EQ(table->visibleCells().size(), 1u);
    table->setRowHeight(-3); // ignored
    table->setRowHeight(20);
    EXPECT_EQ(table->visibleCells().size(), 2u);
    expectRectNear(table->cellForRowAtIndexPath({0, 1})->frame(), CGRectMake(0, 20, 200, 20));
}

TEST_F(UITableViewTest, ANegativeRowCountOrAMissingCellShowsNothingThere) {
    class Odd : public UITableViewDataSource {
    public:
        int tableViewNumberOfRowsInSection(UITableView&, int) override { return count; }
        std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView&,
                                                                        NSIndexPath path) override {
            return path.row == 1 ? nullptr : shared;
        }
        int count = -5;
        std::shared_ptr<UITableViewCell> shared = std::make_shared<UITableViewCell>();
    };
    auto odd = std::make_shared<Odd>();
    table->setDataSource(odd);
    table->reloadData();
    EXPECT_EQ(table->numberOfRowsInSection(0), 0);
    odd->count = 3;
    table->reloadData();
    // The same cell handed out for every row shows in one row only.
    ASSERT_EQ(table->visibleCells().size(), 1u);
    EXPECT_EQ(table->indexPathForCell(*odd->shared), (NSIndexPath{0, 0}));
}

} // namespace
