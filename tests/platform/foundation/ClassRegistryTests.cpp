#include "platform/foundation/ClassRegistry.h"

#include <gtest/gtest.h>

namespace {

class RegistryTestWidget : public NSObject {
public:
    std::string className() const override { return "RegistryTestWidget"; }
};

class RegistryTestGadget : public NSObject {
public:
    std::string className() const override { return "RegistryTestGadget"; }
};

CLATTERBOX_REGISTER_CLASS(RegistryTestGadget);

} // namespace

TEST(ClassRegistry, LooksClassesUpByName) {
    ClassRegistry& registry = ClassRegistry::shared();
    EXPECT_FALSE(NSClassFromString("ARRollerView"));
    EXPECT_FALSE(NSClassFromString("RegistryTestWidget"));

    EXPECT_TRUE(registry.registerClass<RegistryTestWidget>("RegistryTestWidget"));
    ClassRegistry::Factory factory = NSClassFromString("RegistryTestWidget");
    ASSERT_TRUE(factory);
    std::shared_ptr<NSObject> first = factory();
    std::shared_ptr<NSObject> second = registry.createInstance("RegistryTestWidget");
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second); // a new instance each time
    EXPECT_EQ(first->className(), "RegistryTestWidget");
    EXPECT_TRUE(std::dynamic_pointer_cast<RegistryTestWidget>(second));

    // The first registration stays; a name is not taken over.
    EXPECT_FALSE(registry.registerClass<RegistryTestGadget>("RegistryTestWidget"));
    EXPECT_EQ(registry.createInstance("RegistryTestWidget")->className(), "RegistryTestWidget");
    EXPECT_FALSE(registry.registerClass("", [] { return std::make_shared<NSObject>(); }));
    EXPECT_FALSE(registry.registerClass("NoFactory", nullptr));
    EXPECT_EQ(registry.createInstance("registrytestwidget"), nullptr); // names are exact

    registry.unregisterClass("RegistryTestWidget");
    EXPECT_FALSE(registry.hasClass("RegistryTestWidget"));
    EXPECT_EQ(registry.createInstance("RegistryTestWidget"), nullptr);
}

TEST(ClassRegistry, StaticRegistrarInALinkedTranslationUnit) {
    ASSERT_TRUE(NSClassFromString("RegistryTestGadget"));
    EXPECT_EQ(ClassRegistry::shared().createInstance("RegistryTestGadget")->className(),
              "RegistryTestGadget");
}
