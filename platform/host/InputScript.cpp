#include "InputScript.h"

#include "platform/host/Compositor.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <fstream>
#include <optional>
#include <sys/stat.h>

namespace {

using Step = InputScript::Step;

std::string formatNumber(double value) {
    std::array<char, 32> buffer{};
    auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return ec == std::errc() ? std::string(buffer.data(), end) : std::string("?");
}

// Outside text shown in a message, with anything unprintable escaped and long text cut.
std::string quoted(std::string_view text, std::size_t limit = 40) {
    std::string out = "'";
    for (char c : text.substr(0, limit)) {
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            static const char* hex = "0123456789abcdef";
            out += "\\x";
            out += hex[u >> 4];
            out += hex[u & 15];
        } else {
            out += c;
        }
    }
    if (text.size() > limit)
        out += "...";
    return out + "'";
}

bool isValidUTF8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        std::size_t length;
        std::uint32_t codePoint;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            codePoint = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            codePoint = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            codePoint = c & 0x07;
        } else {
            return false;
        }
        if (i + length > s.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            auto next = static_cast<unsigned char>(s[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        bool overlong = (length == 3 && codePoint < 0x800) || (length == 4 && codePoint < 0x10000);
        if (overlong || (codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF)
            return false;
        i += length;
    }
    return true;
}

struct Token {
    std::string text;
    bool quoted = false;
};

struct LineError {
    std::string message;
};

// Splits a line into words and quoted strings, up to a comment.
std::variant<std::vector<Token>, LineError> tokenize(std::string_view line) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    auto isSpace = [](char c) { return c == ' ' || c == '\t'; };
    while (i < line.size()) {
        if (isSpace(line[i])) {
            ++i;
            continue;
        }
        if (line[i] == '#')
            break;
        Token token;
        if (line[i] == '"') {
            token.quoted = true;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char c = line[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c != '\\') {
                    token.text += c;
                    continue;
                }
                if (i == line.size())
                    break;
                char escaped = line[i++];
                switch (escaped) {
                case '"':
                case '\\':
                    token.text += escaped;
                    break;
                case 'n':
                    token.text += '\n';
                    break;
                case 't':
                    token.text += '\t';
                    break;
                default:
                    return LineError{"unknown escape " + quoted(std::string("\\") + escaped) +
                                     " (known: \\\" \\\\ \\n \\t)"};
                }
            }
            if (!closed)
                return LineError{"the quoted text has no closing quote"};
            if (i < line.size() && !isSpace(line[i]) && line[i] != '#')
                return LineError{"unexpected " + quoted(line.substr(i)) + " after the closing quote"};
        } else {
            while (i < line.size() && !isSpace(line[i]) && line[i] != '#') {
                if (line[i] == '"')
                    return LineError{"unexpected quote inside " + quoted(token.text + line[i])};
                token.text += line[i++];
            }
        }
        tokens.push_back(std::move(token));
    }
    return tokens;
}

std::optional<double> number(const Token& token) {
    if (token.quoted || token.text.empty())
        return std::nullopt;
    double value = 0;
    const char* begin = token.text.data();
    const char* end = begin + token.text.size();
    auto [stop, ec] = std::from_chars(begin, end, value, std::chars_format::fixed);
    if (ec != std::errc() || stop != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<std::string> keyName(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    static const char* const names[] = {"return", "escape", "backspace", "tab", "space",
                                        "delete", "left",   "right",     "up",  "down"};
    if (std::find(std::begin(names), std::end(names), text) != std::end(names))
        return text;
    if (text.size() == 1 && text[0] > 0x20 && text[0] < 0x7F)
        return text;
    return std::nullopt;
}

bool isPlainPNGName(const std::string& name) {
    if (name.size() < 5 || name.size() > 128 || name[0] == '.')
        return false;
    bool plain = std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
               c == '-' || c == '_';
    });
    std::string extension = name.substr(name.size() - 4);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return plain && extension == ".png";
}

class LineParser {
public:
    explicit LineParser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

