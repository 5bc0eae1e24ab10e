#pragma once

// The app's entry point, called from its main with the process's arguments: reads the host's
// options (see HostOptions.h; --help prints them) and the user defaults given as "-Key value",
// launches the application from the main bundle (the "resources" directory beside the
// executable: Info.plist and its main interface file), then runs it on the desktop or headless
// host until it quits.
//
// The principal class (only UIApplication) and the delegate's class are looked up by name in
// the class registry; null takes them from Info.plist and the main interface file.
//
// The process's exit status: the host's (0, or 1 when a file it was asked for could not be
// written), 1 when the application cannot be launched from its bundle, 2 for a bad command line.
int UIApplicationMain(int argc, char* argv[], const char* principalClassName, const char* delegateClassName);
