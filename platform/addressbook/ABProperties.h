#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>

// The vocabulary of the address book: record types, the properties a person record has, their
// value types, the two kinds of person, the keys of an address dictionary, a few standard labels
// and the error domain.

using ABRecordID = std::int32_t;
using ABRecordType = std::uint32_t;
using ABPropertyID = std::int32_t;
using ABPropertyType = std::uint32_t;
using ABMultiValueIdentifier = std::int32_t;

inline constexpr ABRecordID kABRecordInvalidID = -1;
inline constexpr ABMultiValueIdentifier kABMultiValueInvalidIdentifier = -1;

inline constexpr ABRecordType kABPersonType = 0;
inline constexpr ABRecordType kABGroupType = 1;

inline constexpr ABPropertyType kABInvalidPropertyType = 0x0;
inline constexpr ABPropertyType kABStringPropertyType = 0x1;
inline constexpr ABPropertyType kABIntegerPropertyType = 0x2;
inline constexpr ABPropertyType kABDictionaryPropertyType = 0x5;
inline constexpr ABPropertyType kABMultiValueMask = 0x100;
inline constexpr ABPropertyType kABMultiStringPropertyType = kABMultiValueMask | kABStringPropertyType;
inline constexpr ABPropertyType kABMultiDictionaryPropertyType =
    kABMultiValueMask | kABDictionaryPropertyType;

// Person properties. Strings unless noted.
inline constexpr ABPropertyID kABPersonFirstNameProperty = 0;
inline constexpr ABPropertyID kABPersonLastNameProperty = 1;
inline constexpr ABPropertyID kABPersonMiddleNameProperty = 2;
inline constexpr ABPropertyID kABPersonPrefixProperty = 3;
inline constexpr ABPropertyID kABPersonSuffixProperty = 4;
inline constexpr ABPropertyID kABPersonNicknameProperty = 5;
inline constexpr ABPropertyID kABPersonOrganizationProperty = 6;
inline constexpr ABPropertyID kABPersonDepartmentProperty = 7;
inline constexpr ABPropertyID kABPersonJobTitleProperty = 8;
inline constexpr ABPropertyID kABPersonNoteProperty = 9;
inline constexpr ABPropertyID kABPersonKindProperty = 10;    // integer: one of the kinds below
inline constexpr ABPropertyID kABPersonPhoneProperty = 11;   // multi-string
inline constexpr ABPropertyID kABPersonEmailProperty = 12;   // multi-string
inline constexpr ABPropertyID kABPersonURLProperty = 13;     // multi-string
inline constexpr ABPropertyID kABPersonAddressProperty = 14; // multi-dictionary (address keys below)
// Integer 1 on records this application wrote (stored as the card's X-CLATTERBOX-ADDED property),
// so the application can tell its own records from the ones the user made.
inline constexpr ABPropertyID kABPersonAddedByApplicationProperty = 15;

// The type of a property's values; kABInvalidPropertyType for an unknown property.
ABPropertyType ABPersonGetTypeOfProperty(ABPropertyID property);

// Values of kABPersonKindProperty. A record without a kind is a person.
inline const Value kABPersonKindPerson = Value::integer(0);
inline const Value kABPersonKindOrganization = Value::integer(1);

// Keys of an address dictionary (the values are strings).
inline constexpr const char* kABPersonAddressStreetKey = "Street";
inline constexpr const char* kABPersonAddressCityKey = "City";
inline constexpr const char* kABPersonAddressStateKey = "State";
inline constexpr const char* kABPersonAddressZIPKey = "ZIP";
inline constexpr const char* kABPersonAddressCountryKey = "Country";
inline constexpr const char* kABPersonAddressCountryCodeKey = "CountryCode";

// Standard labels. Labels are free text; these are the card file's own type names, so they read
// back unchanged and other contacts applications understand them.
inline constexpr const char* kABWorkLabel = "work";
inline constexpr const char* kABHomeLabel = "home";
inline constexpr const char* kABOtherLabel = "other";
inline constexpr const char* kABPersonPhoneMobileLabel = "cell";

// Errors of the address book's own checks (file errors keep their NSCocoaErrorDomain errors).
inline constexpr const char* ABAddressBookErrorDomain = "ABAddressBookErrorDomain";
// A value of the wrong type for the property, an unknown property, or a record the book does not
// hold.
inline constexpr long kABOperationNotPermittedByStoreError = -1;
// The book file is damaged beyond a bound (too large, too many cards) or not a regular file.
inline constexpr long kABAddressBookFileError = -2;
// Picture bytes that are not a decodable image, or too large.
inline constexpr long kABInvalidImageDataError = -3;
