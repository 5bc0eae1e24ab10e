#pragma once

#include "platform/foundation/Geometry.h"
#include "platform/foundation/NSObject.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class UIImage;
class UIView;

enum UIBarButtonSystemItem {
    UIBarButtonSystemItemDone = 0,
    UIBarButtonSystemItemCancel = 1,
    UIBarButtonSystemItemEdit = 2,
    UIBarButtonSystemItemSave = 3,
    UIBarButtonSystemItemAdd = 4,
    UIBarButtonSystemItemFlexibleSpace = 5,
    UIBarButtonSystemItemFixedSpace = 6,
    UIBarButtonSystemItemCompose = 7,
    UIBarButtonSystemItemReply = 8,
    UIBarButtonSystemItemAction = 9,
    UIBarButtonSystemItemOrganize = 10,
    UIBarButtonSystemItemBookmarks = 11,
    UIBarButtonSystemItemSearch = 12,
    UIBarButtonSystemItemRefresh = 13,
    UIBarButtonSystemItemStop = 14,
    UIBarButtonSystemItemCamera = 15,
    UIBarButtonSystemItemTrash = 16,
    UIBarButtonSystemItemPlay = 17,
    UIBarButtonSystemItemPause = 18,
    UIBarButtonSystemItemRewind = 19,
    UIBarButtonSystemItemFastForward = 20
};

enum UIBarButtonItemStyle {
    UIBarButtonItemStylePlain = 0,
    UIBarButtonItemStyleBordered = 1,
    UIBarButtonItemStyleDone = 2
};

// A button on a toolbar or a navigation bar: a system item (a glyph such as Refresh, or a word
// such as "Done"), an image or a title, or a space. The bar that shows it makes its view; a tap
// on that view runs the action.
//
// Target and action: the action runs while the target lives (the item does not keep it alive);
// with no target the action always runs. A disabled item takes no taps and is drawn faded.
class UIBarButtonItem : public NSObject {
public:
    using Action = std::function<void(UIBarButtonItem& sender)>;

    // initWithBarButtonSystemItem:target:action:. The word items (Done, Cancel, Edit, Save) take
    // their title; Done and Save are in the Done style, the others bordered; a system glyph item
    // is plain.
    UIBarButtonItem(UIBarButtonSystemItem systemItem, const std::shared_ptr<NSObject>& target, Action action);
    // initWithImage:style:target:action:
    UIBarButtonItem(std::shared_ptr<UIImage> image, UIBarButtonItemStyle style,
                    const std::shared_ptr<NSObject>& target, Action action);
    // initWithTitle:style:target:action:
    UIBarButtonItem(std::string title, UIBarButtonItemStyle style, const std::shared_ptr<NSObject>& target,
                    Action action);
    std::string className() const override { return "UIBarButtonItem"; }

    std::optional<UIBarButtonSystemItem> systemItem() const { return systemItem_; }
    bool isSpace() const;
    const std::optional<std::string>& title() const { return title_; }
    void setTitle(std::optional<std::string> title);
    const std::shared_ptr<UIImage>& image() const { return image_; }
    void setImage(std::shared_ptr<UIImage> image);
    UIBarButtonItemStyle style() const { return style_; }
    void setStyle(UIBarButtonItemStyle style);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    // The width of a fixed space, or of a button (0: as wide as its content).
    CGFloat width() const { return width_; }
    void setWidth(CGFloat width);
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }

    std::shared_ptr<NSObject> target() const { return target_.lock(); }
    void setTarget(const std::shared_ptr<NSObject>& target);
    const Action& action() const { return action_; }
    void setAction(Action action) { action_ = std::move(action); }

    // What a tap does: runs the action when the item is enabled and its target (if it had one)
    // is still there.
    void sendAction();

    // For the bars: the view that shows the item, told when the item's look changes.
    void setView(const std::shared_ptr<UIView>& view) { view_ = view; }
    std::shared_ptr<UIView> view() const { return view_.lock(); }

private:
    void changed();

    std::optional<UIBarButtonSystemItem> systemItem_;
    std::optional<std::string> title_;
    std::shared_ptr<UIImage> image_;
    UIBarButtonItemStyle style_ = UIBarButtonItemStylePlain;
    bool enabled_ = true;
    CGFloat width_ = 0;
    int tag_ = 0;
    std::weak_ptr<NSObject> target_;
    bool hasTarget_ = false;
    Action action_;
    std::weak_ptr<UIView> view_;
};
