#pragma once

#include <memory>
#include <string>

// Root of the platform's reference-counted objects that are not plain values (colours, images,
// views, controllers...). A Value can box one, and the class registry creates them by name.
class NSObject : public std::enable_shared_from_this<NSObject> {
public:
    virtual ~NSObject() = default;

    // The name the object's class is known by, as used in messages and interface files.
    virtual std::string className() const { return "NSObject"; }

    // Called after an interface file has created the object and connected its outlets.
    virtual void awakeFromNib() {}

    template <typename T> std::shared_ptr<T> sharedAs() {
        return std::dynamic_pointer_cast<T>(shared_from_this());
    }
};
