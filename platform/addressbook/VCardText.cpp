#include "platform/addressbook/VCardText.h"

#include "platform/foundation/NSStringUtilities.h"

#include <cstdint>

namespace {

// Length of the well-formed UTF-8 sequence at the start of `text` (no overlong forms, no
// surrogates, nothing past U+10FFFF); 0 when there is none.
std::size_t utf8SequenceLength(std::string_view text) {
    auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    std::uint8_t lead = byte(0);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    std::uint8_t low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (text.size() < length)
        return 0;
    if (byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF)
            return 0;
    return length;
}

bool isContinuationByte(char c) {
    return (static_cast<std::uint8_t>(c) & 0xC0) == 0x80;
}

bool isNameCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

} // namespace

std::string VCardText::storableText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == '\r') {
            out += '\n';
            i += (i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
            continue;
        }
        auto byte = static_cast<std::uint8_t>(c);
        if (byte < 0x80) {
            if (c == '\n' || c == '\t' || (byte >= 0x20 && byte != 0x7F))
                out += c;
            ++i;
            continue;
        }
        std::size_t length = utf8SequenceLength(text.substr(i));
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
    return out;
}

std::string VCardText::escapeText(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case ',':
            out += "\\,";
            break;
        case ';':
            out += "\\;";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string VCardText::unescapeText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c != '\\' || i + 1 == text.size()) {
            out += c;
            continue;
        }
        char next = text[i + 1];
        if (next == 'n' || next == 'N') {
            out += '\n';
            ++i;
        } else if (next == '\\' || next == ',' || next == ';' || next == ':') {
            out += next;
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

std::vector<std::string> VCardText::splitComponents(std::string_view value, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\') {
            ++i; // the escaped character is never a separator
        } else if (value[i] == separator) {
            parts.push_back(unescapeText(value.substr(start, i - start)));
            start = i + 1;
        }
    }
    parts.push_back(unescapeText(value.substr(std::min(start, value.size()))));
    return parts;
}

std::string VCardText::quoteParameterValue(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '^')
            out += "^^";
        else if (c == '\n')
            out += "^n";
        else if (c == '"')
            out += "^'";
        else if (c != '\r')
            out += c;
    }
    out += '"';
    return out;
}

std::string VCardText::decodeParameterValue(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '^' && i + 1 < text.size()) {
            char next = text[i + 1];
            if (next == '^' || next == 'n' || next == '\'') {
                out += next == '^' ? '^' : next == 'n' ? '\n' : '"';
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

std::string VCardText::foldLine(std::string_view line) {
    std::string out;
    out.reserve(line.size() + line.size() / 70 * 3 + 2);
    std::size_t position = 0;
    bool first = true;
    do {
        // A continuation line spends one octet on its leading space.
        std::size_t room = first ? kFoldWidth : kFoldWidth - 1;
        std::size_t end = std::min(line.size(), position + room);
        if (end < line.size())
            while (end > position + 1 && isContinuationByte(line[end]))
                --end;
        if (!first)
            out += ' ';
        out.append(line.substr(position, end - position));
        out += "\r\n";
        position = end;
        first = false;
    } while (position < line.size());
    return out;
}

std::vector<std::string> VCardText::unfold(std::string_view text, std::size_t maxLineLength,
                                           std::size_t* droppedLines) {
    std::vector<std::string> lines;
    std::string current;
    bool haveCurrent = false;
    bool tooLong = false;
    std::size_t dropped = 0;
    auto finish = [&] {
        if (haveCurrent) {
            if (tooLong)
                ++dropped;
            else
                lines.push_back(std::move(current));
        }
        current.clear();
        haveCurrent = false;
        tooLong = false;
    };
    std::size_t position = 0;
    while (position < text.size()) {
        std::size_t newline = text.find('\n', position);
        std::size_t end = newline == std::string_view::npos ? text.size() : newline;
        std::string_view physical = text.substr(position, end - position);
        if (!physical.empty() && physical.back() == '\r')
            physical.remove_suffix(1);
        position = newline == std::string_view::npos ? text.size() : newline + 1;
        bool continues = !physical.empty() && (physical[0] == ' ' || physical[0] == '\t');
        if (continues && haveCurrent) {
            physical.remove_prefix(1);
        } else {
            finish();
            if (physical.empty())
                continue;
            haveCurrent = true;
        }
        if (tooLong || current.size() + physical.size() > maxLineLength) {
            tooLong = true;
            current.clear();
        } else {
            current.append(physical);
        }
    }
    finish();
    if (droppedLines)
        *droppedLines = dropped;
    return lines;
}

std::vector<std::string> VCardText::ContentLine::parameter(std::string_view wanted) const {
    std::vector<std::string> values;
    for (const auto& [name, list] : parameters)
        if (name == wanted)
            values.insert(values.end(), list.begin(), list.end());
    return values;
}

std::optional<VCardText::ContentLine> VCardText::parseContentLine(std::string_view line) {
    ContentLine parsed;
    std::size_t i = 0;
    auto readName = [&] {
        std::size_t start = i;
        while (i < line.size() && isNameCharacter(line[i]))
            ++i;
        return line.substr(start, i - start);
    };
    std::string_view name = readName();
    if (i < line.size() && line[i] == '.') {
        parsed.group = std::string(name);
        ++i;
        name = readName();
    }
    if (name.empty())
        return std::nullopt;
    parsed.name = upper(name);
    while (i < line.size() && line[i] == ';') {
        ++i;
        std::string_view parameterName = readName();
        if (parameterName.empty())
            return std::nullopt;
        std::vector<std::string> values;
        if (i < line.size() && line[i] == '=') {
            ++i;
            while (true) {
                if (i < line.size() && line[i] == '"') {
                    std::size_t close = line.find('"', i + 1);
                    if (close == std::string_view::npos)
                        return std::nullopt;
                    values.push_back(decodeParameterValue(line.substr(i + 1, close - i - 1)));
                    i = close + 1;
                } else {
                    std::size_t start = i;
                    while (i < line.size() && line[i] != ',' && line[i] != ';' && line[i] != ':' &&
                           line[i] != '"')
                        ++i;
                    values.push_back(decodeParameterValue(line.substr(start, i - start)));
                }
                if (i < line.size() && line[i] == ',') {
                    ++i;
                    continue;
                }
                break;
            }
        } else {
            // vCard 3.0 allows a bare type ("TEL;WORK:...").
            values.push_back(std::string(parameterName));
            parameterName = "TYPE";
        }
        parsed.parameters.emplace_back(upper(parameterName), std::move(values));
    }
    if (i >= line.size() || line[i] != ':')
        return std::nullopt;
    parsed.value = std::string(line.substr(i + 1));
    return parsed;
}
