#pragma once

#include "Value.h"

#include <optional>
#include <string>

// Writer of XML property lists: the declaration, <plist version="1.0"> and the value, indented
// with tabs. Text is escaped by XML's rules: & < > as entities, and characters XML text cannot
// carry as they stand (control characters other than tab and line feed, carriage return
// included, and lone UTF-16 surrogates) as character references, which XMLPropertyListParser
// reads back. Numbers are written without regard to the process locale.
//
// Only property-list values can be written: strings, numbers, data, dates, arrays and
// dictionaries. Anything else (the null marker, geometry, objects), a string that is not UTF-8,
// a date outside the years 0000 to 9999 or nesting deeper than the limit makes the write fail.
class XMLPropertyListWriter {
public:
    explicit XMLPropertyListWriter(int maxDepth) : maxDepth_(maxDepth) {}

    // The document, or none with the reason in `problem`.
    std::optional<std::string> write(const Value& value, std::string& problem);

private:
    bool writeValue(const Value& value, int depth);
    void appendEscaped(const std::string& text);
    void indent(int depth);
    bool fail(std::string message);

    int maxDepth_;
    std::string out_;
    std::string problem_;
};
