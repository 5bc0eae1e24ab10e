// Any bytes as one message from the browser's debugging pipe. Reading never fails loudly; what
// reads writes back as one line of JSON that reads as the same value, and writing that again
// gives the same text.
#include "platform/web/DevToolsJson.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_devtools_json: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    Value value = parseDevToolsJson(text);
    if (!value)
        return 0;
    std::string written = serializeDevToolsJson(value);
    if (written.empty())
        fail("a value that was read cannot be written");
    if (written.find('\n') != std::string::npos || written.find('\0') != std::string::npos)
        fail("the written text is not one line");
    Value again = parseDevToolsJson(written);
    if (!again)
        fail("the written text does not read");
    if (serializeDevToolsJson(again) != written)
        fail("writing what was read back gives other text");
    return 0;
}
