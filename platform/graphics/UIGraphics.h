#pragma once

#include "platform/foundation/Geometry.h"
#include "platform/graphics/CGContext.h"

#include <memory>

class UIImage;

// The stack of current drawing contexts that UIKit-style drawing (UIColor set, UIImage drawing,
// string drawing) draws into. Main thread only; each thread has its own stack.

// The context on top of the stack; none when the stack is empty.
CGContextRef UIGraphicsGetCurrentContext();
void UIGraphicsPushContext(CGContextRef context);
void UIGraphicsPopContext();

// Pushes a new transparent bitmap context of `size` points at scale 1.0, the phone's own scale for
// this call. When the size is empty or too large, an entry with no context is pushed instead, so
// the end call still balances and drawing in between goes nowhere.
void UIGraphicsBeginImageContext(CGSize size);
// The same at `scale` pixels per point (a scale that is not positive means 1.0). An opaque
// context starts out black instead of transparent.
void UIGraphicsBeginImageContextWithOptions(CGSize size, bool opaque, CGFloat scale);
// A copy of the current image context's pixels at its scale; none when the current context is
// not an image context.
std::shared_ptr<UIImage> UIGraphicsGetImageFromCurrentImageContext();
// Pops the current context if it is an image context.
void UIGraphicsEndImageContext();
