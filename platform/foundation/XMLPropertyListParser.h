#pragma once

#include "Value.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Reader of XML property lists over UTF-8 text: an optional XML declaration, comments, processing
// instructions and a document type declaration (all skipped), then <plist> around one value, or
// the value on its own. Values: <dict> of <key> and value pairs, <array>, <string>, <integer>
// (decimal or 0x hexadecimal, 64-bit signed), <real>, <true/>, <false/>, <data> (base64) and
// <date> (ISO 8601, UTC). Text may use the five named entities, character references and CDATA
// sections; a reference to a UTF-16 surrogate pairs up with the one after it, as the writer
// writes lone surrogates that way.
class XMLPropertyListParser {
public:
    XMLPropertyListParser(std::string_view text, int maxDepth) : text_(text), maxDepth_(maxDepth) {}

    // The document's value, or absent with a message in `problem`.
    Value parse(std::string& problem);

private:
    struct Tag {
        std::string name;
        bool closed = false; // <name/>
    };

    Value parseDocument();
    Value fail(std::string message);
    bool atEnd() const { return pos_ >= text_.size(); }
    bool startsWith(std::string_view prefix) const { return text_.substr(pos_).starts_with(prefix); }
    void skipSpace();
    // Skips white space, comments and processing instructions; false after a failure.
    bool skipMisc();
    bool skipPast(std::string_view terminator, const char* what);
    bool skipDocumentType();
    std::optional<Tag> readStartTag();
    bool readEndTag(std::string_view name);
    // The text up to the element's end tag, which it consumes.
    std::optional<std::string> readText(std::string_view element);
    bool readReference(std::string& out);

    Value parseElement(const Tag& tag, int depth);
    Value parseDictionary(int depth);
    Value parseArray(int depth);
    Value parseInteger(const std::string& text);
    Value parseReal(const std::string& text);
    std::size_t lineNumber() const;

    std::string_view text_;
    int maxDepth_;
    std::size_t pos_ = 0;
    std::optional<std::string> problem_;
};
