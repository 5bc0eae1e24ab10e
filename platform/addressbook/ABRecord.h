#pragma once

#include "platform/addressbook/ABProperties.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSObject.h"
#include "platform/foundation/Value.h"

#include <map>
#include <optional>
#include <string>

class ABAddressBook;

// A record of the address book: a set of properties, each holding a value of the property's type
// (a string, an integer, or an ABMultiValue boxed in a Value). Changes to a record that belongs
// to a book are part of that book's unsaved changes.
//
// Values are stored in the form the book file can hold, so what is read back after a save is
// what copyValue gives now: text that is not valid UTF-8 gets U+FFFD in place of the bad bytes,
// line breaks become "\n", other control characters except tab are dropped, and address
// dictionaries keep only the address keys (numbers as their text, empty components left out).
class ABRecord : public NSObject {
public:
    std::string className() const override { return "ABRecord"; }

    virtual ABRecordType recordType() const = 0;
    // The record's number in its book; kABRecordInvalidID until the book holds it.
    ABRecordID recordID() const { return recordID_; }

    // ABRecordCopyValue: absent when the property is not set. A multi-value comes as a copy of the
    // record's, boxed (`value.objectAs<ABMultiValue>()`).
    Value copyValue(ABPropertyID property) const;
    // ABRecordSetValue: an absent value removes the property. False, with
    // kABOperationNotPermittedByStoreError, for an unknown property or a value of the wrong type
    // (nothing changes then).
    bool setValue(ABPropertyID property, const Value& value, std::optional<NSError>* error = nullptr);
    bool removeValue(ABPropertyID property, std::optional<NSError>* error = nullptr);

    // The type the record's values of that property must have (kABInvalidPropertyType: none).
    virtual ABPropertyType typeOfProperty(ABPropertyID property) const = 0;

protected:
    ABRecord() = default;
    void markModified() { modified_ = true; }
    const std::map<ABPropertyID, Value>& values() const { return values_; }

private:
    friend class ABAddressBook;

    std::map<ABPropertyID, Value> values_;
    ABRecordID recordID_ = kABRecordInvalidID;
    bool modified_ = false;
};
