#pragma once

#include "platform/host/Compositor.h"
#include "platform/host/LayerTreeSnapshot.h"

#include <optional>

typedef struct _cairo_surface cairo_surface_t;

// The compositor over Cairo: one image surface for the screen, redrawn whole for each frame
// (LayerRenderer says how layers are drawn), layers' drawing kept in the process's
// LayerBackingStore at this compositor's scale.
//
// Whether a frame is needed is decided by comparing snapshots: the layer trees with their
// presentation values at the frame's time against those of the last frame, plus the backing
// store's count of drawing changes. An animation that is paused, not yet begun or holding its
// end value therefore draws nothing, as does a tree that was changed and changed back.
class CairoCompositor final : public Compositor {
public:
    // A scale that is not positive and finite means 1; scales above kMaxScale are lowered to it.
    explicit CairoCompositor(CGFloat scale);
    ~CairoCompositor() override;
    CairoCompositor(const CairoCompositor&) = delete;
    CairoCompositor& operator=(const CairoCompositor&) = delete;

    static constexpr CGFloat kMaxScale = 8;

    CGFloat scale() const override { return scale_; }
    // The same bounds as the constructor's.
    void setScale(CGFloat scale) override;
    bool renderIfChanged(const std::vector<std::shared_ptr<CALayer>>& roots, double hostTime) override;
    void render(const std::vector<std::shared_ptr<CALayer>>& roots, double hostTime) override;
    FrameBuffer frame() const override;
    CGImageRef snapshot() const override;
    std::uint64_t framesDrawn() const override { return framesDrawn_; }

    cairo_surface_t* surface() const { return surface_; }

private:
    bool update(const std::vector<std::shared_ptr<CALayer>>& roots, double hostTime, bool force);

    CGFloat scale_;
    cairo_surface_t* surface_;
    std::optional<LayerTreeSnapshot> lastSnapshot_;
    std::uint64_t lastGeneration_ = 0;
    std::uint64_t framesDrawn_ = 0;
};
