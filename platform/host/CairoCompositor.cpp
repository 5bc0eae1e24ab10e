#include "CairoCompositor.h"

#include "platform/host/LayerBackingStore.h"
#include "platform/host/LayerRenderer.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace {

CGFloat validScale(CGFloat scale) {
    if (!(scale > 0) || !std::isfinite(scale))
        return 1;
    return std::min(scale, CairoCompositor::kMaxScale);
}

void clearToBlack(cairo_surface_t* surface) {
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
}

cairo_surface_t* screenSurface(CGFloat scale) {
    int width = static_cast<int>(std::ceil(Compositor::kScreenSize.width * scale));
    int height = static_cast<int>(std::ceil(Compositor::kScreenSize.height * scale));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    clearToBlack(surface);
    return surface;
}

} // namespace

CairoCompositor::CairoCompositor(CGFloat scale) : scale_(validScale(scale)), surface_(screenSurface(scale_)) {
    LayerBackingStore::shared().install();
    LayerRenderer::installRenderHandler();
}

void CairoCompositor::setScale(CGFloat scale) {
    scale = validScale(scale);
    if (scale == scale_)
        return;
    scale_ = scale;
    cairo_surface_destroy(surface_);
    surface_ = screenSurface(scale_);
    // Nothing in the layers changed, but the new surface holds no frame of them yet.
    lastSnapshot_.reset();
}

CairoCompositor::~CairoCompositor() {
    cairo_surface_destroy(surface_);
}

bool CairoCompositor::renderIfChanged(const std::vector<std::shared_ptr<CALayer>>& roots, double hostTime) {
    return update(roots, hostTime, false);
}

void CairoCompositor::render(const std::vector<std::shared_ptr<CALayer>>& roots, double hostTime) {
    update(roots, hostTime, true);
}

bool CairoCompositor::update(const std::vector<std::shared_ptr<CALayer>>& roots, double hostTime,
                             bool force) {
    LayerBackingStore& store = LayerBackingStore::shared();
    store.setScale(scale_);
    store.prune();
    LayerTreeSnapshot snapshot = LayerTreeSnapshot::capturePresentation(roots, hostTime);
    // Displaying runs the layers' drawing code, which may change the trees (a delegate that sets
    // contents instead of drawing): the frame shows them as they are afterwards.
    if (snapshot.displayMarkedLayers())
        snapshot = LayerTreeSnapshot::capturePresentation(roots, hostTime);
    bool unchanged = lastSnapshot_ && *lastSnapshot_ == snapshot && store.generation() == lastGeneration_;
    if (unchanged && !force)
        return false;

    cairo_t* cr = cairo_create(surface_);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_scale(cr, scale_, scale_);
    LayerRenderer::drawTrees(cr, snapshot);
    cairo_destroy(cr);
    cairo_surface_flush(surface_);

    snapshot.releaseLayers();
    lastSnapshot_ = std::move(snapshot);
    lastGeneration_ = store.generation();
    // Layers that left the screen with this frame may be gone now.
    store.prune();
    ++framesDrawn_;
    return true;
}

FrameBuffer CairoCompositor::frame() const {
    return {cairo_image_surface_get_data(surface_), cairo_image_surface_get_width(surface_),
            cairo_image_surface_get_height(surface_), cairo_image_surface_get_stride(surface_)};
}

CGImageRef CairoCompositor::snapshot() const {
    int width = cairo_image_surface_get_width(surface_), height = cairo_image_surface_get_height(surface_);
    cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(copy);
    cairo_set_source_surface(cr, surface_, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(copy);
    return CGImage::createWithSurface(copy);
}
