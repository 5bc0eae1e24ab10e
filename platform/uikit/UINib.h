#pragma once

#include "platform/foundation/NSError.h"
#include "platform/foundation/NSObject.h"
#include "platform/foundation/Value.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class NSBundle;

inline constexpr const char* UINibErrorDomain = "UINibErrorDomain";
inline constexpr long UINibNotFoundError = -1;
inline constexpr long UINibUnreadableError = -2;
inline constexpr long UINibInvalidError = -3;

// An interface file: a property list (XML or the old ASCII form) that describes objects by class
// name, their properties, the view tree, and the outlets and actions that connect them. Loading
// one creates the objects through the class registry, connects them, then wakes each of them
// (awakeFromNib).
//
// The file is a dictionary:
//
//   objects   array of object descriptions: the top-level objects, in creation order
//   outlets   array of { source, outlet, destination }: sets the source's named outlet to the
//             destination
//   actions   array of { source, event, destination, action }: the source control sends the
//             destination's named action for the control event ("touchUpInside" when left out)
//
// An object description is a dictionary with "class" (a registered class name), an optional
// "id" (how outlets and actions name it; "File's Owner" names the owner given to the loader),
// optional "subviews" (array of object descriptions, for views) and properties: every other key
// is the name of a property the object's class has (see UINibProperties.h). Anything the loader
// does not understand (an unknown class, key, outlet or action, a value of the wrong kind, an id
// used twice or never given) makes the whole file bad: loading fails with an error that names the
// file and the object, and nothing is woken. Outlets of the owner are connected last, so a file
// that fails anywhere else leaves the owner as it was.
class UINib : public NSObject {
public:
    static constexpr const char* kOwnerID = "File's Owner";
    static constexpr const char* kFileType = "plist";

    // nibWithNibName:bundle: — the file "<name>.plist" in the bundle (the main bundle when none
    // is given). None, with the error, when there is no such file or it is not a property list.
    static std::shared_ptr<UINib> nibWithNibName(std::string_view name, std::shared_ptr<NSBundle> bundle,
                                                 std::optional<NSError>* error = nullptr);
    // An interface file from its contents; `name` is used in messages only.
    static std::shared_ptr<UINib> nibWithData(std::string_view data, std::string name,
                                              std::optional<NSError>* error = nullptr);

    UINib(Value description, std::string name);
    std::string className() const override { return "UINib"; }
    const std::string& name() const { return name_; }

    // instantiateWithOwner:options: — creates and connects the file's objects with `owner` as
    // the File's Owner (it may be null when the file never names it) and wakes them. Returns
    // the top-level objects in the file's order: nothing else keeps them alive unless an outlet
    // or the objects themselves do. None, with the error, when the file is bad.
    std::optional<std::vector<std::shared_ptr<NSObject>>>
    instantiateWithOwner(const std::shared_ptr<NSObject>& owner,
                         std::optional<NSError>* error = nullptr) const;

    // Makes view controllers with a nib name load their view from the interface file of that name
    // in the main bundle (UIViewController::setNibLoader). A file that cannot be loaded is
    // reported on standard error and the controller gets a plain view.
    static void installViewControllerNibLoader();

private:
    Value description_;
    std::string name_;
};
