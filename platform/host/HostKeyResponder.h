#pragma once

#include <string>

// An object of the app that takes the key presses of the desktop's keyboard that no text field
// takes (the phone has no keyboard of its own for them, so this is the desktop host's addition).
// A view or a view controller implements it; the key goes to the key window's views, front-most
// first, each view before the controller whose view it is, until one takes it.
//
// Escape is the desktop's way out: an alert or action sheet that is up takes it first, as its
// Cancel button; otherwise it goes the way of every other key (a landing page leaves on it).
class HostKeyResponder {
public:
    static constexpr const char* escapeKey = "escape";

    virtual ~HostKeyResponder() = default;

    // A key by the name HostScene::keyDown gives it ("a", "7", "return"...). True when taken.
    virtual bool keyPressed(const std::string& key) = 0;

    // Offers the key to the key window's visible views and their controllers, front-most first
    // (Escape to an alert or action sheet first); the key handler the app's scene is given. True
    // when one took it.
    static bool deliverToKeyWindow(const std::string& key);
};
