#pragma once

// Errors of the location service.
inline constexpr const char* kCLErrorDomain = "kCLErrorDomain";

enum CLError : long {
    // No fix could be had for now; the service keeps trying.
    kCLErrorLocationUnknown = 0,
    // The user refused the application access to the location service.
    kCLErrorDenied = 1,
};
