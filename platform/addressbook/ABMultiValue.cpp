#include "platform/addressbook/ABMultiValue.h"

std::shared_ptr<ABMultiValue> ABMultiValue::createMutable(ABPropertyType type) {
    if (type != kABMultiStringPropertyType && type != kABMultiDictionaryPropertyType)
        return nullptr;
    return std::shared_ptr<ABMultiValue>(new ABMultiValue(type));
}

std::shared_ptr<ABMultiValue> ABMultiValue::copy() const {
    return std::shared_ptr<ABMultiValue>(new ABMultiValue(*this));
}

Value ABMultiValue::valueAtIndex(std::size_t index) const {
    return index < entries_.size() ? entries_[index].value : Value();
}

std::optional<std::string> ABMultiValue::labelAtIndex(std::size_t index) const {
    return index < entries_.size() ? entries_[index].label : std::nullopt;
}

ABMultiValueIdentifier ABMultiValue::identifierAtIndex(std::size_t index) const {
    return index < entries_.size() ? entries_[index].identifier : kABMultiValueInvalidIdentifier;
}

long ABMultiValue::indexForIdentifier(ABMultiValueIdentifier identifier) const {
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].identifier == identifier)
            return static_cast<long>(i);
    return -1;
}

bool ABMultiValue::addValueAndLabel(const Value& value, std::optional<std::string> label,
                                    ABMultiValueIdentifier* outIdentifier) {
    bool suits = false;
    if (type_ == kABMultiStringPropertyType) {
        suits = value.isString();
    } else if (const Dictionary* dictionary = value.asDictionary()) {
        suits = true;
        for (const auto& [key, component] : *dictionary)
            suits = suits && (component.isString() || component.isNumber());
    }
    if (!suits)
        return false;
    ABMultiValueIdentifier identifier = nextIdentifier_++;
    entries_.push_back({value, std::move(label), identifier});
    if (outIdentifier)
        *outIdentifier = identifier;
    return true;
}

bool ABMultiValue::removeValueAndLabelAtIndex(std::size_t index) {
    if (index >= entries_.size())
        return false;
    entries_.erase(entries_.begin() + static_cast<long>(index));
    return true;
}

bool ABMultiValue::operator==(const ABMultiValue& other) const {
    if (type_ != other.type_ || entries_.size() != other.entries_.size())
        return false;
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (!(entries_[i].value == other.entries_[i].value) || entries_[i].label != other.entries_[i].label)
            return false;
    return true;
}
