#include "UINib.h"

#include "UIApplication.h"
#include "UIApplicationDelegate.h"
#include "UIButton.h"
#include "UIControl.h"
#include "UINibConnectable.h"
#include "UINibProperties.h"
#include "UIView.h"
#include "UIViewController.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Debug.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSFileManager.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSPropertyListSerialization.h"

#include <iostream>
#include <map>
#include <string_view>

namespace {

struct ControlEventName {
    std::string_view name;
    unsigned events;
};

const ControlEventName controlEventNames[] = {
    {"touchDown", UIControlEventTouchDown},
    {"touchDownRepeat", UIControlEventTouchDownRepeat},
    {"touchDragInside", UIControlEventTouchDragInside},
    {"touchDragOutside", UIControlEventTouchDragOutside},
    {"touchDragEnter", UIControlEventTouchDragEnter},
    {"touchDragExit", UIControlEventTouchDragExit},
    {"touchUpInside", UIControlEventTouchUpInside},
    {"touchUpOutside", UIControlEventTouchUpOutside},
    {"touchCancel", UIControlEventTouchCancel},
    {"valueChanged", UIControlEventValueChanged},
};

std::string describe(const NSObject& object, const std::string& id) {
    return id.empty() ? object.className() : "'" + id + "' (" + object.className() + ")";
}

// One instantiation of a file: the objects made so far and the first error met.
class Instantiation {
public:
    Instantiation(const std::string& fileName, std::shared_ptr<NSObject> owner)
        : fileName_(fileName), owner_(std::move(owner)) {}

    bool run(const Value& description);
    std::vector<std::shared_ptr<NSObject>> takeTopLevelObjects() { return std::move(topLevel_); }
    NSError error() const { return NSError::withMessage(UINibErrorDomain, UINibInvalidError, message_); }

private:
    bool fail(const std::string& message) {
        message_ = "interface file " + fileName_ + ": " + message;
        return false;
    }
    std::shared_ptr<NSObject> create(const Value& description, const std::string& where);
    bool createSubviews(UIView& view, const Value& subviews, const std::string& where);
    // The object a connection names, with how to call it in messages.
    std::shared_ptr<NSObject> resolve(const Value& reference, const std::string& where, const char* role,
                                      std::string& label);
    bool connectOutlet(const Dictionary& outlet, const std::string& where);
    bool connectAction(const Dictionary& action, const std::string& where);
    bool checkKeys(const Dictionary& entry, std::initializer_list<std::string_view> required,
                   std::initializer_list<std::string_view> optional, const std::string& where);

