#pragma once

#include "ads/core/RaVezView.h"

#include <memory>

class RaVezController;

// Every ad view handed out is one of these: it owns the controller behind it.
class RaVezViewInternal : public RaVezView {
public:
    using RaVezView::RaVezView;
    std::string className() const override { return "RaVezViewInternal"; }

    const std::shared_ptr<RaVezController>& controller() const { return controller_; }
    void setController(std::shared_ptr<RaVezController> controller) { controller_ = std::move(controller); }

    void requestFreshAd() override;

private:
    std::shared_ptr<RaVezController> controller_;
};
