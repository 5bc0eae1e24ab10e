// Reads JSON from a file (or standard input) with the app's own codec and writes it back in the
// compact form the codec writes, or tells why it could not be read.
//
//   clatterbox-json [--dictionary] [FILE | -]
//
// Exit status: 0 a value was read and written; 1 the text gave no value (the error's domain,
// code and message, or "no value"), or the value could not be written; 2 bad usage or an
// unreadable file.

#include "platform/foundation/NSException.h"
#include "json/CJSONDeserializer.h"
#include "json/CJSONSerializer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

namespace {

int usage() {
    std::cerr << "usage: clatterbox-json [--dictionary] [FILE | -]\n";
    return 2;
}

bool readAll(std::FILE* file, Bytes& bytes) {
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    return !std::ferror(file);
}

} // namespace

int main(int argc, char** argv) {
    bool asDictionary = false;
    std::optional<std::string> path;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--dictionary")
            asDictionary = true;
        else if (argument == "-h" || argument == "--help")
            return usage();
        else if (argument.size() > 1 && argument[0] == '-')
            return usage();
        else if (path)
            return usage();
        else
            path = argument;
    }

    Bytes bytes;
    if (!path || *path == "-") {
        if (!readAll(stdin, bytes)) {
            std::cerr << "clatterbox-json: cannot read standard input: " << std::strerror(errno) << "\n";
            return 2;
        }
    } else {
        std::FILE* file = std::fopen(path->c_str(), "rb");
        bool ok = file && readAll(file, bytes);
        int cause = errno;
        if (file)
            std::fclose(file);
        if (!ok) {
            std::cerr << "clatterbox-json: cannot read " << *path << ": " << std::strerror(cause) << "\n";
            return 2;
        }
    }

    std::shared_ptr<CJSONDeserializer> deserializer = CJSONDeserializer::deserializer();
    std::optional<NSError> error;
    Value data = Value::data(std::move(bytes));
    Value value = asDictionary ? deserializer->deserializeAsDictionary(data, &error)
                               : deserializer->deserialize(data, &error);
    if (value.isAbsent()) {
        if (error) {
            std::cout << error->domain() << " " << error->code();
            if (std::optional<std::string> message = error->localizedDescription())
                std::cout << " " << *message;
            std::cout << "\n";
        } else {
            std::cout << "no value\n";
        }
        return 1;
    }
    try {
        std::cout << CJSONSerializer::serializer()->serializeObject(value) << "\n";
    } catch (const NSException& exception) {
        std::cout << exception.reason() << "\n";
        return 1;
    }
    return 0;
}
