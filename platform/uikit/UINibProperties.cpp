/*
 * Turns one key and value from an interface file's object description into a call on the matching
 * setter of the object. Small readers check a value's kind and range and give none when it does
 * not fit. Per-class tables pair each property name with a function that runs a reader through
 * setWith and only then calls the setter. apply walks the tables from the most specific class
 * down, and uses a dynamic cast to skip tables whose class the object is not. It returns a message
 * when no table claims the key or the value is refused, and the object is changed only after its
 * value has been read.
 */
#include "UINibProperties.h"

#include "UIButton.h"
#include "UIControl.h"
#include "UILabel.h"
#include "UIView.h"
#include "UIViewController.h"
#include "platform/graphics/NSStringDrawing.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"

#include <climits>
#include <cmath>
#include <string_view>

namespace {

using Result = std::optional<std::string>;

// Booleans are refused even when the Value reports them as numbers, so true is never read as 1.
// Infinities and NaN are refused too, so a frame, alpha or size never becomes non-finite.
std::optional<double> readNumber(const Value& value) {
    if (!value.isNumber() || value.isBoolean() || !std::isfinite(value.doubleValue()))
        return std::nullopt;
    return value.doubleValue();
}

// Only whole numbers within int's range pass: 3.0 gives 3, while 3.5 and 3e10 give none. The cast
// below therefore never truncates or overflows.
std::optional<int> readInteger(const Value& value) {
    auto number = readNumber(value);
    if (!number || std::trunc(*number) != *number || *number < INT_MIN || *number > INT_MAX)
        return std::nullopt;
    return static_cast<int>(*number);
}

std::optional<bool> readBoolean(const Value& value) {
    if (!value.isBoolean())
        return std::nullopt;
    return value.boolValue();
}

std::optional<std::string> readString(const Value& value) {
    if (const std::string* text = value.asString())
        return *text;
    return std::nullopt;
}

// Takes exactly four finite numbers, read as x, y, width and height. A negative width or height is
// refused, so [0, 0, -1, 10] gives none, but a negative origin such as [-5, -5, 10, 10] is
// accepted.
std::optional<CGRect> readRect(const Value& value) {
    const Array* items = value.asArray();
    if (!items || items->size() != 4)
        return std::nullopt;
    double numbers[4];
    for (std::size_t i = 0; i < 4; ++i) {
        auto number = readNumber((*items)[i]);
        if (!number)
            return std::nullopt;
        numbers[i] = *number;
    }
    if (numbers[2] < 0 || numbers[3] < 0)
        return std::nullopt;
    return CGRectMake(numbers[0], numbers[1], numbers[2], numbers[3]);
}

std::optional<std::shared_ptr<UIColor>> readColor(const Value& value) {
    const Array* items = value.asArray();
    if (!items || items->size() < 2 || items->size() > 4)
        return std::nullopt;
    std::vector<double> components;
    for (const Value& item : *items) {
        auto number = readNumber(item);
        if (!number || *number < 0 || *number > 1)
            return std::nullopt;
        components.push_back(*number);
    }
    if (components.size() == 2)
        return UIColor::colorWithWhite(components[0], components[1]);
    return UIColor::colorWithRed(components[0], components[1], components[2],
                                 components.size() == 4 ? components[3] : 1.0);
}

// The dictionary must hold exactly two entries, so an extra key is refused rather than ignored.
// The size must be more than 0 and at most kMaxPointSize. A name that fontWithName does not
// resolve also gives none.
std::optional<std::shared_ptr<UIFont>> readFont(const Value& value) {
    const Dictionary* font = value.asDictionary();
    if (!font || font->size() != 2)
        return std::nullopt;
    auto name = readString(font->get("name"));
    auto size = readNumber(font->get("size"));
    if (!name || !size || *size <= 0 || *size > UIFont::kMaxPointSize)
        return std::nullopt;
    auto result = UIFont::fontWithName(*name, *size);
    if (!result)
        return std::nullopt;
    return result;
}

// Each entry must be one of the six flag names, and the flags are ORed together. ["flexibleWidth",
// "flexibleHeight"] sets both bits, an empty array gives 0, and a repeated name changes nothing.
// One unknown name or non-string makes the whole value none.
std::optional<unsigned> readAutoresizingMask(const Value& value) {
    static const std::pair<std::string_view, unsigned> flags[] = {
        {"flexibleLeftMargin", UIViewAutoresizingFlexibleLeftMargin},
        {"flexibleWidth", UIViewAutoresizingFlexibleWidth},
        {"flexibleRightMargin", UIViewAutoresizingFlexibleRightMargin},
        {"flexibleTopMargin", UIViewAutoresizingFlexibleTopMargin},
        {"flexibleHeight", UIViewAutoresizingFlexibleHeight},
        {"flexibleBottomMargin", UIViewAutoresizingFlexibleBottomMargin},
    };
    const Array* items = value.asArray();
    if (!items)
        return std::nullopt;
    unsigned mask = 0;
    for (const Value& item : *items) {
        const std::string* name = item.asString();
        if (!name)
            return std::nullopt;
        bool known = false;
        for (const auto& [flagName, flag] : flags)
            if (*name == flagName) {
                mask |= flag;
                known = true;
            }
        if (!known)
            return std::nullopt;
    }
    return mask;
}

// A non-string gives an empty optional, which compares unequal to every name and so falls through
// to none.
std::optional<UITextAlignment> readTextAlignment(const Value& value) {
    auto name = readString(value);
    if (name == "left")
        return UITextAlignmentLeft;
    if (name == "center")
        return UITextAlignmentCenter;
    if (name == "right")
        return UITextAlignmentRight;
    return std::nullopt;
}

// Reads the value with the reader and hands it to the setter; the message names what the
// property takes when the value is not of that kind.
template <typename T, typename Reader, typename Setter>
Result setWith(T& object, const Value& value, Reader read, const char* expected, Setter set) {
    // The setter runs only after the read succeeds, so a refused value leaves the object
    // untouched. The message starts with "needs" and lacks the property name, which applyFrom adds
    // in front.
    auto read_value = read(value);
    if (!read_value)
        return std::string("needs ") + expected;
    set(object, *read_value);
    return std::nullopt;
}

// One row of a class's table: the key as written in the file, and a function that returns none on
// success or the reason the value was refused.
template <typename T> struct Property {
    const char* name;
    Result (*set)(T& object, const Value& value);
};

// These texts complete the "needs ..." messages. kColor and kFont spell out the rules that
// readColor and readFont enforce.
constexpr const char* kBoolean = "a boolean";
constexpr const char* kString = "a string";
constexpr const char* kColor = "a colour: [white, alpha], [red, green, blue] or [red, green, blue, alpha], "
                               "each between 0 and 1";
constexpr const char* kFont = "a font: { name: PostScript name, size: points more than 0 }";

// These are the properties every UIView has. apply reaches this table only after the button, label
// and control tables have not claimed the key, so a more specific row of the same name takes
// precedence.
const Property<UIView> viewProperties[] = {
    {"frame",
     [](UIView& view, const Value& value) {
         return setWith(view, value, readRect, "[x, y, width, height] with a width and height of 0 or more",
                        [](UIView& v, CGRect frame) { v.setFrame(frame); });
     }},
    {"tag",
     [](UIView& view, const Value& value) {
         // readInteger refuses fractions, so a tag of 2.5 is reported as an error rather than
         // becoming 2.
         return setWith(view, value, readInteger, "an integer", [](UIView& v, int tag) { v.setTag(tag); });
     }},
    {"hidden",
     [](UIView& view, const Value& value) {
         return setWith(view, value, readBoolean, kBoolean,
                        [](UIView& v, bool hidden) { v.setHidden(hidden); });
     }},
    {"opaque",
     [](UIView& view, const Value& value) {
         return setWith(view, value, readBoolean, kBoolean,
                        [](UIView& v, bool opaque) { v.setOpaque(opaque); });
     }},
    {"clipsToBounds",
     [](UIView& view, const Value& value) {
         return setWith(view, value, readBoolean, kBoolean,
                        [](UIView& v, bool clips) { v.setClipsToBounds(clips); });
     }},
    {"userInteractionEnabled",
     [](UIView& view, const Value& value) {
         return setWith(view, value, readBoolean, kBoolean,
                        [](UIView& v, bool enabled) { v.setUserInteractionEnabled(enabled); });
     }},
    {"multipleTouchEnabled",
     [](UIView& view, const Value& value) {
         return setWith(view, value, readBoolean, kBoolean,
                        [](UIView& v, bool enabled) { v.setMultipleTouchEnabled(enabled); });
     }},
    {"alpha",
     [](UIView& view, const Value& value) {
         // Any finite number reaches setAlpha, because readNumber checks kind and finiteness but
         // no range.
         return setWith(view, value, readNumber, "a number",
                        [](UIView& v, double alpha) { v.setAlpha(alpha); });
     }},
    {"backgroundColor",
     [](UIView& view, const Value& value) {
         return setWith(view, value, readColor, kColor, [](UIView& v, std::shared_ptr<UIColor> color) {
             v.setBackgroundColor(std::move(color));
         });
     }},
    {"autoresizingMask",
     [](UIView& view, const Value& value) {
         // The expected text lists the same six names as the flags table in readAutoresizingMask.
         return setWith(
             view, value, readAutoresizingMask,
             "an array of flexibleLeftMargin, flexibleWidth, flexibleRightMargin, flexibleTopMargin, "
             "flexibleHeight, flexibleBottomMargin",
             [](UIView& v, unsigned mask) { v.setAutoresizingMask(mask); });
     }},
    {"autoresizesSubviews",
     [](UIView& view, const Value& value) {
         return setWith(view, value, readBoolean, kBoolean,
                        [](UIView& v, bool autoresizes) { v.setAutoresizesSubviews(autoresizes); });
     }},
};

// This table is consulted after the button and label tables. Keys that those tables lack, such as
// enabled on a button, are looked for here next.
const Property<UIControl> controlProperties[] = {
    {"enabled",
     [](UIControl& control, const Value& value) {
         return setWith(control, value, readBoolean, kBoolean,
                        [](UIControl& c, bool enabled) { c.setEnabled(enabled); });
     }},
    {"selected",
     [](UIControl& control, const Value& value) {
         return setWith(control, value, readBoolean, kBoolean,
                        [](UIControl& c, bool selected) { c.setSelected(selected); });
     }},
};

const Property<UIButton> buttonProperties[] = {
    // Taken when the button is made; here it is only checked.
    {"buttonType",
     [](UIButton&, const Value& value) -> Result {
         // The button type takes effect when the button is made, so this entry only validates the
         // value and changes nothing. Without it, the key would fall through every table and be
         // reported as unknown.
         if (!UINibProperties::buttonType(value))
             return std::string("needs \"custom\" or \"roundedRect\"");
         return std::nullopt;
     }},
    {"title",
     [](UIButton& button, const Value& value) {
         return setWith(button, value, readString, kString, [](UIButton& b, std::string title) {
             // Normal and highlighted titles go to separate control states, so a file may set
             // either one without the other.
             b.setTitle(std::move(title), UIControlStateNormal);
         });
     }},
    {"highlightedTitle",
     [](UIButton& button, const Value& value) {
         return setWith(button, value, readString, kString, [](UIButton& b, std::string title) {
             b.setTitle(std::move(title), UIControlStateHighlighted);
         });
     }},
    {"titleColor",
     [](UIButton& button, const Value& value) {
         return setWith(button, value, readColor, kColor, [](UIButton& b, std::shared_ptr<UIColor> color) {
             // As with titles, the normal and highlighted colours are kept per state.
             b.setTitleColor(std::move(color), UIControlStateNormal);
         });
     }},
    {"highlightedTitleColor",
     [](UIButton& button, const Value& value) {
         return setWith(button, value, readColor, kColor, [](UIButton& b, std::shared_ptr<UIColor> color) {
             b.setTitleColor(std::move(color), UIControlStateHighlighted);
         });
     }},
    {"font",
     [](UIButton& button, const Value& value) {
         return setWith(button, value, readFont, kFont,
                        [](UIButton& b, std::shared_ptr<UIFont> font) { b.setFont(std::move(font)); });
     }},
};

const Property<UILabel> labelProperties[] = {
    {"text",
     [](UILabel& label, const Value& value) {
         return setWith(label, value, readString, kString,
                        [](UILabel& l, std::string text) { l.setText(std::move(text)); });
     }},
    {"textColor",
     [](UILabel& label, const Value& value) {
         return setWith(label, value, readColor, kColor,
                        [](UILabel& l, std::shared_ptr<UIColor> color) { l.setTextColor(std::move(color)); });
     }},
    {"font",
     [](UILabel& label, const Value& value) {
         return setWith(label, value, readFont, kFont,
                        [](UILabel& l, std::shared_ptr<UIFont> font) { l.setFont(std::move(font)); });
     }},
    {"textAlignment",
     [](UILabel& label, const Value& value) {
         return setWith(label, value, readTextAlignment, "\"left\", \"center\" or \"right\"",
                        [](UILabel& l, UITextAlignment alignment) { l.setTextAlignment(alignment); });
     }},
    {"numberOfLines",
     [](UILabel& label, const Value& value) {
         // Whole numbers of 0 or more pass. readInteger's checks run first and then negatives are
         // refused, so -1 and 1.5 both produce the message.
         auto readLines = [](const Value& v) -> std::optional<int> {
             auto lines = readInteger(v);
             return lines && *lines >= 0 ? lines : std::nullopt;
         };
         return setWith(label, value, readLines, "an integer of 0 or more",
                        [](UILabel& l, int lines) { l.setNumberOfLines(lines); });
     }},
    {"adjustsFontSizeToFitWidth",
     [](UILabel& label, const Value& value) {
         return setWith(label, value, readBoolean, kBoolean,
                        [](UILabel& l, bool adjusts) { l.setAdjustsFontSizeToFitWidth(adjusts); });
     }},
    {"minimumFontSize",
     [](UILabel& label, const Value& value) {
         // Any finite number of 0 or more passes, and fractions are allowed, unlike numberOfLines.
         auto readSize = [](const Value& v) -> std::optional<double> {
             auto size = readNumber(v);
             return size && *size >= 0 ? size : std::nullopt;
         };
         return setWith(label, value, readSize, "a number of 0 or more",
                        [](UILabel& l, double size) { l.setMinimumFontSize(size); });
     }},
};

// A controller takes only this table's properties. For it, the cast in each view table fails, and
// those tables give none.
const Property<UIViewController> controllerProperties[] = {
    {"nibName",
     [](UIViewController& controller, const Value& value) {
         // The name is stored on the controller. The nib loader that
         // installViewControllerNibLoader sets up later uses it to load that controller's view.
         return setWith(controller, value, readString, kString,
                        [](UIViewController& c, std::string name) { c.setNibName(std::move(name)); });
     }},
    {"title",
     [](UIViewController& controller, const Value& value) {
         return setWith(controller, value, readString, kString,
                        [](UIViewController& c, std::string title) { c.setTitle(std::move(title)); });
     }},
};

// Looks the key up among the properties of one class; none when that class is not the object's
// or has no such property.
template <typename T, std::size_t N>
std::optional<Result> applyFrom(NSObject& object, const Property<T> (&properties)[N], const std::string& key,
                                const Value& value) {
    // A failed cast means the object is not a T, and the outer none tells apply to try the next
    // table. A matched key gives an engaged outer optional. Its inner Result is empty on success,
    // or a message prefixed with the key, such as "property 'tag' needs an integer".
    T* typed = dynamic_cast<T*>(&object);
    if (!typed)
        return std::nullopt;
    for (const Property<T>& property : properties)
        if (key == property.name) {
            Result error = property.set(*typed, value);
            if (error)
                return "property '" + key + "' " + *error;
            return Result();
        }
    // The object is a T but this table lacks the key, so apply keeps looking in the less specific
    // tables.
    return std::nullopt;
}

} // namespace

