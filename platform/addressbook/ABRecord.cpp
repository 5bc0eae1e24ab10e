/*
 * Stores and checks a record's property values. setValue asks the subclass for the property's
 * type, rejects values of any other type, and converts text, multi-value items and labels with
 * VCardText::storableText into the form the card file keeps. copyValue hands out copies of
 * multi-values, so the stored one changes only through setValue and markModified.
 */
#include "platform/addressbook/ABRecord.h"

#include "platform/addressbook/ABMultiValue.h"
#include "platform/addressbook/VCardText.h"

namespace {

// Every rejection carries kABOperationNotPermittedByStoreError; returning false lets a caller fail
// in one statement.
bool fail(std::optional<NSError>* error, const std::string& message) {
    if (error)
        *error =
            NSError::withMessage(ABAddressBookErrorDomain, kABOperationNotPermittedByStoreError, message);
    return false;
}

const char* const addressKeys[] = {kABPersonAddressStreetKey,  kABPersonAddressCityKey,
                                   kABPersonAddressStateKey,   kABPersonAddressZIPKey,
                                   kABPersonAddressCountryKey, kABPersonAddressCountryCodeKey};

// Keeps only the six address keys whose components are scalar and not boolean, as text, and leaves
// out any component that is empty after cleaning; e.g. {City: 42, Phone: "x"} becomes {City:
// "42"}.
Value storableAddress(const Dictionary& address) {
    Dictionary kept;
    for (const auto& [key, component] : address) {
        bool known = false;
        for (const char* addressKey : addressKeys)
            known = known || key == addressKey;
        std::optional<std::string> text = component.scalarText();
        if (!known || !text || component.isBoolean())
            continue;
        std::string clean = VCardText::storableText(*text);
        if (!clean.empty())
            kept.set(key, Value::string(std::move(clean)));
    }
    return Value::dictionary(std::move(kept));
}

// Builds a new multi-value of the same type, so the record never shares the caller's object.
// Strings and address dictionaries are cleaned, other values are taken as given, and labels are
// cleaned while an absent label stays absent.
std::shared_ptr<ABMultiValue> storableMultiValue(const ABMultiValue& given) {
    auto stored = ABMultiValue::createMutable(given.propertyType());
    for (std::size_t i = 0; i < given.count(); ++i) {
        Value value = given.valueAtIndex(i);
        if (const std::string* text = value.asString())
            value = Value::string(VCardText::storableText(*text));
        else if (const Dictionary* address = value.asDictionary())
            value = storableAddress(*address);
        std::optional<std::string> label = given.labelAtIndex(i);
        if (label)
            label = VCardText::storableText(*label);
        stored->addValueAndLabel(value, std::move(label));
    }
    return stored;
}

} // namespace

Value ABRecord::copyValue(ABPropertyID property) const {
    auto found = values_.find(property);
    if (found == values_.end())
        return Value();
    if (auto multiValue = found->second.objectAs<ABMultiValue>())
        return Value::object(multiValue->copy());
    return found->second;
}

bool ABRecord::setValue(ABPropertyID property, const Value& value, std::optional<NSError>* error) {
    ABPropertyType type = typeOfProperty(property);
    if (type == kABInvalidPropertyType)
        return fail(error, "unknown property " + std::to_string(property));
    // Removing a property that is not set still succeeds, but leaves the record unmarked.
    if (value.isAbsent()) {
        if (values_.erase(property) > 0)
            markModified();
        return true;
    }
    Value stored;
    if (type == kABStringPropertyType) {
        if (!value.isString())
            return fail(error, "property " + std::to_string(property) + " takes a string");
        stored = Value::string(VCardText::storableText(value.stringValue()));
    } else if (type == kABIntegerPropertyType) {
        if (!value.isNumber())
            return fail(error, "property " + std::to_string(property) + " takes an integer");
        stored = Value::integer(value.integerValue());
        if (property == kABPersonKindProperty && !(stored == kABPersonKindPerson) &&
            !(stored == kABPersonKindOrganization))
            return fail(error, "unknown kind of person");
    } else {
        auto multiValue = value.objectAs<ABMultiValue>();
        // A multi-value of another property type, such as a multi-string given for the address
        // property, is refused.
        if (!multiValue || multiValue->propertyType() != type)
            return fail(error, "property " + std::to_string(property) + " takes a multi-value of its type");
        stored = Value::object(storableMultiValue(*multiValue));
    }
    values_[property] = std::move(stored);
    markModified();
    return true;
}

bool ABRecord::removeValue(ABPropertyID property, std::optional<NSError>* error) {
    return setValue(property, Value(), error);
}
