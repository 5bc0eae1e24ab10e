#pragma once

#include "platform/foundation/NSObject.h"
#include "platform/uikit/UITouchSet.h"

#include <memory>
#include <string>

class UIEvent;

// An object that takes part in event handling. Touches that a responder does not handle go on
// to its next responder: a view's controller, else its superview; a controller's view's
// superview; a window's application.
class UIResponder : public NSObject {
public:
    std::string className() const override { return "UIResponder"; }

    virtual std::shared_ptr<UIResponder> nextResponder() const { return nullptr; }

    // By default each passes the touches on to the next responder.
    virtual void touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event);
    virtual void touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event);
    virtual void touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event);
    virtual void touchesCancelled(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event);

    // Keys typed while this responder is first (the desktop host's keyboard). By default passed
    // on to the next responder.
    virtual void insertText(const std::string& text);
    virtual void deleteBackward();

    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool canResignFirstResponder() const { return true; }
    // Makes this the first responder of its window (a responder that is not a view has none and
    // cannot). False when refused.
    virtual bool becomeFirstResponder();
    virtual bool resignFirstResponder();
    bool isFirstResponder() const;
};
