/*
 * Draws every picture the network serves into bitmap contexts and encodes each one as PNG bytes
 * held in a std::string. Icons go through drawSquare, which makes a square context, lets a Drawing
 * lambda paint it and hands the context to png. Inventory images make a context of their own size
 * instead. draw collects the four browser arrows, the nine action pictograms and one image per
 * inventory entry into a map keyed by URL path. A failure to create a context or to encode a PNG
 * throws std::runtime_error, so draw yields either all the pictures or none.
 */
#include "adnet/AdImages.h"

#include "platform/graphics/CGContext.h"
#include "platform/graphics/CGGradient.h"
#include "platform/graphics/NSStringDrawing.h"
#include "platform/graphics/PNGEncoder.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIGraphics.h"

#include <cmath>
#include <functional>
#include <numbers>
#include <stdexcept>

namespace {
using Drawing = std::function<void(const CGContextRef&, CGFloat side)>;

// Snapshots the context's pixels and encodes them, and a null image and a failed encode end in the
// same exception. The bytes are copied into a std::string that serves as a byte buffer, not as
// text.
std::string png(const CGContextRef& context) {
    CGImageRef image = CGBitmapContextCreateImage(context);
    std::optional<Bytes> bytes = image ? PNGEncoder::encode(*image) : std::nullopt;
    if (!bytes)
        throw std::runtime_error("adnet: cannot encode a PNG image");
    return std::string(bytes->begin(), bytes->end());
}

// The scale is 1.0, so a side of 20 gives a 20 by 20 pixel bitmap, and the lambda receives the
// same 20 as its side in points.
std::string drawSquare(int side, const Drawing& drawing) {
    CGContextRef context = CGContext::createBitmap(CGSizeMake(side, side), 1.0);
    if (!context)
        throw std::runtime_error("adnet: cannot create a bitmap");
    drawing(context, side);
    return png(context);
}

// Toolbar arrows: white when enabled, faded when not, as a toolbar shows them.
std::string browserIcon(bool pointsBack, bool enabled) {
    return drawSquare(AdImages::browserIconSide, [&](const CGContextRef& c, CGFloat s) {
        // Alpha 0.35 is the only difference between the enabled and disabled arrow of one
        // direction.
        CGContextSetRGBFillColor(c, 1, 1, 1, enabled ? 1.0 : 0.35);
        // With the browser side of 20, a back arrow has its tip at x 4 and its base at x 15,
        // spanning y 3 to 17. A forward arrow mirrors it, with the tip at 16 and the base at 5.
        CGFloat tip = pointsBack ? s * 0.2 : s * 0.8;
        CGFloat base = pointsBack ? s * 0.75 : s * 0.25;
        CGContextBeginPath(c);
        CGContextMoveToPoint(c, tip, s * 0.5);
        CGContextAddLineToPoint(c, base, s * 0.15);
        CGContextAddLineToPoint(c, base, s * 0.85);
        CGContextClosePath(c);
        CGContextFillPath(c);
    });
}

// Traces a closed rectangle whose corners are arcs of `radius` but neither fills nor strokes it,
// so each caller chooses. The path starts just past the corner at (minX, minY), and each
// CGContextAddArcToPoint bends around one corner toward the next; the last one returns to the
// starting edge.
void roundedRect(const CGContextRef& c, CGRect r, CGFloat radius) {
    CGFloat minX = r.origin.x, minY = r.origin.y;
    CGFloat maxX = minX + r.size.width, maxY = minY + r.size.height;
    CGContextMoveToPoint(c, minX + radius, minY);
    CGContextAddArcToPoint(c, maxX, minY, maxX, maxY, radius);
    CGContextAddArcToPoint(c, maxX, maxY, minX, maxY, radius);
    CGContextAddArcToPoint(c, minX, maxY, minX, minY, radius);
    CGContextAddArcToPoint(c, minX, minY, maxX, minY, radius);
    CGContextClosePath(c);
}

// White line pictograms on a transparent ground: text ads draw them over their own colour.
std::map<std::string, Drawing> actionDrawings() {
    // Keyed by the same strings as actionIconNames(), and draw looks each name up with at(), so a
    // name listed there without an entry here throws std::out_of_range. Each lambda relies on
    // actionIcon having already set the white fill and stroke, the 2.5 line width and the round
    // caps and joins.
    std::map<std::string, Drawing> drawings;
    drawings["url"] = [](const CGContextRef& c, CGFloat s) { // a globe
        // With the action side of 28, the outer ring spans 3 to 25, and the inner ellipse starts
        // at 9.8 and is 8.4 wide, so both are centred at 14.
        CGContextAddEllipseInRect(c, CGRectMake(3, 3, s - 6, s - 6));
        CGContextAddEllipseInRect(c, CGRectMake(s * 0.35, 3, s * 0.3, s - 6));
        CGContextMoveToPoint(c, 3, s * 0.5);
        CGContextAddLineToPoint(c, s - 3, s * 0.5);
        CGContextStrokePath(c);
    };
    drawings["canvas"] = [](const CGContextRef& c, CGFloat s) { // a page with a play mark
        roundedRect(c, CGRectMake(3, 5, s - 6, s - 10), 3);
        CGContextStrokePath(c);
        CGContextMoveToPoint(c, s * 0.4, s * 0.35);
        CGContextAddLineToPoint(c, s * 0.65, s * 0.5);
        CGContextAddLineToPoint(c, s * 0.4, s * 0.65);
        CGContextClosePath(c);
        CGContextFillPath(c);
    };
    drawings["call"] = [](const CGContextRef& c, CGFloat s) { // a handset
        roundedRect(c, CGRectMake(s * 0.3, 3, s * 0.4, s - 6), 3);
        CGContextStrokePath(c);
        CGContextFillEllipseInRect(c, CGRectMake(s * 0.5 - 1.5, s - 8, 3, 3));
    };
    drawings["contact"] = [](const CGContextRef& c, CGFloat s) { // a person
        CGContextFillEllipseInRect(c, CGRectMake(s * 0.35, 3, s * 0.3, s * 0.3));
        CGContextBeginPath(c);
        // A half-circle from angle pi to 2 pi around a centre 3 points in from the bottom edge,
        // closed along its diameter and filled below the head.
        CGContextAddArc(c, s * 0.5, s - 3, s * 0.33, std::numbers::pi, 2 * std::numbers::pi, 0);
        CGContextClosePath(c);
        CGContextFillPath(c);
    };
    drawings["app"] = [](const CGContextRef& c, CGFloat s) { // a grid of four tiles
        // Two tiles and three gaps of 3 fill the side. At 28 each tile is 9.5, the columns start
        // at 3 and 15.5, and the second one ends at 25, leaving the same 3-point margin.
        CGFloat tile = (s - 9) / 2;
        for (int row = 0; row < 2; ++row) {
            for (int column = 0; column < 2; ++column) {
                roundedRect(c, CGRectMake(3 + column * (tile + 3), 3 + row * (tile + 3), tile, tile), 2);
                CGContextFillPath(c);
            }
        }
    };
    drawings["itunes"] = [](const CGContextRef& c, CGFloat s) { // a note
        CGContextFillEllipseInRect(c, CGRectMake(4, s - 11, 9, 7));
        CGContextFillEllipseInRect(c, CGRectMake(s - 13, s - 14, 9, 7));
        CGContextMoveToPoint(c, 12, s - 7);
        CGContextAddLineToPoint(c, 12, 5);
        CGContextAddLineToPoint(c, s - 5, 3);
        CGContextAddLineToPoint(c, s - 5, s - 10);
        CGContextStrokePath(c);
    };
    drawings["mailto"] = [](const CGContextRef& c, CGFloat s) { // an envelope
        CGContextStrokeRect(c, CGRectMake(3, 7, s - 6, s - 14));
        CGContextMoveToPoint(c, 3, 7);
        CGContextAddLineToPoint(c, s * 0.5, s * 0.55);
        CGContextAddLineToPoint(c, s - 3, 7);
        CGContextStrokePath(c);
    };
    drawings["sms"] = [](const CGContextRef& c, CGFloat s) { // a speech bubble
        roundedRect(c, CGRectMake(3, 4, s - 6, s - 12), 5);
        CGContextStrokePath(c);
        CGContextMoveToPoint(c, 8, s - 9);
        CGContextAddLineToPoint(c, 6, s - 3);
        CGContextAddLineToPoint(c, 13, s - 8);
        CGContextStrokePath(c);
    };
    drawings["search"] = [](const CGContextRef& c, CGFloat s) { // a magnifier
        CGContextAddEllipseInRect(c, CGRectMake(3, 3, s * 0.55, s * 0.55));
        CGContextStrokePath(c);
        CGContextMoveToPoint(c, s * 0.55, s * 0.55);
        CGContextAddLineToPoint(c, s - 3, s - 3);
        CGContextStrokePath(c);
    };
    return drawings;
}

std::string actionIcon(const Drawing& drawing) {
    // Sets the shared pen state before running the pictogram, so every action icon gets the same
    // colour and stroke style whatever the pictogram itself sets.
    return drawSquare(AdImages::actionIconSide, [&](const CGContextRef& c, CGFloat s) {
        CGContextSetRGBFillColor(c, 1, 1, 1, 1);
        CGContextSetRGBStrokeColor(c, 1, 1, 1, 1);
        CGContextSetLineWidth(c, 2.5);
        CGContextSetLineCap(c, kCGLineCapRound);
        CGContextSetLineJoin(c, kCGLineJoinRound);
        drawing(c, s);
    });
}

// Precondition: hex is "#rrggbb", which readImage checks with isColor. The pairs at offsets 1, 3
// and 5 are parsed in base 16 and divided by 255, so "ff" gives 1.0 and "00" gives 0. Alpha is
// always 1.
std::array<CGFloat, 4> components(const std::string& hex) {
    auto channel = [&](std::size_t at) { return std::stoi(hex.substr(at, 2), nullptr, 16) / 255.0; };
    return {channel(1), channel(3), channel(5), 1.0};
}

// A vertical gradient with its text centred in white, shrunk until it fits.
std::string inventoryImage(const AdInventory::Image& image) {
    CGSize size = CGSizeMake(image.width, image.height);
    CGContextRef c = CGContext::createBitmap(size, 1.0);
    if (!c)
        throw std::runtime_error("adnet: cannot create a bitmap for image " + image.name);
    // With one colour, front and back are the same string and the gradient becomes a flat fill.
    auto top = components(image.colors.front());
    auto bottom = components(image.colors.back());
    // Two stops of four RGBA components each. Passing nullptr for the locations spreads them
    // evenly from 0 to 1.
    CGFloat stops[8] = {top[0], top[1], top[2], top[3], bottom[0], bottom[1], bottom[2], bottom[3]};
    CGGradientRef gradient =
        CGGradientCreateWithColorComponents(CGColorSpaceCreateDeviceRGB(), stops, nullptr, 2);
    // The gradient runs from y 0 to the full height, and both extend flags also paint past its
    // ends.
    CGContextDrawLinearGradient(c, gradient, CGPointMake(0, 0), CGPointMake(0, size.height),
                                kCGGradientDrawsBeforeStartLocation | kCGGradientDrawsAfterEndLocation);
    if (!image.text.empty()) {
        // Text drawing goes through the current graphics context, so c is pushed for the
        // drawAtPoint calls and popped before encoding.
        UIGraphicsPushContext(c);
        // Starts at 55% of the height, capped at 24: a 38-high image begins at 20.9 and a 100-high
        // one at 24.
        CGFloat fontSize = std::min<CGFloat>(size.height * 0.55, 24);
        auto font = UIFont::fontWithName("Helvetica-Bold", fontSize);
        CGSize textSize = sizeWithFont(image.text, font);
        // Shrinks one point at a time until the text fits with 4 points to spare on each side, and
        // stops once the size reaches 6 or less. Text that still does not fit is centred anyway
        // and overflows both edges equally.
        while (textSize.width > size.width - 8 && fontSize > 6) {
            fontSize -= 1;
            font = font->fontWithSize(fontSize);
            textSize = sizeWithFont(image.text, font);
        }
        CGPoint origin = CGPointMake((size.width - textSize.width) / 2, (size.height - textSize.height) / 2);
        CGContextSetRGBFillColor(c, 0, 0, 0, 0.35);
        // A 35% black copy offset by one point on y is drawn first, then the white text over it,
        // which gives a soft shadow.
        drawAtPoint(image.text, CGPointMake(origin.x, origin.y + 1), font);
        CGContextSetRGBFillColor(c, 1, 1, 1, 1);
        drawAtPoint(image.text, origin, font);
        UIGraphicsPopContext();
    }
    return png(c);
}
} // namespace

