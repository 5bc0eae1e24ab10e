#pragma once

#include "platform/addressbook/ABProperties.h"
#include "platform/foundation/NSObject.h"
#include "platform/foundation/Value.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// An ordered list of labelled values of one type (kABMultiStringPropertyType: strings;
// kABMultiDictionaryPropertyType: address dictionaries), as a phone, e-mail, URL or address
// property holds them. Each entry gets an identifier that stays with it while others are added or
// removed. A record keeps its own copy of a multi-value when it is set, so changing one afterwards
// does not change the record.
class ABMultiValue : public NSObject {
public:
    // ABMultiValueCreateMutable; none for a type that is not a multi-value type.
    static std::shared_ptr<ABMultiValue> createMutable(ABPropertyType type);
    std::shared_ptr<ABMultiValue> copy() const;

    std::string className() const override { return "ABMultiValue"; }

    ABPropertyType propertyType() const { return type_; }
    std::size_t count() const { return entries_.size(); }

    // Absent / none past the end.
    Value valueAtIndex(std::size_t index) const;
    std::optional<std::string> labelAtIndex(std::size_t index) const;
    ABMultiValueIdentifier identifierAtIndex(std::size_t index) const;
    // -1 when no entry has that identifier.
    long indexForIdentifier(ABMultiValueIdentifier identifier) const;

    // ABMultiValueAddValueAndLabel. The value must suit the type (a string, or a dictionary whose
    // values are strings or numbers); false otherwise, nothing added.
    bool addValueAndLabel(const Value& value, std::optional<std::string> label,
                          ABMultiValueIdentifier* outIdentifier = nullptr);
    bool removeValueAndLabelAtIndex(std::size_t index);

    // Same type and the same values and labels in the same order (identifiers aside).
    bool operator==(const ABMultiValue& other) const;

private:
    struct Entry {
        Value value;
        std::optional<std::string> label;
        ABMultiValueIdentifier identifier;
    };

    explicit ABMultiValue(ABPropertyType type) : type_(type) {}

    ABPropertyType type_;
    std::vector<Entry> entries_;
    ABMultiValueIdentifier nextIdentifier_ = 0;
};
