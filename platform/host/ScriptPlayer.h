#pragma once

#include "platform/foundation/RunLoop.h"
#include "platform/host/InputScript.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <queue>
#include <string>
#include <vector>

class HostScene;

// Plays an input script into a scene on the run loop, at the script's times counted from a start
// time of the shared clock (real or virtual alike). A tap is a touch that begins at its time and
// ends kTapDuration later; a drag begins at its first point, moves along the line in steps of a
// 60th of a second and ends at its last point; typed text goes to the scene in one piece.
// Screenshots and quit go to the host's handlers. Things due at the same moment happen in the
// order of the script's lines, a touch's end before a later line's start.
class ScriptPlayer {
public:
    struct Handlers {
        std::function<void(const std::string& fileName)> screenshot;
        std::function<void()> quit;
    };

    ScriptPlayer(InputScript script, std::shared_ptr<HostScene> scene, Handlers handlers,
                 RunLoop& loop = RunLoop::main());
    ~ScriptPlayer();
    ScriptPlayer(const ScriptPlayer&) = delete;
    ScriptPlayer& operator=(const ScriptPlayer&) = delete;

    void start(double startTime);
    void stop();
    // Everything delivered (or stopped).
    bool isFinished() const { return pending_.empty(); }
    const InputScript& script() const { return script_; }

private:
    struct Delivery {
        double at;        // seconds from the start
        std::size_t step; // index of the script step
        std::size_t part; // 0 for the step itself, then its follow-ups (touch moves, end)
        bool operator>(const Delivery& other) const {
            if (at != other.at)
                return at > other.at;
            if (step != other.step)
                return step > other.step;
            return part > other.part;
        }
    };

    void arm();
    void fire();
    void deliver(const Delivery& delivery);

    InputScript script_;
    std::shared_ptr<HostScene> scene_;
    Handlers handlers_;
    RunLoop& loop_;
    double startTime_ = 0;
    std::priority_queue<Delivery, std::vector<Delivery>, std::greater<>> pending_;
    RunLoop::TimerHandle timer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