// A function-local static is initialised once, even when the first calls are concurrent, and the
// returned reference stays valid for the life of the program.
const std::vector<std::string>& AdImages::browserIconNames() {
    static const std::vector<std::string> names{"back", "back_disable", "forward", "forward_disable"};
    return names;
}

const std::vector<std::string>& AdImages::actionIconNames() {
    static const std::vector<std::string> names{"url",    "canvas", "call", "contact", "app",
                                                "itunes", "mailto", "sms",  "search"};
    return names;
}

// Browser arrows go under fixed paths, action icons under the names in actionIconNames(), and
// inventory images under their plain names, which cannot contain a slash. fromJSON rejects
// duplicate image names, so no entry overwrites another.
std::map<std::string, std::string> AdImages::draw(const AdInventory& inventory) {
    std::map<std::string, std::string> images;
    images["/static/iphone/browser/back.png"] = browserIcon(true, true);
    images["/static/iphone/browser/back_disable.png"] = browserIcon(true, false);
    images["/static/iphone/browser/forward.png"] = browserIcon(false, true);
    images["/static/iphone/browser/forward_disable.png"] = browserIcon(false, false);
    // Built once per draw call and then looked up by name for each action icon.
    auto drawings = actionDrawings();
    for (const std::string& name : actionIconNames())
        images["/static/iphone/img/" + name + ".png"] = actionIcon(drawings.at(name));
    for (const AdInventory::Image& image : inventory.images())
        images["/static/iphone/ads/" + image.name + ".png"] = inventoryImage(image);
    return images;
}
