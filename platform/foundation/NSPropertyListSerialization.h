#pragma once

#include "NSError.h"
#include "Value.h"

#include <cstddef>
#include <optional>
#include <string_view>

enum class NSPropertyListFormat { OpenStep = 1, XML = 100, Binary = 200 };

// Reading and writing property lists.
//
// Reading accepts the old ASCII form, strings files (see ASCIIPropertyListParser) and XML (see
// XMLPropertyListParser), in UTF-8 (with or without a byte-order mark) or UTF-16 of either byte
// order (with a byte-order mark, or recognised by an ASCII first character). Binary property
// lists are refused. Writing produces XML. Values are immutable, so reading needs no mutability
// option.
//
// Input comes from files and the network, so it is bounded: data over maximumInputSize bytes or
// nested deeper than maximumDepth containers is refused, and anything malformed gives the absent
// value and an error in NSCocoaErrorDomain (NSPropertyListReadCorruptError and its neighbours in
// NSCocoaError.h) with a message that names the line.
class NSPropertyListSerialization {
public:
    static constexpr std::size_t maximumInputSize = 16 * 1024 * 1024;
    static constexpr int maximumDepth = 256;

    // propertyListFromData:mutabilityOption:format:errorDescription:. The format, when asked
    // for, is set on success.
    static Value propertyListFromData(std::string_view data, NSPropertyListFormat* format = nullptr,
                                      std::optional<NSError>* error = nullptr);
    static Value propertyListFromData(const Bytes& data, NSPropertyListFormat* format = nullptr,
                                      std::optional<NSError>* error = nullptr);

    // dataFromPropertyList:format:errorDescription:, XML only: another format fails with
    // NSPropertyListWriteInvalidError, as does a value that is not a property list.
    static std::optional<Bytes> dataFromPropertyList(const Value& propertyList, NSPropertyListFormat format,
                                                     std::optional<NSError>* error = nullptr);

    // propertyList:isValidForFormat:, for the XML format.
    static bool propertyListIsValidForFormat(const Value& propertyList, NSPropertyListFormat format);

    // The table of a strings file: a dictionary value, or absent (with the error) when the data
    // is not a property list or its top level is not a dictionary. Empty data (a strings file of
    // no bytes) is an empty table.
    static Value dictionaryFromStringsFileData(std::string_view data,
                                               std::optional<NSError>* error = nullptr);
    static Value dictionaryFromStringsFileData(const Bytes& data, std::optional<NSError>* error = nullptr);
};