    const std::string& fileName_;
    std::shared_ptr<NSObject> owner_;
    std::map<std::string, std::shared_ptr<NSObject>, std::less<>> objectsByID_;
    std::vector<std::shared_ptr<NSObject>> created_;
    std::vector<std::shared_ptr<NSObject>> topLevel_;
    std::string message_;
};

bool Instantiation::checkKeys(const Dictionary& entry, std::initializer_list<std::string_view> required,
                              std::initializer_list<std::string_view> optional, const std::string& where) {
    for (std::string_view key : required)
        if (!entry.get(key).asString())
            return fail(where + ": needs the string '" + std::string(key) + "'");
    for (const auto& [key, value] : entry) {
        bool known = false;
        for (std::string_view name : required)
            known = known || key == name;
        for (std::string_view name : optional)
            known = known || key == name;
        if (!known)
            return fail(where + ": unknown key '" + key + "'");
    }
    return true;
}

std::shared_ptr<NSObject> Instantiation::create(const Value& description, const std::string& where) {
    const Dictionary* entry = description.asDictionary();
    if (!entry) {
        fail(where + ": an object description must be a dictionary");
        return nullptr;
    }
    const std::string* className = entry->get("class").asString();
    if (!className) {
        fail(where + ": needs the string 'class'");
        return nullptr;
    }
    std::string id;
    if (const Value* idValue = entry->find("id")) {
        const std::string* text = idValue->asString();
        if (!text || text->empty()) {
            fail(where + ": 'id' must be a string that is not empty");
            return nullptr;
        }
        id = *text;
        if (id == UINib::kOwnerID || objectsByID_.count(id)) {
            fail(where + ": the id '" + id + "' is already taken");
            return nullptr;
        }
    }
    std::string label = id.empty() ? where : "object '" + id + "'";

    std::shared_ptr<NSObject> object;
    const Value& buttonType = entry->get("buttonType");
    if (*className == "UIButton" && buttonType) {
        auto type = UINibProperties::buttonType(buttonType);
        if (!type) {
            fail(label + " (UIButton): property 'buttonType' needs \"custom\" or \"roundedRect\"");
            return nullptr;
        }
        object = UIButton::buttonWithType(static_cast<UIButtonType>(*type));
    } else {
        object = ClassRegistry::shared().createInstance(*className);
    }
    if (!object) {
        fail(label + ": no class named '" + *className + "'");
        return nullptr;
    }
    created_.push_back(object);
    if (!id.empty())
        objectsByID_.emplace(id, object);

    for (const auto& [key, value] : *entry) {
        if (key == "class" || key == "id" || key == "subviews")
            continue;
        if (auto error = UINibProperties::apply(*object, key, value)) {
            fail(label + " (" + object->className() + "): " + *error);
            return nullptr;
        }
    }
    if (const Value* subviews = entry->find("subviews")) {
        auto* view = dynamic_cast<UIView*>(object.get());
        if (!view) {
            fail(label + " (" + object->className() + "): only views have subviews");
            return nullptr;
        }
        if (!createSubviews(*view, *subviews, label))
            return nullptr;
    }
    return object;
}

bool Instantiation::createSubviews(UIView& view, const Value& subviews, const std::string& where) {
    const Array* items = subviews.asArray();
    if (!items)
        return fail(where + ": 'subviews' must be an array");
    for (std::size_t i = 0; i < items->size(); ++i) {
        std::string childWhere = where + ".subviews[" + std::to_string(i) + "]";
        auto child = create((*items)[i], childWhere);
        if (!child)
            return false;
        auto childView = std::dynamic_pointer_cast<UIView>(child);
        if (!childView)
            return fail(childWhere + ": a " + child->className() + " is not a view");
        view.addSubview(childView);
    }
    return true;
}

std::shared_ptr<NSObject> Instantiation::resolve(const Value& reference, const std::string& where,
                                                 const char* role, std::string& label) {
    const std::string& id = reference.stringValue();
    if (id == UINib::kOwnerID) {
        if (!owner_) {
            fail(where + ": the file names its File's Owner, but it was loaded without one");
            return nullptr;
        }
        label = std::string("File's Owner (") + owner_->className() + ")";
        return owner_;
    }
    auto found = objectsByID_.find(id);
    if (found == objectsByID_.end()) {
        fail(where + ": no object with the id '" + id + "' (the " + role + ")");
        return nullptr;
    }
    label = describe(*found->second, id);
    return found->second;
}

// The outlets the platform's own classes have.
bool setBuiltInOutlet(NSObject& source, const std::string& name,
                      const std::shared_ptr<NSObject>& destination) {
    if (auto* application = dynamic_cast<UIApplication*>(&source); application && name == "delegate") {
        auto delegate = std::dynamic_pointer_cast<UIApplicationDelegate>(destination);
        if (!delegate)
            return false;
        application->setDelegate(delegate);
        return true;
    }
    if (auto* controller = dynamic_cast<UIViewController*>(&source); controller && name == "view") {
        auto view = std::dynamic_pointer_cast<UIView>(destination);
        if (!view)
            return false;
        controller->setView(std::move(view));
        return true;
    }
    return false;
}

bool Instantiation::connectOutlet(const Dictionary& outlet, const std::string& where) {
    if (!checkKeys(outlet, {"source", "outlet", "destination"}, {}, where))
        return false;
    std::string sourceLabel, destinationLabel;
    auto source = resolve(outlet["source"], where, "source", sourceLabel);
    if (!source)
        return false;
    auto destination = resolve(outlet["destination"], where, "destination", destinationLabel);
    if (!destination)
        return false;
    const std::string& name = outlet["outlet"].stringValue();
    auto* connectable = dynamic_cast<UINibConnectable*>(source.get());
    if (connectable && connectable->setOutlet(name, destination))
        return true;
    if (setBuiltInOutlet(*source, name, destination))
        return true;
    return fail(where + ": " + sourceLabel + " has no outlet '" + name + "' that takes " + destinationLabel);
}

bool Instantiation::connectAction(const Dictionary& action, const std::string& where) {
    if (!checkKeys(action, {"source", "action", "destination"}, {"event"}, where))
        return false;
    std::string sourceLabel, destinationLabel;
    auto source = resolve(action["source"], where, "source", sourceLabel);
    if (!source)
        return false;
    auto destination = resolve(action["destination"], where, "destination", destinationLabel);
    if (!destination)
        return false;
    auto control = std::dynamic_pointer_cast<UIControl>(source);
    if (!control)
        return fail(where + ": " + sourceLabel + " is not a control and sends no actions");
    unsigned events = UIControlEventTouchUpInside;
    if (const Value* event = action.find("event")) {
        const std::string* eventName = event->asString();
        events = 0;
        for (const auto& known : controlEventNames)
            if (eventName && *eventName == known.name)
                events = known.events;
        if (!events)
            return fail(where +
                        ": 'event' must name a control event (touchUpInside, touchDown, valueChanged...)");
    }
    const std::string& name = action["action"].stringValue();
    auto* target = dynamic_cast<UINibConnectable*>(destination.get());
    if (!target || !target->hasAction(name))
        return fail(where + ": " + destinationLabel + " has no action '" + name + "'");
    // The control does not keep its target alive, nor does this.
    std::weak_ptr<NSObject> weakTarget = destination;
    control->addTarget(
        destination,
        [weakTarget, name](UIControl&, const std::shared_ptr<UIEvent>&) {
            if (auto target = weakTarget.lock())
                if (auto* connectable = dynamic_cast<UINibConnectable*>(target.get()))
                    connectable->performAction(name);
        },
        events);
    return true;
}

bool Instantiation::run(const Value& description) {
    const Dictionary* file = description.asDictionary();
    if (!file)
        return fail("the top level must be a dictionary");
    for (const auto& entry : *file)
        if (entry.first != "objects" && entry.first != "outlets" && entry.first != "actions")
            return fail("unknown key '" + entry.first + "' at the top level");
    const Value& objects = file->get("objects");
    const Value& outlets = file->get("outlets");
    const Value& actions = file->get("actions");
    const std::pair<const Value*, const char*> lists[] = {
        {&objects, "objects"}, {&outlets, "outlets"}, {&actions, "actions"}};
    for (const auto& [value, name] : lists)
        if (*value && !value->isArray())
            return fail(std::string("'") + name + "' must be an array");

    if (const Array* items = objects.asArray())
        for (std::size_t i = 0; i < items->size(); ++i) {
            auto object = create((*items)[i], "objects[" + std::to_string(i) + "]");
            if (!object)
                return false;
            topLevel_.push_back(std::move(object));
        }

    // Everything else first, so that a bad file leaves the owner as it was as far as it can.
    std::vector<std::pair<const Dictionary*, std::string>> ownerOutlets;
    if (const Array* items = outlets.asArray())
        for (std::size_t i = 0; i < items->size(); ++i) {
            std::string where = "outlets[" + std::to_string(i) + "]";
            const Dictionary* outlet = (*items)[i].asDictionary();
            if (!outlet)
                return fail(where + ": an outlet must be a dictionary");
            if ((*outlet)["source"].stringValue() == UINib::kOwnerID) {
                ownerOutlets.emplace_back(outlet, where);
                continue;
            }
            if (!connectOutlet(*outlet, where))
                return false;
        }
    if (const Array* items = actions.asArray())
        for (std::size_t i = 0; i < items->size(); ++i) {
            std::string where = "actions[" + std::to_string(i) + "]";
            const Dictionary* action = (*items)[i].asDictionary();
            if (!action)
                return fail(where + ": an action must be a dictionary");
            if (!connectAction(*action, where))
                return false;
        }
    for (const auto& [outlet, where] : ownerOutlets)
        if (!connectOutlet(*outlet, where))
            return false;

    // Woken in creation order once everything is connected; an object may start work of its own
    // here (the ad host asks for its first ad), so the list is held until all are awake.
    auto awaking = created_;
    for (const auto& object : awaking)
        object->awakeFromNib();
    return true;
}

void report(const NSError& error) {
    std::string message = error.localizedDescription().value_or("interface file not loaded");
    Debug::log(message);
    std::cerr << "clatterbox: " << NSLogEscape(message) << std::endl;
}

} // namespace

