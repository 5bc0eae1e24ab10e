/*
 * Translates between a person record and its vCard 4.0 content lines. linesForPerson writes the
 * modelled properties in a fixed order, then the picture, the marker and the lines kept from
 * reading. personFromLines fills the record through setValue, so values are cleaned as for any
 * other change. It keeps each line it does not model, or cannot write back from the record's
 * properties, in otherLines_. A card read and written again therefore keeps its UID, FN fallback,
 * PHOTO line and foreign lines.
 */
#include "platform/addressbook/VCardCard.h"

#include "platform/addressbook/ABMultiValue.h"
#include "platform/addressbook/ABPerson.h"
#include "platform/addressbook/VCardText.h"
#include "platform/foundation/NSStringUtilities.h"
#include "platform/foundation/PropertyListCoding.h"

#include <array>
#include <cstdio>
#include <random>
#include <set>

namespace {

constexpr const char* markerName = "X-CLATTERBOX-ADDED";
constexpr const char* countryCodeParameter = "X-COUNTRY-CODE";
constexpr const char* pngPrefix = "data:image/png;base64,";

// The components of ADR after the post office box and the extended address, in order.
constexpr std::array<const char*, 5> addressComponentKeys = {
    kABPersonAddressStreetKey, kABPersonAddressCityKey, kABPersonAddressStateKey, kABPersonAddressZIPKey,
    kABPersonAddressCountryKey};

// Draws two 64-bit values from a generator seeded once from std::random_device. It forces the
// version and variant bits, then prints the halves as 8-4-4-4-12 hex groups.
std::string newUID() {
    static std::mt19937_64 generator{std::random_device{}()};
    std::uint64_t high = generator(), low = generator();
    high = (high & ~0xF000ULL) | 0x4000ULL;                      // version 4
    low = (low & 0x3FFFFFFFFFFFFFFFULL) | 0x8000000000000000ULL; // RFC 4122 variant
    char text[64];
    std::snprintf(text, sizeof text, "urn:uuid:%08llx-%04llx-%04llx-%04llx-%012llx",
                  static_cast<unsigned long long>(high >> 32),
                  static_cast<unsigned long long>((high >> 16) & 0xFFFF),
                  static_cast<unsigned long long>(high & 0xFFFF), static_cast<unsigned long long>(low >> 48),
                  static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFULL));
    return text;
}

std::string text(const ABPerson& person, ABPropertyID property) {
    return person.copyValue(property).stringValue();
}

// No label writes no TYPE parameter, so the value reads back without a label through labelOf.
std::string typeParameter(const std::optional<std::string>& label) {
    return label ? ";TYPE=" + VCardText::quoteParameterValue(*label) : std::string();
}

// Writes one line per entry in the multi-value's order and nothing for an unset property. start
// holds the name and any fixed parameters, which come before the label.
void appendMultiValue(std::vector<std::string>& lines, const ABPerson& person, ABPropertyID property,
                      const std::string& start) {
    auto multiValue = person.copyValue(property).objectAs<ABMultiValue>();
    if (!multiValue)
        return;
    for (std::size_t i = 0; i < multiValue->count(); ++i) {
        lines.push_back(start + typeParameter(multiValue->labelAtIndex(i)) + ":" +
                        VCardText::escapeText(multiValue->valueAtIndex(i).stringValue()));
    }
}

// Each address becomes ADR with an empty post office box and extended address, followed by Street,
// City, State, ZIP and Country; missing keys give empty components. The country code has no
// component, so it is written as a parameter that personFromLines reads back.
void appendAddresses(std::vector<std::string>& lines, const ABPerson& person) {
    auto multiValue = person.copyValue(kABPersonAddressProperty).objectAs<ABMultiValue>();
    if (!multiValue)
        return;
    for (std::size_t i = 0; i < multiValue->count(); ++i) {
        Value address = multiValue->valueAtIndex(i);
        std::string line = "ADR" + typeParameter(multiValue->labelAtIndex(i));
        const std::string& countryCode = address[kABPersonAddressCountryCodeKey].stringValue();
        if (!countryCode.empty())
            line +=
                std::string(";") + countryCodeParameter + "=" + VCardText::quoteParameterValue(countryCode);
        line += ":;"; // no post office box, no extended address
        for (const char* key : addressComponentKeys)
            line += ";" + VCardText::escapeText(address[key].stringValue());
        lines.push_back(std::move(line));
    }
}

