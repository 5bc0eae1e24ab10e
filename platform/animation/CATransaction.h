#pragma once

#include "platform/animation/CAMediaTimingFunction.h"

#include <memory>

class CALayer;

// Groups layer changes. Between begin() and the matching commit(), animations added with a begin
// time of 0 get the time of the outermost commit as their begin time, so that they all start
// together. Transactions nest; a setting made in one holds for the transactions inside it.
//
// Settings made outside any begin() belong to the run loop pass in progress: they are forgotten
// when the main run loop finishes its pass, and so is any transaction left open (it is committed
// then).
class CATransaction {
public:
    static void begin();
    // Commits the innermost transaction; a commit without a begin does nothing.
    static void commit();

    // Whether changes of layer properties skip their actions (implicit animations). Default false.
    static bool disableActions();
    static void setDisableActions(bool disable);
    // Duration given to implicit animations that set none. Default 0.25 seconds; a value that is
    // negative or not finite restores the default.
    static double animationDuration();
    static void setAnimationDuration(double duration);
    // Timing function given to implicit animations that set none. Default null (linear).
    static std::shared_ptr<CAMediaTimingFunction> animationTimingFunction();
    static void setAnimationTimingFunction(std::shared_ptr<CAMediaTimingFunction> function);

private:
    friend class CALayer;
    static bool isOpen();
    static void beginAnimationsAtCommit(const std::shared_ptr<CALayer>& layer);
};