std::shared_ptr<UINib> UINib::nibWithNibName(std::string_view name, std::shared_ptr<NSBundle> bundle,
                                             std::optional<NSError>* error) {
    if (!bundle)
        bundle = NSBundle::mainBundle();
    std::string fileName = std::string(name) + "." + kFileType;
    auto path = bundle->pathForResource(name, kFileType);
    if (!path) {
        if (error)
            *error = NSError::withMessage(UINibErrorDomain, UINibNotFoundError,
                                          "interface file " + fileName + ": not found in " +
                                              bundle->resourcePath());
        return nullptr;
    }
    std::optional<NSError> readError;
    auto contents = NSFileManager::defaultManager().contentsAtPath(
        *path, NSPropertyListSerialization::maximumInputSize, &readError);
    if (!contents) {
        if (error)
            *error = NSError::withMessage(
                UINibErrorDomain, UINibUnreadableError,
                "interface file " + fileName + ": " +
                    (readError ? readError->localizedDescription().value_or("cannot be read")
                               : "cannot be read"));
        return nullptr;
    }
    return nibWithData(std::string_view(reinterpret_cast<const char*>(contents->data()), contents->size()),
                       fileName, error);
}

std::shared_ptr<UINib> UINib::nibWithData(std::string_view data, std::string name,
                                          std::optional<NSError>* error) {
    std::optional<NSError> parseError;
    Value description = NSPropertyListSerialization::propertyListFromData(data, nullptr, &parseError);
    if (!description) {
        if (error)
            *error = NSError::withMessage(UINibErrorDomain, UINibUnreadableError,
                                          "interface file " + name + ": not a property list" +
                                              (parseError && parseError->localizedDescription()
                                                   ? ": " + *parseError->localizedDescription()
                                                   : std::string()));
        return nullptr;
    }
    return std::make_shared<UINib>(std::move(description), std::move(name));
}

UINib::UINib(Value description, std::string name)
    : description_(std::move(description)), name_(std::move(name)) {}

std::optional<std::vector<std::shared_ptr<NSObject>>>
UINib::instantiateWithOwner(const std::shared_ptr<NSObject>& owner, std::optional<NSError>* error) const {
    Instantiation instantiation(name_, owner);
    if (!instantiation.run(description_)) {
        if (error)
            *error = instantiation.error();
        return std::nullopt;
    }
    return instantiation.takeTopLevelObjects();
}

void UINib::installViewControllerNibLoader() {
    UIViewController::setNibLoader([](UIViewController& controller, const std::string& nibName) {
        std::optional<NSError> error;
        auto owner = controller.weak_from_this().lock();
        auto nib = UINib::nibWithNibName(nibName, nullptr, &error);
        if (nib && nib->instantiateWithOwner(owner, &error))
            return true;
        if (error)
            report(*error);
        return false;
    });
}