// Picks the FN text. An organization-kind record with an organization name uses that name;
// otherwise prefix, first, middle, last and suffix are joined by single spaces (Dr, Ann, Lee gives
// "Dr Ann Lee"). Without name parts it uses the organization, and only if that is empty too, the
// FN read from the file.
std::string formattedName(const ABPerson& person, const std::string& fromFile) {
    std::string organization = text(person, kABPersonOrganizationProperty);
    if (person.copyValue(kABPersonKindProperty) == kABPersonKindOrganization && !organization.empty())
        return organization;
    std::string name;
    for (ABPropertyID property :
         {kABPersonPrefixProperty, kABPersonFirstNameProperty, kABPersonMiddleNameProperty,
          kABPersonLastNameProperty, kABPersonSuffixProperty}) {
        std::string part = text(person, property);
        if (part.empty())
            continue;
        if (!name.empty())
            name += ' ';
        name += part;
    }
    if (!name.empty())
        return name;
    return organization.empty() ? fromFile : organization;
}

// The line's TYPE values are joined with commas into one label, e.g. home and cell give
// "home,cell".
std::optional<std::string> labelOf(const VCardText::ContentLine& line) {
    std::vector<std::string> types = line.parameter("TYPE");
    if (types.empty())
        return std::nullopt;
    std::string label;
    for (const std::string& type : types) {
        if (!label.empty())
            label += ',';
        label += type;
    }
    return label;
}

// copyValue returns a copy, so the entry goes into that copy, or into a new multi-value of the
// property's type, which is then stored back through setValue.
void addTo(ABPerson& person, ABPropertyID property, const Value& value, std::optional<std::string> label) {
    auto multiValue = person.copyValue(property).objectAs<ABMultiValue>();
    if (!multiValue)
        multiValue = ABMultiValue::createMutable(ABPersonGetTypeOfProperty(property));
    multiValue->addValueAndLabel(value, std::move(label));
    person.setValue(property, Value::object(multiValue));
}

// The picture bytes of a PHOTO line: a base64 data URI (vCard 4.0) or inline base64 (3.0).
std::optional<Bytes> photoBytes(const VCardText::ContentLine& line) {
    std::string_view value = line.value;
    bool inline3 = false;
    for (const std::string& encoding : line.parameter("ENCODING"))
        inline3 =
            inline3 || equalsIgnoringASCIICase(encoding, "b") || equalsIgnoringASCIICase(encoding, "base64");
    // A data URI must start with data: and its header before the first comma must end in ;base64,
    // e.g. data:image/png;base64,AAAA leaves AAAA to decode.
    if (!inline3) {
        if (value.size() < 5 || !equalsIgnoringASCIICase(value.substr(0, 5), "data:"))
            return std::nullopt;
        std::size_t comma = value.find(',');
        if (comma == std::string_view::npos)
            return std::nullopt;
        std::string_view header = value.substr(0, comma);
        if (header.size() < 7 || !equalsIgnoringASCIICase(header.substr(header.size() - 7), ";base64"))
            return std::nullopt;
        value.remove_prefix(comma + 1);
    }
    std::optional<Bytes> bytes = PropertyListCoding::base64Decode(value);
    // Empty or oversized bytes give no picture, so personFromLines keeps that PHOTO line in
    // otherLines_ and still writes it back.
    if (!bytes || bytes->empty() || bytes->size() > ABPerson::kMaxImageDataSize)
        return std::nullopt;
    return bytes;
}

} // namespace

