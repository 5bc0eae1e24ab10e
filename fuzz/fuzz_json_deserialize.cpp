// Any bytes through both entry points of the deserializer: no crash, no leak, no sanitizer report,
// only JSON values out, and the two entry points agreeing on what they both read.
#include "DecodedTree.h"

#include "platform/foundation/NSError.h"
#include "json/CJSONDeserializer.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace {

constexpr std::string_view scannerDomain = "CJSONScannerErrorDomain";
constexpr std::string_view deserializerDomain = "CJSONDeserializerErrorDomain";

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_json_deserialize: %s\n", what);
    std::abort();
}

bool isScannerError(const NSError& error, long lowestCode) {
    return error.domain() == scannerDomain && error.code() <= -1 && error.code() >= lowestCode &&
           error.localizedDescription().has_value();
}

bool isEmptyInputError(const NSError& error) {
    return error.domain() == deserializerDomain && error.code() == -1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const Value data = Value::data(Bytes(bytes, bytes + size));
    auto deserializer = CJSONDeserializer::deserializer();

    std::optional<NSError> anyError;
    const Value any = deserializer->deserialize(data, &anyError);
    std::optional<NSError> dictionaryError;
    const Value dictionary = deserializer->deserializeAsDictionary(data, &dictionaryError);

    if (any && !DecodedTree(any).holdsOnlyJSONValues())
        fail("deserialize produced a value JSON cannot hold");
    if (dictionary && !dictionary.isDictionary())
        fail("deserializeAsDictionary produced something other than a dictionary");

    // A failed top-level dictionary reports one of its own codes (the nested ones are replaced).
    if (!dictionary) {
        if (!dictionaryError)
            fail("deserializeAsDictionary failed without an error");
        if (size == 0 ? !isEmptyInputError(*dictionaryError) : !isScannerError(*dictionaryError, -5))
            fail("deserializeAsDictionary failed with an unexpected error");
    }
    if (!any && anyError) {
        if (size == 0 ? !isEmptyInputError(*anyError) : !isScannerError(*anyError, -14))
            fail("deserialize failed with an unexpected error");
    }

    // Both entry points scan the same dictionary when the data starts with its brace (transcoding
    // keeps a leading brace in place); deserialize merely skips white space first.
    if (dictionary && !(any == dictionary))
        fail("deserialize and deserializeAsDictionary disagree on the same dictionary");
    if (size > 0 && bytes[0] == '{' && any.isDictionary() && !dictionary)
        fail("deserialize read a dictionary that deserializeAsDictionary rejected");
    return 0;
}
