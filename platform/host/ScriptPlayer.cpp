#include "ScriptPlayer.h"

#include "platform/foundation/Clock.h"
#include "platform/host/HostScene.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kDragStepsPerSecond = 60;

std::size_t dragSteps(double duration) {
    return std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(duration * kDragStepsPerSecond)));
}

} // namespace

ScriptPlayer::ScriptPlayer(InputScript script, std::shared_ptr<HostScene> scene, Handlers handlers,
                           RunLoop& loop)
    : script_(std::move(script)), scene_(std::move(scene)), handlers_(std::move(handlers)), loop_(loop) {}

ScriptPlayer::~ScriptPlayer() {
    *alive_ = false;
    timer_.invalidate();
}

void ScriptPlayer::start(double startTime) {
    stop();
    startTime_ = startTime;
    for (std::size_t i = 0; i < script_.steps().size(); ++i)
        pending_.push({script_.steps()[i].at, i, 0});
    arm();
}

void ScriptPlayer::stop() {
    timer_.invalidate();
    pending_ = {};
}

void ScriptPlayer::arm() {
    timer_.invalidate();
    if (pending_.empty())
        return;
    timer_ = loop_.scheduleAt(startTime_ + pending_.top().at, 0, [this] { fire(); });
}

void ScriptPlayer::fire() {
    auto alive = alive_;
    // Compared as the timer was scheduled, so a delivery is never found a rounding error early.
    double now = Clock::shared().now();
    while (!pending_.empty() && startTime_ + pending_.top().at <= now) {
        Delivery next = pending_.top();
        pending_.pop();
        deliver(next);
        // The scene or a handler may have stopped or destroyed the player.
        if (!*alive)
            return;
    }
    arm();
}

void ScriptPlayer::deliver(const Delivery& delivery) {
    using Kind = InputScript::Step::Kind;
    const InputScript::Step& step = script_.steps()[delivery.step];
    switch (step.kind) {
    case Kind::Tap:
        if (delivery.part == 0) {
            pending_.push({step.at + step.duration, delivery.step, 1});
            scene_->touch(TouchPhase::Began, step.from);
        } else {
            scene_->touch(TouchPhase::Ended, step.from);
        }
        break;
    case Kind::Drag: {
        std::size_t steps = dragSteps(step.duration);
        if (delivery.part <= steps) {
            std::size_t next = delivery.part + 1;
            double at = next <= steps
                            ? step.at + step.duration * static_cast<double>(next) / static_cast<double>(steps)
                            : step.at + step.duration;
            pending_.push({at, delivery.step, next});
        }
        if (delivery.part == 0) {
            scene_->touch(TouchPhase::Began, step.from);
        } else if (delivery.part <= steps) {
            double f = static_cast<double>(delivery.part) / static_cast<double>(steps);
            scene_->touch(TouchPhase::Moved, {step.from.x + (step.to.x - step.from.x) * f,
                                              step.from.y + (step.to.y - step.from.y) * f});
        } else {
            scene_->touch(TouchPhase::Ended, step.to);
        }
        break;
    }
    case Kind::Key:
        scene_->keyDown(step.text);
        break;
    case Kind::Type:
        scene_->insertText(step.text);
        break;
    case Kind::Screenshot:
        if (handlers_.screenshot)
            handlers_.screenshot(step.text);
        break;
    case Kind::Quit:
        if (handlers_.quit)
            handlers_.quit();
        break;
    }
}
