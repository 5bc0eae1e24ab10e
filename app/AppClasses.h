#pragma once

// Makes the app's classes known to the class registry, so that its interface files can name them:
// ClatterboxAppDelegate, ClatterboxViewController and AdViewController.
void registerAppClasses();
