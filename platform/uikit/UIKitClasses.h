#pragma once

// Makes the UIKit classes that interface files may name known to the class registry: UIView,
// UIWindow, UIControl, UIButton, UILabel, UIImageView, UIActivityIndicatorView,
// UIScrollView, UIPageControl, UIViewController, UIAlertView, UIActionSheet,
// UIToolbar and UINavigationBar. Calling it again changes nothing.
void registerUIKitClasses();
