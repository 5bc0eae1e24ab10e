#pragma once

#include "NSObject.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// The classes that can be looked up and made by name: interface files name the classes of the
// objects they create, and the ad request asks whether certain classes exist at all.
//
// Registering a class is explicit. Each folder that has classes to offer by name provides a
// function (registerUIKitClasses(), registerAppClasses(), ...) that calls registerClass for each,
// and the app's start-up calls those functions. Self-registering static objects are not used for
// this: the folders are static libraries, and the linker drops an object file that nothing
// refers to, registrar and all, so such a class would silently be missing. ClassRegistrar below
// exists for code linked in as a whole (tests, the app's own sources).
class ClassRegistry {
public:
    using Factory = std::function<std::shared_ptr<NSObject>()>;

    static ClassRegistry& shared();

    // Makes the class known under the name. False, with the first registration kept, when the
    // name is empty or already taken.
    bool registerClass(const std::string& name, Factory factory);
    template <typename T> bool registerClass(const std::string& name) {
        return registerClass(name, [] { return std::static_pointer_cast<NSObject>(std::make_shared<T>()); });
    }
    // For tests that register a class of their own.
    void unregisterClass(std::string_view name);

    // The class's factory, or an empty one when no class has that name.
    Factory classNamed(std::string_view name) const;
    bool hasClass(std::string_view name) const;
    // A new instance of the named class, or null when there is no such class.
    std::shared_ptr<NSObject> createInstance(std::string_view name) const;
    std::vector<std::string> classNames() const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, Factory, std::less<>> classes_;
};

// NSClassFromString: the factory of the class with that name; empty (false in a condition) when
// the process has no such class.
ClassRegistry::Factory NSClassFromString(std::string_view name);

// Registers a class when constructed; for a static object in a translation unit that is sure to
// be linked (see above).
struct ClassRegistrar {
    ClassRegistrar(const std::string& name, ClassRegistry::Factory factory) {
        ClassRegistry::shared().registerClass(name, std::move(factory));
    }
};

// A ClassRegistrar for a class under its own C++ name, at namespace scope in a .cpp:
//     CLATTERBOX_REGISTER_CLASS(SoundButton);
#define CLATTERBOX_REGISTER_CLASS(Type)                                                                      \
    static const ClassRegistrar clatterboxClassRegistrar##Type(                                              \
        #Type, [] { return std::static_pointer_cast<NSObject>(std::make_shared<Type>()); })
