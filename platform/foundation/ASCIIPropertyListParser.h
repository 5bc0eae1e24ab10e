#pragma once

#include "Value.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Reader of the old ASCII property-list form and of strings files, over UTF-8 text.
//
// Values: dictionaries { key = value; ... }, arrays ( a, b, ) with an optional last comma, data
// <0fbd 7781>, strings in double or single quotes, and unquoted strings of letters, digits and
// _ $ + / : . -. There are no numbers: 42 is the string "42". Comments are /* ... */ and // to the
// end of the line. In quoted strings: \a \b \f \n \r \t \v, \" \' \\, \U or \u with one to four
// hexadecimal digits (a UTF-16 code unit; a surrogate pair makes one character), one to three
// octal digits (a character code up to 0777); a backslash before any other character stands for
// that character.
//
// A document holds one value, or, as strings files do, a list of entries without the braces
// around it ("key" = "value"; ...). An entry "key"; is shorthand for "key" = "key";. A document of
// nothing but white space and comments is an empty dictionary.
class ASCIIPropertyListParser {
public:
    ASCIIPropertyListParser(std::string_view text, int maxDepth) : text_(text), maxDepth_(maxDepth) {}

    // The document's value, or absent with a message in `problem`.
    Value parse(std::string& problem);

private:
    bool skipSpaceAndComments();
    bool atEnd() const { return pos_ >= text_.size(); }
    char peek() const { return text_[pos_]; }
    Value fail(std::string message);

    Value parseValue(int depth);
    Value parseQuotedString();
    Value parseUnquotedString();
    Value parseData();
    Value parseArray(int depth);
    // Entries up to the closing brace, or up to the end when `braced` is false.
    Value parseDictionaryBody(int depth, bool braced);
    bool readEscape(std::string& out);
    std::size_t lineNumber() const;

    std::string_view text_;
    int maxDepth_;
    std::size_t pos_ = 0;
    std::optional<std::string> problem_;
};