std::vector<std::string> VCardCard::linesForPerson(ABPerson& person) {
    // The UID is set on the person itself, so later saves write the same UID.
    if (person.uid_.empty())
        person.uid_ = newUID();
    std::vector<std::string> lines = {"BEGIN:VCARD", "VERSION:4.0"};
    lines.push_back("UID:" + VCardText::escapeText(person.uid_));
    if (person.copyValue(kABPersonKindProperty) == kABPersonKindOrganization)
        lines.push_back("KIND:org");
    lines.push_back("FN:" + VCardText::escapeText(formattedName(person, person.formattedName_)));
    // N always has five components, last, first, middle, prefix and suffix, each empty when unset,
    // e.g. "N:Lee;Ann;;Dr;".
    std::string name = "N:";
    for (ABPropertyID property : {kABPersonLastNameProperty, kABPersonFirstNameProperty,
                                  kABPersonMiddleNameProperty, kABPersonPrefixProperty}) {
        name += VCardText::escapeText(text(person, property));
        name += ';';
    }
    lines.push_back(name + VCardText::escapeText(text(person, kABPersonSuffixProperty)));
    if (std::string nickname = text(person, kABPersonNicknameProperty); !nickname.empty())
        lines.push_back("NICKNAME:" + VCardText::escapeText(nickname));
    std::string organization = text(person, kABPersonOrganizationProperty);
    std::string department = text(person, kABPersonDepartmentProperty);
    // With only a department set, the line reads ORG:;Sales, which personFromLines reads back as
    // no organization.
    if (!organization.empty() || !department.empty()) {
        std::string line = "ORG:" + VCardText::escapeText(organization);
        if (!department.empty())
            line += ";" + VCardText::escapeText(department);
        lines.push_back(std::move(line));
    }
    if (std::string title = text(person, kABPersonJobTitleProperty); !title.empty())
        lines.push_back("TITLE:" + VCardText::escapeText(title));
    appendMultiValue(lines, person, kABPersonPhoneProperty, "TEL;VALUE=text");
    appendMultiValue(lines, person, kABPersonEmailProperty, "EMAIL");
    appendMultiValue(lines, person, kABPersonURLProperty, "URL");
    appendAddresses(lines, person);
    if (Value note = person.copyValue(kABPersonNoteProperty); note.isString())
        lines.push_back("NOTE:" + VCardText::escapeText(*note.asString()));
    // An unchanged picture writes back the PHOTO line as read, in its own encoding; once the
    // picture setters clear photoLine_, the stored PNG is written instead.
    if (person.photoLine_)
        lines.push_back(*person.photoLine_);
    else if (person.imageData_)
        lines.push_back(std::string("PHOTO:") + pngPrefix +
                        PropertyListCoding::base64Encode(*person.imageData_));
    // personFromLines sets the marker property only for a trimmed value of exactly 1.
    if (person.copyValue(kABPersonAddedByApplicationProperty).integerValue() != 0)
        lines.push_back(std::string(markerName) + ":1");
    lines.insert(lines.end(), person.otherLines_.begin(), person.otherLines_.end());
    lines.push_back("END:VCARD");
    return lines;
}

