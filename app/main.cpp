#include "app/AppClasses.h"
#include "platform/host/UIApplicationMain.h"

int main(int argc, char* argv[]) {
    registerAppClasses();
    // The autorelease pool that would wrap this call has no counterpart here: objects are
    // reference-counted and freed as they are let go, and the run loop keeps what must outlive
    // the current event.
    int status = UIApplicationMain(argc, argv, nullptr, nullptr);
    return status;
}
