#pragma once

#include "platform/uikit/UIView.h"

#include <memory>
#include <optional>
#include <string>

class UIColor;
class UIImage;
class UIImageView;
class UISearchBar;
class UISearchBarDelegate;

// The live search field of the search page: a platform search bar, with an optional tile image at
// its left edge on a strip that continues the bar's own background. Editing, the search key and
// the Cancel button are the inner bar's, reported to the delegate handed to it.
class RaVezSearchBar : public UIView {
public:
    // `barStyle` is the publisher's integer; one the platform does not know is the default style.
    // Without a tile image the field fills the whole frame.
    RaVezSearchBar(CGRect frame, std::shared_ptr<UIImage> tileImage, int barStyle,
                   std::shared_ptr<UIColor> tintColor);
    ~RaVezSearchBar() override;
    std::string className() const override { return "RaVezSearchBar"; }

    // A strip of `frame`'s size: the leftmost column of `searchBar` as drawn now, repeated across
    // the width, with `image` bevelled on it where the tile of a container of that frame goes.
    // Also used to compose the search ad's banner picture.
    static std::shared_ptr<UIImageView>
    tileImageViewWithFrame(CGRect frame, const std::shared_ptr<UIImage>& image, UISearchBar& searchBar);

    // None when no tile image was given.
    const std::shared_ptr<UIImageView>& tileImageView() const { return tileImageView_; }
    const std::shared_ptr<UISearchBar>& searchBar() const { return searchBar_; }

    // Passed through to the inner bar.
    std::weak_ptr<UISearchBarDelegate> delegate() const;
    void setDelegate(std::weak_ptr<UISearchBarDelegate> delegate);
    const std::string& text() const;
    void setText(std::string text);
    const std::optional<std::string>& placeholder() const;
    void setPlaceholder(std::optional<std::string> placeholder);
    void setShowsCancelButton(bool shows);

    // The inner bar takes the keyboard and gives it up.
    bool canBecomeFirstResponder() const override { return true; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;

    // Also switches the inner bar: it holds the keyboard, and keys reach it whatever its
    // superview allows, so a bar switched off here must stop taking typing and the search key too.
    void setUserInteractionEnabled(bool enabled);

private:
    std::shared_ptr<UIImageView> tileImageView_;
    std::shared_ptr<UISearchBar> searchBar_;
};
