// Any bytes, read as a property list and as a strings file: reading ends with a value or an error
// in the Cocoa domain, never both and never neither; a strings file is a dictionary or nothing;
// and what is read writes out as XML that reads back to the same value, then to the same bytes.
#include "platform/foundation/NSCocoaError.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSPropertyListSerialization.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_property_list: %s\n", what);
    std::abort();
}

void checkOutcome(const Value& value, const std::optional<NSError>& error) {
    if (value.isAbsent() == error.has_value())
        return;
    fail(value.isAbsent() ? "no value and no error" : "a value and an error");
}

void checkRoundTrip(const Value& value) {
    if (!NSPropertyListSerialization::propertyListIsValidForFormat(value, NSPropertyListFormat::XML))
        return;
    std::optional<NSError> error;
    const auto written =
        NSPropertyListSerialization::dataFromPropertyList(value, NSPropertyListFormat::XML, &error);
    if (!written)
        fail("a valid property list did not write");
    NSPropertyListFormat format{};
    const Value reread = NSPropertyListSerialization::propertyListFromData(*written, &format, &error);
    if (reread.isAbsent() || format != NSPropertyListFormat::XML)
        fail("written XML does not read back");
    if (!(reread == value))
        fail("written XML reads back as another value");
    const auto rewritten =
        NSPropertyListSerialization::dataFromPropertyList(reread, NSPropertyListFormat::XML);
    if (!rewritten || *rewritten != *written)
        fail("a second writing differs from the first");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string_view data(reinterpret_cast<const char*>(bytes), size);

    std::optional<NSError> error;
    NSPropertyListFormat format{};
    const Value propertyList = NSPropertyListSerialization::propertyListFromData(data, &format, &error);
    checkOutcome(propertyList, error);
    if (error && error->domain() != NSCocoaErrorDomain)
        fail("a read error outside the Cocoa domain");
    checkRoundTrip(propertyList);

    std::optional<NSError> stringsError;
    const Value table = NSPropertyListSerialization::dictionaryFromStringsFileData(data, &stringsError);
    checkOutcome(table, stringsError);
    if (!table.isAbsent() && !table.isDictionary())
        fail("a strings table that is no dictionary");
    return 0;
}
