#include "UIGraphics.h"

#include "UIImage.h"

#include <cairo.h>

#include <cmath>
#include <vector>

namespace {

struct StackEntry {
    CGContextRef context;
    bool isImageContext;
};

std::vector<StackEntry>& contextStack() {
    thread_local std::vector<StackEntry> stack;
    return stack;
}

} // namespace

CGContextRef UIGraphicsGetCurrentContext() {
    auto& stack = contextStack();
    return stack.empty() ? nullptr : stack.back().context;
}

void UIGraphicsPushContext(CGContextRef context) {
    contextStack().push_back({std::move(context), false});
}

void UIGraphicsPopContext() {
    auto& stack = contextStack();
    if (!stack.empty())
        stack.pop_back();
}

void UIGraphicsBeginImageContext(CGSize size) {
    UIGraphicsBeginImageContextWithOptions(size, false, 1.0);
}

void UIGraphicsBeginImageContextWithOptions(CGSize size, bool opaque, CGFloat scale) {
    if (!std::isfinite(scale) || scale <= 0)
        scale = 1.0;
    CGContextRef context = CGContext::createBitmap(size, scale);
    if (context && opaque) {
        cairo_t* cr = context->cairo();
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
    }
    contextStack().push_back({std::move(context), true});
}

std::shared_ptr<UIImage> UIGraphicsGetImageFromCurrentImageContext() {
    auto& stack = contextStack();
    if (stack.empty() || !stack.back().isImageContext || !stack.back().context)
        return nullptr;
    const CGContextRef& context = stack.back().context;
    return UIImage::imageWithCGImage(CGBitmapContextCreateImage(context), context->scale());
}

void UIGraphicsEndImageContext() {
    auto& stack = contextStack();
    if (!stack.empty() && stack.back().isImageContext)
        stack.pop_back();
}