std::shared_ptr<ABPerson> VCardCard::personFromLines(const std::vector<std::string>& lines) {
    std::shared_ptr<ABPerson> person = ABPerson::create();
    std::set<std::string> seen;
    for (const std::string& raw : lines) {
        std::optional<VCardText::ContentLine> line = VCardText::parseContentLine(raw);
        if (!line)
            continue;
        const std::string& name = line->name;
        // Single-valued properties: the first one counts, later ones are kept as they are. A first
        // one that says nothing the card is written with (an empty value, the default) does not
        // count: a later one would take its place on the next reading, changing the card.
        bool first = seen.insert(name).second;
        auto unescaped = [&] { return Value::string(VCardText::unescapeText(line->value)); };
        if (name == "BEGIN" || name == "END" || name == "VERSION") {
            continue;
        } else if (name == "KIND" && first) {
            // A kind other than org, organization, individual or empty makes the card no person,
            // so the caller keeps it unchanged. An empty or individual kind lets a later KIND line
            // decide.
            std::string kind = lowercaseASCIIString(stringByTrimmingWhitespaceAndNewlines(line->value));
            if (kind == "org" || kind == "organization")
                person->setValue(kABPersonKindProperty, kABPersonKindOrganization);
            else if (kind != "individual" && !kind.empty())
                return nullptr;
            else
                seen.erase(name);
        } else if (name == "UID" && first) {
            person->uid_ = VCardText::unescapeText(line->value);
        } else if (name == "FN" && first) {
            // FN is only formattedName's last fallback, cleaned here because it does not pass
            // through setValue.
            person->formattedName_ = VCardText::storableText(VCardText::unescapeText(line->value));
        } else if (name == "N" && first) {
            std::vector<std::string> parts = VCardText::splitComponents(line->value);
            const ABPropertyID order[] = {kABPersonLastNameProperty, kABPersonFirstNameProperty,
                                          kABPersonMiddleNameProperty, kABPersonPrefixProperty,
                                          kABPersonSuffixProperty};
            // Components beyond the fifth are ignored, and empty ones leave their property unset.
            for (std::size_t i = 0; i < parts.size() && i < std::size(order); ++i)
                if (!parts[i].empty())
                    person->setValue(order[i], Value::string(parts[i]));
        } else if (name == "ORG" && first) {
            std::vector<std::string> parts = VCardText::splitComponents(line->value);
            // More than organization and department cannot be written back from the two
            // properties, so the whole line is kept as read.
            if (parts.size() > 2) {
                person->otherLines_.push_back(raw);
                continue;
            }
            if (!parts[0].empty())
                person->setValue(kABPersonOrganizationProperty, Value::string(parts[0]));
            if (parts.size() > 1 && !parts[1].empty())
                person->setValue(kABPersonDepartmentProperty, Value::string(parts[1]));
            // Both parts empty means linesForPerson writes no ORG line, so this one counts as
            // unseen.
            if (text(*person, kABPersonOrganizationProperty).empty() &&
                text(*person, kABPersonDepartmentProperty).empty())
                seen.erase(name);
        } else if ((name == "NICKNAME" || name == "TITLE") && first) {
            const ABPropertyID property =
                name == "NICKNAME" ? kABPersonNicknameProperty : kABPersonJobTitleProperty;
            person->setValue(property, unescaped());
            if (text(*person, property).empty())
                seen.erase(name);
        } else if (name == "NOTE" && first) {
            person->setValue(kABPersonNoteProperty, unescaped());
        } else if (name == "TEL") {
            addTo(*person, kABPersonPhoneProperty, unescaped(), labelOf(*line));
        } else if (name == "EMAIL") {
            addTo(*person, kABPersonEmailProperty, unescaped(), labelOf(*line));
        } else if (name == "URL") {
            addTo(*person, kABPersonURLProperty, unescaped(), labelOf(*line));
        } else if (name == "ADR") {
            std::vector<std::string> parts = VCardText::splitComponents(line->value);
            // Over seven components cannot be rebuilt from the address keys either.
            if (parts.size() > 7 || (!parts[0].empty()) || (parts.size() > 1 && !parts[1].empty())) {
                person->otherLines_.push_back(raw); // a post office box or extended address: kept as read
                continue;
            }
            Dictionary address;
            // Components 2 to 6 map to Street, City, State, ZIP and Country, e.g.
            // ADR:;;;Town;;;Land gives only City and Country.
            for (std::size_t i = 0; i < addressComponentKeys.size() && i + 2 < parts.size(); ++i)
                if (!parts[i + 2].empty())
                    address.set(addressComponentKeys[i], Value::string(parts[i + 2]));
            std::vector<std::string> countryCode = line->parameter(countryCodeParameter);
            if (!countryCode.empty() && !countryCode[0].empty())
                address.set(kABPersonAddressCountryCodeKey, Value::string(countryCode[0]));
            addTo(*person, kABPersonAddressProperty, Value::dictionary(std::move(address)), labelOf(*line));
        } else if (name == "PHOTO" && first && photoBytes(*line)) {
            // Only a first PHOTO that decodes is taken. Its bytes are kept without passing through
            // setImageData, and the raw line is kept so an unchanged picture is written back
            // exactly.
            person->imageData_ = photoBytes(*line);
            person->photoLine_ = raw;
        } else if (name == markerName && first) {
            // A first marker whose value is not 1 counts as unseen and is dropped rather than
            // kept.
            if (stringByTrimmingWhitespaceAndNewlines(line->value) == "1")
                person->setValue(kABPersonAddedByApplicationProperty, Value::integer(1));
            else
                seen.erase(name);
        } else {
            // Repeats of single-valued properties and properties not modelled here are kept as
            // read, after the modelled lines.
            person->otherLines_.push_back(raw);
        }
    }
    return person;
}
