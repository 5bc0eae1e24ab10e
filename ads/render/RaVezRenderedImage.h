#pragma once

#include <memory>

class UIImage;
class UIView;

// A picture of the view's layer as it would be drawn now, in an image of its bounds' size (the
// search ad and the search bar keep pictures of a bar that is never shown).
std::shared_ptr<UIImage> RaVezRenderedImageOfView(UIView& view);
