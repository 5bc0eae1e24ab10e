// Whatever the deserializer reads, the serializer writes as text that reads back to the same tree,
// and writing that tree again gives the same text.
#include "DecodedTree.h"

#include "platform/foundation/NSException.h"
#include "json/CJSONDeserializer.h"
#include "json/CJSONSerializer.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

[[noreturn]] void fail(const char* what, const std::string& text) {
    std::fprintf(stderr, "fuzz_json_roundtrip: %s\nwritten text (%zu bytes): %.2000s\n", what, text.size(),
                 text.c_str());
    std::abort();
}

// The reader picks UTF-16 or UTF-32 by the zero bytes among the first four; written text starts
// that way only for a top-level string whose first character is NUL, which then reads differently.
bool looksLikeWideText(const std::string& text) {
    if (text.size() < 4)
        return false;
    bool zero[4];
    for (int i = 0; i < 4; ++i)
        zero[i] = text[static_cast<std::size_t>(i)] == '\0';
    return (zero[0] && !zero[1] && zero[2] && !zero[3]) || (zero[0] && zero[1] && zero[2] && !zero[3]) ||
           (!zero[0] && zero[1] && !zero[2] && zero[3]) || (!zero[0] && zero[1] && zero[2] && zero[3]);
}

Value bytesOf(const std::string& text) {
    return Value::data(Bytes(text.begin(), text.end()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    auto deserializer = CJSONDeserializer::deserializer();
    const Value tree = deserializer->deserialize(Value::data(Bytes(bytes, bytes + size)));
    if (!tree)
        return 0;
    const DecodedTree facts(tree);
    if (facts.hasLoneSurrogate() || facts.hasNonFiniteNumber())
        return 0;

    auto serializer = CJSONSerializer::serializer();
    std::string text;
    try {
        text = serializer->serializeObject(tree);
    } catch (const NSException& exception) {
        fail(exception.what(), text);
    }
    if (looksLikeWideText(text))
        return 0;

    const Value reread = deserializer->deserialize(bytesOf(text));
    if (!reread)
        fail("the written text does not read back", text);
    if (!(reread == tree))
        fail("the written text reads back to a different tree", text);

    std::string rewritten;
    try {
        rewritten = serializer->serializeObject(reread);
    } catch (const NSException& exception) {
        fail(exception.what(), text);
    }
    if (rewritten != text)
        fail("writing the tree read back gives different text", rewritten);
    return 0;
}
