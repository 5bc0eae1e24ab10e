#include "NSPropertyListSerialization.h"

#include "ASCIIPropertyListParser.h"
#include "NSCocoaError.h"
#include "PropertyListCoding.h"
#include "XMLPropertyListParser.h"
#include "XMLPropertyListWriter.h"

namespace {

Value failWith(std::optional<NSError>* error, long code, std::string message) {
    if (error)
        *error = NSError::withMessage(NSCocoaErrorDomain, code, std::move(message));
    return Value();
}

std::string_view viewOf(const Bytes& data) {
    return {reinterpret_cast<const char*>(data.data()), data.size()};
}

bool isHexLetter(char c) {
    return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// XML starts with a declaration, comment, document type or element; the old form's only use of
// '<' is data, whose hexadecimal digits never spell an element name such as "dict" or "plist".
bool looksLikeXML(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
        ++i;
    if (i + 1 >= text.size() || text[i] != '<')
        return false;
    char next = text[i + 1];
    if (next == '?' || next == '!')
        return true;
    for (std::size_t k = i + 1; k < text.size(); ++k) {
        char c = text[k];
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter)
            return false;
        if (!isHexLetter(c))
            return true;
    }
    return false;
}

} // namespace

Value NSPropertyListSerialization::propertyListFromData(std::string_view data, NSPropertyListFormat* format,
                                                        std::optional<NSError>* error) {
    if (data.size() > maximumInputSize)
        return failWith(error, NSPropertyListReadTooLargeError,
                        "Property list of " + std::to_string(data.size()) +
                            " bytes is larger than the limit");
    if (data.empty())
        return failWith(error, NSPropertyListReadCorruptError, "Empty property list");
    if (data.starts_with("bplist"))
        return failWith(error, NSPropertyListReadUnknownVersionError,
                        "Binary property lists are not supported");

    std::string problem;
    std::optional<std::string> text = PropertyListCoding::decodeText(data, problem);
    if (!text)
        return failWith(error, NSPropertyListReadCorruptError, "Property list in " + problem);

    bool xml = looksLikeXML(*text);
    Value result = xml ? XMLPropertyListParser(*text, maximumDepth).parse(problem)
                       : ASCIIPropertyListParser(*text, maximumDepth).parse(problem);
    if (!result)
        return failWith(error, NSPropertyListReadCorruptError, problem);
    if (format)
        *format = xml ? NSPropertyListFormat::XML : NSPropertyListFormat::OpenStep;
    return result;
}

Value NSPropertyListSerialization::propertyListFromData(const Bytes& data, NSPropertyListFormat* format,
                                                        std::optional<NSError>* error) {
    return propertyListFromData(viewOf(data), format, error);
}

std::optional<Bytes> NSPropertyListSerialization::dataFromPropertyList(const Value& propertyList,
                                                                       NSPropertyListFormat format,
                                                                       std::optional<NSError>* error) {
    if (format != NSPropertyListFormat::XML) {
        failWith(error, NSPropertyListWriteInvalidError, "Only XML property lists can be written");
        return std::nullopt;
    }
    std::string problem;
    std::optional<std::string> text = XMLPropertyListWriter(maximumDepth).write(propertyList, problem);
    if (!text) {
        failWith(error, NSPropertyListWriteInvalidError, problem);
        return std::nullopt;
    }
    return Bytes(text->begin(), text->end());
}

bool NSPropertyListSerialization::propertyListIsValidForFormat(const Value& propertyList,
                                                               NSPropertyListFormat format) {
    return dataFromPropertyList(propertyList, format).has_value();
}

Value NSPropertyListSerialization::dictionaryFromStringsFileData(std::string_view data,
                                                                 std::optional<NSError>* error) {
    if (data.empty())
        return Value::dictionary({});
    Value result = propertyListFromData(data, nullptr, error);
    if (result && !result.isDictionary())
        return failWith(error, NSPropertyListReadCorruptError,
                        "A strings file must hold a dictionary, not a " + result.className());
    return result;
}

Value NSPropertyListSerialization::dictionaryFromStringsFileData(const Bytes& data,
                                                                 std::optional<NSError>* error) {
    return dictionaryFromStringsFileData(viewOf(data), error);
}
