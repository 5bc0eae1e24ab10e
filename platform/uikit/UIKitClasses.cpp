#include "UIKitClasses.h"

#include "UIActionSheet.h"
#include "UIActivityIndicatorView.h"
#include "UIAlertView.h"
#include "UIButton.h"
#include "UIControl.h"
#include "UIImageView.h"
#include "UILabel.h"
#include "UINavigationBar.h"
#include "UIPageControl.h"
#include "UIScrollView.h"
#include "UISearchBar.h"
#include "UITableView.h"
#include "UITableViewCell.h"
#include "UIToolbar.h"
#include "UIView.h"
#include "UIViewController.h"
#include "UIWindow.h"
#include "platform/foundation/ClassRegistry.h"

void registerUIKitClasses() {
    ClassRegistry& registry = ClassRegistry::shared();
    registry.registerClass<UIView>("UIView");
    registry.registerClass<UIWindow>("UIWindow");
    registry.registerClass<UIControl>("UIControl");
    registry.registerClass<UIButton>("UIButton");
    registry.registerClass<UILabel>("UILabel");
    registry.registerClass<UIImageView>("UIImageView");
    registry.registerClass<UIActivityIndicatorView>("UIActivityIndicatorView");
    registry.registerClass<UIScrollView>("UIScrollView");
    registry.registerClass<UIPageControl>("UIPageControl");
    registry.registerClass<UISearchBar>("UISearchBar");
    registry.registerClass<UITableView>("UITableView");
    registry.registerClass<UITableViewCell>("UITableViewCell");
    registry.registerClass<UIViewController>("UIViewController");
    registry.registerClass<UIAlertView>("UIAlertView");
    registry.registerClass<UIActionSheet>("UIActionSheet");
    registry.registerClass<UIToolbar>("UIToolbar");
    registry.registerClass<UINavigationBar>("UINavigationBar");
}
