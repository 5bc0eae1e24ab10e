#pragma once

#include "platform/addressbook/ABRecord.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A person record (kind person or organization): names, organization, note, phone, e-mail, URL
// and address multi-values, the application's marker, and a picture.
//
// A person read from the book file also keeps what this record type does not model (birthdays,
// other applications' properties, a picture given by URL...), and writes it back unchanged, so a
// save never strips what another contacts application stored.
class ABPerson : public ABRecord {
public:
    // The largest picture kept, as stored (PNG) bytes.
    static constexpr std::size_t kMaxImageDataSize = 8 * 1024 * 1024;

    // ABPersonCreate: an empty person, not yet in any book.
    static std::shared_ptr<ABPerson> create();

    std::string className() const override { return "ABPerson"; }
    ABRecordType recordType() const override { return kABPersonType; }
    ABPropertyType typeOfProperty(ABPropertyID property) const override;

    // ABPersonSetImageData: the bytes are decoded with the bounded image decoder (PNG, JPEG or
    // GIF) and kept re-encoded as PNG. False, with kABInvalidImageDataError and the picture left
    // as it was, for bytes that do not decode or a result over kMaxImageDataSize.
    bool setImageData(const Bytes& data, std::optional<NSError>* error = nullptr);
    // ABPersonCopyImageData: none without a picture.
    std::optional<Bytes> imageData() const { return imageData_; }
    bool hasImageData() const { return imageData_.has_value(); }
    void removeImageData();

    // The card's UID (kept from the file, made up for a new record when it is first saved).
    const std::string& uid() const { return uid_; }

private:
    friend class VCardCard;

    ABPerson() = default;

    std::string uid_;
    // FN as read, written back when the record has no name or organization to make it from.
    std::string formattedName_;
    std::optional<Bytes> imageData_;
    // The PHOTO line as read, written back as long as the picture is not changed.
    std::optional<std::string> photoLine_;
    // Content lines this record type does not model, as read.
    std::vector<std::string> otherLines_;
};
