#pragma once

#include "platform/uikit/UIResponder.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class UIView;

enum UIInterfaceOrientation {
    UIInterfaceOrientationPortrait = 1,
    UIInterfaceOrientationPortraitUpsideDown = 2,
    UIInterfaceOrientationLandscapeLeft = 4,
    UIInterfaceOrientationLandscapeRight = 3
};

// Manages one screenful of views. The view is made on first use (loadView, then viewDidLoad);
// the appearance calls come when the view is added to or removed from a window, whoever adds
// it. Controllers are always owned through std::shared_ptr.
class UIViewController : public UIResponder {
public:
    // Loads the interface file `nibName` for the controller and gives it its view (setView);
    // false when there is no such file. Installed by the interface-file loader.
    using NibLoader = std::function<bool(UIViewController& controller, const std::string& nibName)>;

    UIViewController() = default;
    explicit UIViewController(std::optional<std::string> nibName) : nibName_(std::move(nibName)) {}
    ~UIViewController() override;
    std::string className() const override { return "UIViewController"; }

    // The view, loaded first if need be.
    std::shared_ptr<UIView> view();
    void setView(std::shared_ptr<UIView> view);
    bool isViewLoaded() const { return view_ != nullptr; }

    const std::optional<std::string>& nibName() const { return nibName_; }
    void setNibName(std::optional<std::string> name) { nibName_ = std::move(name); }
    static void setNibLoader(NibLoader loader);

    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }

    // Makes the view: from the interface file when there is one, else a plain view the size of
    // the application frame.
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewDidUnload() {}
    virtual void viewWillAppear(bool /*animated*/) {}
    virtual void viewDidAppear(bool /*animated*/) {}
    virtual void viewWillDisappear(bool /*animated*/) {}
    virtual void viewDidDisappear(bool /*animated*/) {}
    // Releases the view when it is in no view tree (it is loaded again when next asked for),
    // then viewDidUnload.
    virtual void didReceiveMemoryWarning();

    UIInterfaceOrientation interfaceOrientation() const { return UIInterfaceOrientationPortrait; }
    // Portrait only, unless a subclass says otherwise.
    virtual bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) const {
        return orientation == UIInterfaceOrientationPortrait;
    }

    // The view's superview.
    std::shared_ptr<UIResponder> nextResponder() const override;

private:
    void observeMemoryWarnings();

    std::shared_ptr<UIView> view_;
    std::optional<std::string> nibName_;
    std::string title_;
    bool loading_ = false;
    bool observing_ = false;
};