    std::variant<Step, LineError> parse() {
        if (tokens_.empty() || tokens_[0].quoted || tokens_[0].text != "at")
            return LineError{"a step starts with 'at' and a time, as in: at 1.5 tap 160 240"};
        if (tokens_.size() < 2)
            return LineError{"'at' needs a time in seconds"};
        auto at = number(tokens_[1]);
        if (!at)
            return LineError{quoted(tokens_[1].text) + " is not a time in seconds"};
        if (*at < 0 || *at > InputScript::kMaxTime)
            return LineError{"the time must be between 0 and " + formatNumber(InputScript::kMaxTime) +
                             " seconds"};
        if (tokens_.size() < 3)
            return LineError{"a command must follow the time (tap, drag, key, type, screenshot or quit)"};
        Step step{};
        step.at = *at;
        const Token& command = tokens_[2];
        std::optional<LineError> error;
        if (command.quoted)
            error = LineError{"unknown command " + quoted(command.text)};
        else if (command.text == "tap")
            error = tap(step);
        else if (command.text == "drag")
            error = drag(step);
        else if (command.text == "key")
            error = key(step);
        else if (command.text == "type")
            error = type(step);
        else if (command.text == "screenshot")
            error = screenshot(step);
        else if (command.text == "quit")
            error = arguments(0, "quit takes nothing", step, Step::Kind::Quit);
        else
            error = LineError{"unknown command " + quoted(command.text) +
                              " (known: tap, drag, key, type, screenshot, quit)"};
        if (error)
            return *error;
        return step;
    }

private:
    // Checks the argument count; sets the kind.
    std::optional<LineError> arguments(std::size_t count, const char* usage, Step& step, Step::Kind kind) {
        step.kind = kind;
        if (tokens_.size() < 3 + count)
            return LineError{usage};
        if (tokens_.size() > 3 + count)
            return LineError{"unexpected " + quoted(tokens_[3 + count].text) + " at the end (" + usage + ")"};
        return std::nullopt;
    }

    std::optional<LineError> point(std::size_t index, CGPoint& point) {
        auto x = number(tokens_[index]);
        if (!x)
            return LineError{quoted(tokens_[index].text) + " is not a number"};
        auto y = number(tokens_[index + 1]);
        if (!y)
            return LineError{quoted(tokens_[index + 1].text) + " is not a number"};
        if (*x < 0 || *x > Compositor::kScreenSize.width)
            return LineError{"x " + formatNumber(*x) + " is off the screen (0 to " +
                             formatNumber(Compositor::kScreenSize.width) + ")"};
        if (*y < 0 || *y > Compositor::kScreenSize.height)
            return LineError{"y " + formatNumber(*y) + " is off the screen (0 to " +
                             formatNumber(Compositor::kScreenSize.height) + ")"};
        point = {*x, *y};
        return std::nullopt;
    }

    std::optional<LineError> tap(Step& step) {
        if (auto error = arguments(2, "tap needs x and y, as in: tap 160 240", step, Step::Kind::Tap))
            return error;
        step.duration = InputScript::kTapDuration;
        return point(3, step.from);
    }

    std::optional<LineError> drag(Step& step) {
        if (auto error = arguments(5, "drag needs x0 y0 x1 y1 and a duration, as in: drag 20 300 300 300 0.5",
                                   step, Step::Kind::Drag))
            return error;
        if (auto error = point(3, step.from))
            return error;
        if (auto error = point(5, step.to))
            return error;
        auto duration = number(tokens_[7]);
        if (!duration)
            return LineError{quoted(tokens_[7].text) + " is not a duration in seconds"};
        if (!(*duration > 0) || *duration > InputScript::kMaxDragDuration)
            return LineError{"the drag's duration must be more than 0 and at most " +
                             formatNumber(InputScript::kMaxDragDuration) + " seconds"};
        step.duration = *duration;
        return std::nullopt;
    }

    std::optional<LineError> key(Step& step) {
        if (auto error = arguments(1, "key needs a key name, as in: key a", step, Step::Kind::Key))
            return error;
        auto name = tokens_[3].quoted ? std::nullopt : keyName(tokens_[3].text);
        if (!name)
            return LineError{"unknown key " + quoted(tokens_[3].text) +
                             " (a character, or return, escape, backspace, tab, space, delete, left, "
                             "right, up, down)"};
        step.text = *name;
        return std::nullopt;
    }

