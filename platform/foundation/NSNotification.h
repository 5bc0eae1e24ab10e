#pragma once

#include "NSObject.h"
#include "Value.h"

#include <memory>
#include <string>
#include <utility>

// A posted notification: its name, the object that posted it (if any) and its user info.
class NSNotification {
public:
    explicit NSNotification(std::string name, std::shared_ptr<NSObject> object = nullptr,
                            Value userInfo = Value())
        : name_(std::move(name)), object_(std::move(object)), userInfo_(std::move(userInfo)) {}

    const std::string& name() const { return name_; }
    const std::shared_ptr<NSObject>& object() const { return object_; }
    const Value& userInfo() const { return userInfo_; }

private:
    std::string name_;
    std::shared_ptr<NSObject> object_;
    Value userInfo_;
};