// The outer optional from applyFrom says whether a table claimed the key, and the inner value is
// what apply returns. For example, a UILabel given "hidden" passes the earlier tables without a
// match until the view table sets it.
std::optional<std::string> UINibProperties::apply(NSObject& object, const std::string& key,
                                                  const Value& value) {
    // The most specific class first, so that a button's "font" is the button's own.
    if (auto outcome = applyFrom(object, buttonProperties, key, value))
        return *outcome;
    if (auto outcome = applyFrom(object, labelProperties, key, value))
        return *outcome;
    if (auto outcome = applyFrom(object, controlProperties, key, value))
        return *outcome;
    if (auto outcome = applyFrom(object, viewProperties, key, value))
        return *outcome;
    if (auto outcome = applyFrom(object, controllerProperties, key, value))
        return *outcome;
    // No table claimed the key. For example, a label given "title" yields "UILabel has no property
    // 'title'".
    return object.className() + " has no property '" + key + "'";
}

// The button table's buttonType entry calls this to validate the value. Any other string or a
// non-string gives none, and each name maps to a UIButtonType constant returned as an int.
std::optional<int> UINibProperties::buttonType(const Value& value) {
    auto name = readString(value);
    if (name == "custom")
        return UIButtonTypeCustom;
    if (name == "roundedRect")
        return UIButtonTypeRoundedRect;
    return std::nullopt;
}
