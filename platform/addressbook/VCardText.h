#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The text rules of a vCard 4.0 file (RFC 6350, parameter values per RFC 6868): escaping of
// values, quoting of parameter values, folding of long lines and the reading of one content line.
// Everything written here stays within its line and its field: no value or label can end a line,
// start a parameter or a property, or split a component.
class VCardText {
public:
    // Longest physical line written, in octets, without its CRLF.
    static constexpr std::size_t kFoldWidth = 75;

    // Text as a card can hold it: invalid UTF-8 bytes become U+FFFD, CR LF and lone CR become LF,
    // other control characters (except tab) and DEL are dropped.
    static std::string storableText(std::string_view text);

    // A text value or component: backslash, comma, semicolon and line break escaped.
    static std::string escapeText(std::string_view text);
    // The reverse; "\n" and "\N" give a line break, "\\", "\,", "\;" and "\:" the character, any
    // other backslash stays as it is.
    static std::string unescapeText(std::string_view text);
    // A structured value cut at the unescaped separators, each part unescaped.
    static std::vector<std::string> splitComponents(std::string_view value, char separator = ';');

    // A parameter value, always in double quotes: "^" as "^^", a line break as "^n", a double
    // quote as "^'".
    static std::string quoteParameterValue(std::string_view text);
    // The caret decoding of a parameter value (its quotes already taken off).
    static std::string decodeParameterValue(std::string_view text);

    // A logical line as physical lines of at most kFoldWidth octets, each ended by CRLF, the
    // continuation lines starting with one space. A UTF-8 character is never split.
    static std::string foldLine(std::string_view line);
    // The logical lines of a file: CRLF or LF line ends, a line starting with a space or a tab
    // continues the one before. A logical line longer than maxLineLength is left out (and counted
    // in droppedLines), so a damaged file cannot make one line take unbounded memory.
    static std::vector<std::string> unfold(std::string_view text, std::size_t maxLineLength,
                                           std::size_t* droppedLines = nullptr);

    struct ContentLine {
        std::string group; // as written
        std::string name;  // upper case
        std::vector<std::pair<std::string, std::vector<std::string>>>
            parameters;    // names upper case, values decoded
        std::string value; // raw, still escaped

        // The values of every parameter of that name, in order.
        std::vector<std::string> parameter(std::string_view name) const;
    };
    // One logical line; none when it is not a content line (no name, no colon, bad quoting).
    static std::optional<ContentLine> parseContentLine(std::string_view line);
};