    std::optional<LineError> type(Step& step) {
        if (auto error =
                arguments(1, "type needs a quoted text, as in: type \"hello\"", step, Step::Kind::Type))
            return error;
        const Token& text = tokens_[3];
        if (!text.quoted)
            return LineError{"type needs its text in quotes, as in: type \"hello\""};
        if (text.text.size() > InputScript::kMaxTextLength)
            return LineError{"the text is longer than " + std::to_string(InputScript::kMaxTextLength) +
                             " bytes"};
        if (!isValidUTF8(text.text))
            return LineError{"the text is not valid UTF-8"};
        step.text = text.text;
        return std::nullopt;
    }

    std::optional<LineError> screenshot(Step& step) {
        if (auto error = arguments(1, "screenshot needs a file name, as in: screenshot home.png", step,
                                   Step::Kind::Screenshot))
            return error;
        const Token& name = tokens_[3];
        if (name.quoted || !isPlainPNGName(name.text))
            return LineError{quoted(name.text) +
                             " is not a plain file name ending in .png (letters, digits, '.', '-', '_')"};
        step.text = name.text;
        return std::nullopt;
    }

    std::vector<Token> tokens_;
};

} // namespace

std::string InputScript::Error::description() const {
    return line == 0 ? message : "line " + std::to_string(line) + ": " + message;
}

double InputScript::endTime() const {
    double end = 0;
    for (const Step& step : steps_)
        end = std::max(end, step.at + step.duration);
    return end;
}

void InputScript::appendQuitAtEnd() {
    if (endsWithQuit())
        return;
    Step quit{};
    quit.kind = Step::Kind::Quit;
    quit.at = endTime();
    steps_.push_back(std::move(quit));
}

std::variant<InputScript, InputScript::Error> InputScript::parse(std::string_view text) {
    InputScript script;
    std::size_t lineNumber = 0;
    double touchEnd = 0;
    std::size_t touchLine = 0;
    std::size_t quitLine = 0;
    while (!text.empty()) {
        ++lineNumber;
        std::size_t newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);

        auto tokens = tokenize(line);
        if (auto* error = std::get_if<LineError>(&tokens))
            return Error{lineNumber, error->message};
        if (std::get<std::vector<Token>>(tokens).empty())
            continue;
        auto parsed = LineParser(std::move(std::get<std::vector<Token>>(tokens))).parse();
        if (auto* error = std::get_if<LineError>(&parsed))
            return Error{lineNumber, error->message};
        Step step = std::move(std::get<Step>(parsed));
        step.line = lineNumber;

        if (quitLine != 0)
            return Error{lineNumber, "nothing may follow quit (line " + std::to_string(quitLine) + ")"};
        if (!script.steps_.empty() && step.at < script.steps_.back().at)
            return Error{lineNumber, "the time " + formatNumber(step.at) +
                                         " is before the time of the step before (" +
                                         formatNumber(script.steps_.back().at) + ")"};
        bool touches = step.kind == Step::Kind::Tap || step.kind == Step::Kind::Drag;
        if (touches && touchLine != 0 && step.at < touchEnd)
            return Error{lineNumber, "this touch begins at " + formatNumber(step.at) +
                                         ", before the touch of line " + std::to_string(touchLine) +
                                         " ends (at " + formatNumber(touchEnd) + "); there is one finger"};
        if (touches) {
            touchEnd = step.at + step.duration;
            touchLine = lineNumber;
        }
        if (step.kind == Step::Kind::Quit)
            quitLine = lineNumber;
        if (script.steps_.size() == kMaxSteps)
            return Error{lineNumber, "more than " + std::to_string(kMaxSteps) + " steps"};
        script.steps_.push_back(std::move(step));
    }
    return script;
}

std::variant<InputScript, InputScript::Error> InputScript::load(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return Error{0, "cannot read the script " + quoted(path, 4096) + ": no such file"};
    if (static_cast<std::size_t>(info.st_size) > kMaxFileSize)
        return Error{0, "the script " + quoted(path, 4096) + " is larger than " +
                            std::to_string(kMaxFileSize) + " bytes"};
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return Error{0, "cannot read the script " + quoted(path, 4096)};
    std::string text(kMaxFileSize + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMaxFileSize)
        return Error{0, "the script " + quoted(path, 4096) + " is larger than " +
                            std::to_string(kMaxFileSize) + " bytes"};
    return parse(text);
}
