#pragma once

#include "platform/animation/LayerProperties.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/CGImage.h"

#include <cstdint>
#include <memory>
#include <unordered_map>

class CALayer;

// The backing images of layers: what each layer's drawing (drawInContext, through its delegate's
// drawLayerInContext or a view's drawRect) produced the last time it was displayed, kept until it
// is marked again. One store for the process, since a layer draws once for every display; the
// compositor sets the scale it draws at.
//
// A backing image replaces the contents the layer had when it was drawn, as on the phone, and
// contents set afterwards replace the backing image in turn. A layer whose drawing left every
// pixel transparent (no drawing code at all, typically) gets no backing image, so its contents
// still show.
//
// Layer trees can come from outside input (an ad's markup makes hundreds of views of any size),
// so the store bounds what their drawing may take: the images it keeps, together with the blank
// ones drawn since the last prune() (which the compositor calls for every frame), hold at most
// kMaxPixelsInUse pixels. A layer drawn beyond that gets an image at a lower scale, fitted to what
// is left (coarser, but in place), or none when nothing is left. Ordinary screens stay well within
// it: a whole screen at the largest scale takes a seventh.
class LayerBackingStore {
public:
    // Four of the largest bitmaps.
    static constexpr double kMaxPixelsInUse = 4.0 * CGContext::kMaxBitmapPixels;

    static LayerBackingStore& shared();

    // Makes layers draw through this store when they display (CALayer's display handler).
    void install();

    // Pixels per point of the images drawn from now on. A change marks every layer that has an
    // image for display, so it is drawn again at the new scale. Not positive or not finite: 1.
    CGFloat scale() const { return scale_; }
    void setScale(CGFloat scale);

    // Draws the layer into a new backing image (the display handler's work).
    void draw(CALayer& layer);

    // What the layer shows as its content when its properties are `shown`: its backing image
    // while that is newer than the contents, else the contents' image (a CGImage or a UIImage);
    // none for neither.
    CGImageRef contentImage(const CALayer& layer, const LayerProperties& shown) const;
    static CGImageRef imageOfContents(const std::shared_ptr<NSObject>& contents);

    // Counts every change of a backing image, so the compositor sees drawing that happened
    // outside its own frames.
    std::uint64_t generation() const { return generation_; }

    // Forgets the images of layers that are gone, or whose contents were set after they drew, and
    // stops counting the blank drawings made so far.
    void prune();
    std::size_t imageCount() const;
    // Pixels counted against the bound: those of the kept images and of the blank drawings since
    // the last prune().
    double pixelsInUse() const { return storedPixels_ + blankPixels_; }

private:
    struct Entry {
        std::weak_ptr<NSObject> owner;
        CGImageRef image;
        std::shared_ptr<NSObject> contentsAtDisplay;
    };

    bool forget(const CALayer& layer);

    // Pixels of the images in entries_, and of the blank drawings since the last prune().
    double storedPixels_ = 0;
    double blankPixels_ = 0;

    std::unordered_map<const CALayer*, Entry> entries_;
    CGFloat scale_ = 1;
    std::uint64_t generation_ = 0;
};
