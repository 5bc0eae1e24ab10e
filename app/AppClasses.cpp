#include "AppClasses.h"

#include "app/AdViewController.h"
#include "app/ClatterboxAppDelegate.h"
#include "app/ClatterboxViewController.h"
#include "platform/foundation/ClassRegistry.h"

void registerAppClasses() {
    ClassRegistry& registry = ClassRegistry::shared();
    registry.registerClass<ClatterboxAppDelegate>("ClatterboxAppDelegate");
    registry.registerClass<ClatterboxViewController>("ClatterboxViewController");
    registry.registerClass<AdViewController>("AdViewController");
}
