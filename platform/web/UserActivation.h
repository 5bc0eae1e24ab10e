#pragma once

#include <optional>

// Whether a page may do something on the user's behalf now, as browsers decide it: only shortly
// after the user touched or typed into the page (or asked for the load it shows), and once for
// each such moment. A page that hands other schemes, store links or bridge commands to the system
// from a timer, without the user, is refused; a tap on its link still works.
//
//     webView.userActivation().grant();      // the user touched the page
//     if (webView.userActivation().consume()) // the page asks to leave for the system
//         application->openURL(url);
//
// Time is the Clock's steady time. Main thread only.
class UserActivation {
public:
    // How long a user's touch or key counts, in seconds (browsers keep it about as long).
    static constexpr double lifetime = 5.0;

    // The user acted on the page just now.
    void grant();
    // True within `lifetime` of the latest grant, unless used up since.
    bool isActive() const;
    // Uses the activation up: true when it was active. The next use needs a new grant.
    bool consume();

private:
    std::optional<double> grantedAt_;
};
