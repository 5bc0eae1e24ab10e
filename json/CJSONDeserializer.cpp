#include "CJSONDeserializer.h"

#include "json/CJSONScanner.h"

namespace {

bool hasBytes(const Value& data, std::optional<NSError>* error) {
    const Bytes* bytes = data.asData();
    if (bytes && !bytes->empty())
        return true;
    if (error)
        *error = NSError(kCJSONDeserializerErrorDomain, -1);
    return false;
}

} // namespace

std::shared_ptr<CJSONDeserializer> CJSONDeserializer::deserializer() {
    return std::make_shared<CJSONDeserializer>();
}

Value CJSONDeserializer::deserializeAsDictionary(const Value& data, std::optional<NSError>* error) {
    if (!hasBytes(data, error))
        return Value();
    std::shared_ptr<CJSONScanner> scanner = CJSONScanner::scannerWithData(data);
    scanner->setScanLocation(0);
    Value dictionary;
    if (!scanner->scanJSONDictionary(&dictionary, error))
        return Value();
    return dictionary;
}

Value CJSONDeserializer::deserialize(const Value& data, std::optional<NSError>* error) {
    if (!hasBytes(data, error))
        return Value();
    std::shared_ptr<CJSONScanner> scanner = CJSONScanner::scannerWithData(data);
    scanner->setScanLocation(0);
    Value object;
    if (!scanner->scanJSONObject(&object, error))
        return Value();
    return object;
}
