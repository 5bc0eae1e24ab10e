/*
 * Gives each person property its value type and keeps the person's picture. setImageData stores
 * only a PNG re-encoded from the decoded bytes. Both picture setters clear the remembered PHOTO
 * line, so the next save writes the current picture rather than the one read from the file, and
 * then mark the record modified.
 */
#include "platform/addressbook/ABPerson.h"

#include "platform/graphics/UIImage.h"

// Any property not listed yields kABInvalidPropertyType, which ABRecord::setValue rejects as an
// unknown property.
ABPropertyType ABPersonGetTypeOfProperty(ABPropertyID property) {
    switch (property) {
    case kABPersonFirstNameProperty:
    case kABPersonLastNameProperty:
    case kABPersonMiddleNameProperty:
    case kABPersonPrefixProperty:
    case kABPersonSuffixProperty:
    case kABPersonNicknameProperty:
    case kABPersonOrganizationProperty:
    case kABPersonDepartmentProperty:
    case kABPersonJobTitleProperty:
    case kABPersonNoteProperty:
        return kABStringPropertyType;
    case kABPersonKindProperty:
    case kABPersonAddedByApplicationProperty:
        return kABIntegerPropertyType;
    case kABPersonPhoneProperty:
    case kABPersonEmailProperty:
    case kABPersonURLProperty:
        return kABMultiStringPropertyType;
    case kABPersonAddressProperty:
        return kABMultiDictionaryPropertyType;
    default:
        return kABInvalidPropertyType;
    }
}

std::shared_ptr<ABPerson> ABPerson::create() {
    return std::shared_ptr<ABPerson>(new ABPerson());
}

ABPropertyType ABPerson::typeOfProperty(ABPropertyID property) const {
    return ABPersonGetTypeOfProperty(property);
}

bool ABPerson::setImageData(const Bytes& data, std::optional<NSError>* error) {
    // Picture bytes come from an ad server: only what the bounded decoder accepts is kept, and
    // only as our own PNG encoding of the decoded pixels, never the bytes as they came.
    std::optional<Bytes> png;
    if (std::shared_ptr<UIImage> image = UIImage::imageWithData(data))
        png = UIImagePNGRepresentation(image);
    // An absent png means decoding failed and gets the 'not decodable' message; a present one that
    // is empty or over kMaxImageDataSize gets 'too large'. Returning here leaves imageData_ and
    // photoLine_ as they were.
    if (!png || png->empty() || png->size() > kMaxImageDataSize) {
        if (error)
            *error =
                NSError::withMessage(ABAddressBookErrorDomain, kABInvalidImageDataError,
                                     png ? "picture too large" : "picture data is not a decodable image");
        return false;
    }
    imageData_ = std::move(*png);
    // Without photoLine_, VCardCard writes the stored PNG as a data URI instead of the PHOTO line
    // read from the file.
    photoLine_.reset();
    markModified();
    return true;
}

void ABPerson::removeImageData() {
    // With no picture nothing changes, so the record is not marked modified.
    if (!imageData_)
        return;
    imageData_.reset();
    photoLine_.reset();
    markModified();
}
