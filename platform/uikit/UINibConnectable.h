#pragma once

#include <memory>
#include <string>

class NSObject;

// What an object of the app offers an interface file by name: outlets it can be connected to
// and actions a control can send it. Platform classes need not implement it: the loader knows
// their few outlets (an application's "delegate", a controller's "view") itself.
class UINibConnectable {
public:
    virtual ~UINibConnectable() = default;

    // Connects the named outlet to the object. False when there is no outlet of that name or the
    // object is not of the class the outlet holds; the loader then reports the interface file
    // as bad.
    virtual bool setOutlet(const std::string& /*name*/, const std::shared_ptr<NSObject>& /*object*/) {
        return false;
    }

    // Whether the object has an action of that name, asked while the file is connected so that a
    // misspelt action is an error at load time rather than a dead button.
    virtual bool hasAction(const std::string& /*name*/) const { return false; }
    // Runs the named action; false when there is none.
    virtual bool performAction(const std::string& /*name*/) { return false; }
};
