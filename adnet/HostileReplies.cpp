/*
 * Builds the seeded replies of the hostile mode. For each exchange of the ad client and each
 * request number, reply makes a deterministic generator from the seed and hands it to that
 * exchange's builder, which picks a valid answer or one kind of trouble. The builders share
 * helpers that make wrong JSON values, wrong URLs, broken markup and contacts, and they fall back
 * on anyTrouble for stalls, resets, redirects and error statuses. Huge parts of one reply draw on
 * a single size budget held by that reply's generator, and reply then cuts the body to
 * maximumBodySize. Targets under the landing folder and the loop path get the same answer on every
 * call.
 */
#include "adnet/HostileReplies.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <iterator>
#include <limits>
#include <optional>
#include <utility>

namespace {

constexpr const char* jsonType = "application/json";
constexpr const char* htmlType = "text/html; charset=utf-8";
constexpr const char* stringsType = "text/plain; charset=utf-8";

// Byte buffers never occur in a reply, so one stands for a JSON fragment written as it is: how
// text that no JSON writer would produce (raw invalid UTF-8, broken \u escapes, nesting deeper
// than any reader takes) gets into a reply.
Value rawJSON(std::string text) {
    // The text's bytes are stored unchanged, and appendJSON copies them into the output with no
    // quoting or escaping.
    return Value::data(Bytes(text.begin(), text.end()));
}

// Writes JSON by hand so that hostile text survives. Raw fragments pass through as they are, and
// strings keep bytes of 0x80 and above, so invalid UTF-8 put into a string reaches the reply.
void appendJSON(std::string& out, const Value& value) {
    if (const Bytes* raw = value.asData()) {
        out.append(raw->begin(), raw->end());
    } else if (const std::string* text = value.asString()) {
        // Only what would end the string is escaped; any other byte goes out as it is.
        out += '"';
        for (char c : *text) {
            auto byte = static_cast<unsigned char>(c);
            if (c == '"' || c == '\\') {
                out += '\\';
                out += c;
            } else if (byte < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", byte);
                out += escape;
            } else {
                out += c;
            }
        }
        out += '"';
    } else if (const Array* items = value.asArray()) {
        out += '[';
        for (std::size_t i = 0; i < items->size(); ++i) {
            if (i)
                out += ',';
            appendJSON(out, (*items)[i]);
        }
        out += ']';
    } else if (const Dictionary* entries = value.asDictionary()) {
        out += '{';
        bool first = true;
        for (const auto& [key, item] : *entries) {
            if (!first)
                out += ',';
            first = false;
            // Keys go through the same string escaping as values.
            appendJSON(out, Value::string(key));
            out += ':';
            appendJSON(out, item);
        }
        out += '}';
    } else if (value.isBoolean()) {
        out += value.boolValue() ? "true" : "false";
    } else if (value.isNumber() && value.numberType() == Value::NumberType::Integer) {
        out += std::to_string(value.integerValue());
    } else if (value.isNumber()) {
        char number[40];
        // Seventeen significant digits read back as the same double, so values like -0.0 and
        // 5e-324 come out distinct from 0.
        std::snprintf(number, sizeof number, "%.17g", value.doubleValue());
        out += number;
    } else {
        out += "null";
    }
}

std::string jsonText(const Value& value) {
    std::string out;
    appendJSON(out, value);
    return out;
}

// The CRC-32 that PNG puts after each chunk, computed one bit at a time; 0u - (crc & 1u) is all
// ones when the low bit is set and zero otherwise, so the polynomial is applied only then.
std::uint32_t crc32(std::string_view bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void appendBigEndian(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((value >> shift) & 0xFF);
}

void appendChunk(std::string& png, std::string_view type, std::string_view data) {
    // A chunk is its data length, its type, its data, and a CRC taken over type and data together.
    appendBigEndian(png, static_cast<std::uint32_t>(data.size()));
    std::string typed = std::string(type) + std::string(data);
    png += typed;
    appendBigEndian(png, crc32(typed));
}

// A well-formed PNG header that claims a picture of that size, with no picture data after it.
std::string pngClaiming(std::uint32_t width, std::uint32_t height) {
    // The result always holds the signature, an IHDR chunk and IEND; at 1 by 1 it also serves as
    // the sample image when none is given.
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    appendBigEndian(header, width);
    appendBigEndian(header, height);
    header += std::string("\x08\x06\x00\x00\x00", 5);
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IEND", "");
    return png;
}

// A GIF whose screen and only image claim 65535 x 65535 pixels, with two bytes of picture data.
constexpr char hugeGIF[] = {'G',    'I',    'F', '8', '9', 'a', '\xFF', '\xFF', '\xFF', '\xFF',
                            0,      0,      0,   ',', 0,   0,   0,      0,      '\xFF', '\xFF',
                            '\xFF', '\xFF', 0,   2,   2,   'D', 1,      0,      ';'};

// Byte sequences that are not UTF-8: a lone continuation byte, an overlong "/", a surrogate in
// three bytes, a sequence cut short, bytes that never occur, a code point above U+10FFFF.
const std::array<std::string_view, 7> invalidUTF8 = {
    "\x80", "\xC0\xAF", "\xED\xA0\x80", "\xE2\x82", "\xFF\xFE", "\xF4\x90\x80\x80", "abc\xC3"};
// JSON \u escapes that are not characters: lone surrogates in either order, a surrogate pair cut
// by another character, escapes too short or not hexadecimal, and NUL.
const std::array<std::string_view, 7> invalidUTF16 = {
    "\\ud800", "\\udc00\\ud800", "\\ud83d\\u0041", "\\udbff", "\\u00", "\\uZZZZ", "a\\u0000b"};

constexpr std::string_view landingFolder = "/hostile/landing/";

// The landing page a target of the landing folder names (its query left aside).
std::optional<HostileReplies::LandingPage> landingPageAt(std::string_view target) {
    // Assumes the target starts with landingFolder. The name is what follows, up to any "?" or
    // "#", so "/hostile/landing/canvas-that-leaves.html?left" still names that page.
    std::string_view name = target.substr(landingFolder.size());
    name = name.substr(0, name.find_first_of("?#"));
    // A linear search over the landing pages, comparing against each name plus ".html"; an unknown
    // name gives none.
    for (HostileReplies::LandingPage page : HostileReplies::allLandingPages)
        if (name == std::string(HostileReplies::landingPageName(page)) + ".html")
            return page;
    return std::nullopt;
}

// A page that also passes for the canvas page: the bridge object the application looks for, and
// a cb that reads the title, as the application calls it once the page has loaded.
std::string landingPage(std::string_view title, std::string_view head, std::string_view script) {
    // Title and script are inserted as given, and the title appears both as the document title and
    // as the paragraph text.
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + std::string(title) + "</title>" +
           std::string(head) + "</head><body><p>" + std::string(title) +
           "</p><script>var ravez = {}; function cb(url, title) { return document.title; }\n" +
           std::string(script) + "</script></body></html>\n";
}

} // namespace

// splitmix64: small, fast and the same everywhere, unlike the standard distributions.
class HostileReplies::Random {
public:
    explicit Random(std::uint64_t state) : state_(state) {}

    // Each call advances the state by a fixed step and scrambles the result, so one starting state
    // always yields the same sequence.
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // below(0) is 0, so an empty range still gives an index: random.below(body.size()) on an empty
    // body cuts at 0.
    std::size_t below(std::size_t count) { return count ? static_cast<std::size_t>(next() % count) : 0; }
    // True with chance 1 in count, so oneIn(2) is a coin toss.
    bool oneIn(std::size_t count) { return below(count) == 0; }
    // Works for any list std::size accepts, such as the built-in arrays and std::array used here.
    template <typename List> const auto& pick(const List& list) { return list[below(std::size(list))]; }

    // Each byte takes the low eight bits of one draw.
    std::string bytes(std::size_t count) {
        std::string out(count, '\0');
        for (char& c : out)
            c = static_cast<char>(next() & 0xFF);
        return out;
    }

    // What is left of a body's size for huge parts; each huge part takes from it.
    std::size_t take(std::size_t wanted) {
        // Example: with 100 000 bytes left, take(1 048 576) gives 100 000 and leaves 0, so every
        // later huge part of the same reply comes out empty or shallow.
        std::size_t given = std::min(wanted, budget_);
        budget_ -= given;
        return given;
    }

private:
    std::uint64_t state_;
    // Three quarters of the body limit. Because reply makes a fresh Random for each request, every
    // reply starts with the whole budget.
    std::size_t budget_ = HostileReplies::maximumBodySize * 3 / 4;
};

HostileReplies::HostileReplies(std::uint64_t seed, std::string baseURL, std::vector<Value> validReplies,
                               std::string samplePNG)
    : seed_(seed), baseURL_(std::move(baseURL)), validReplies_(std::move(validReplies)),
      samplePNG_(std::move(samplePNG)) {
    // Builders pick from validReplies_, so an empty dictionary stands in when none are given.
    if (validReplies_.empty())
        validReplies_.push_back(Value::dictionary(Dictionary()));
    // With no sample given, a 1x1 PNG header serves as the sample image, so the image builders
    // always have bytes to cut or flip.
    if (samplePNG_.empty())
        samplePNG_ = pngClaiming(1, 1);
}

// Order matters: "/static/iphone/i18n/" is tested before "/static/", and pages before images. So
// "/static/iphone/i18n/de.strings" is a StringsFile and "/static/x.html" is a Page, not an Image.
HostileReplies::Exchange HostileReplies::exchangeOf(std::string_view path) {
    auto startsWith = [&](std::string_view prefix) { return path.starts_with(prefix); };
    if (path == "/ad_source.php")
        return Exchange::AdReply;
    if (startsWith("/click/"))
        return Exchange::ClickResponse;
    if (startsWith("/static/iphone/i18n/"))
        return Exchange::StringsFile;
    if (startsWith("/pixel/"))
        return Exchange::Pixel;
    if (startsWith("/acquisition/"))
        return Exchange::Acquisition;
    if (startsWith("/suggestions"))
        return Exchange::Suggestions;
    if (startsWith("/landing/") || startsWith("/store/") || startsWith("/affiliate/") ||
        startsWith("/hostile/page/") || startsWith(landingFolder) || path.ends_with(".html"))
        return Exchange::Page;
    if (startsWith("/static/") || startsWith("/hostile/image/"))
        return Exchange::Image;
    return Exchange::Other;
}

HostileReplies::Reply HostileReplies::reply(Exchange exchange, std::uint64_t number,
                                            std::string_view target) const {
    // The generator depends only on the seed, the exchange and the request's number within that
    // exchange, so the fifth click response of a seed is the same however other requests were
    // interleaved.
    Random random(seed_ ^ (static_cast<std::uint64_t>(exchange) + 1) * 0xD6E8FEB86659FD93ull ^
                  number * 0xA0761D6478BD642Full);
    random.next();
    // A target under troublePath asked for trouble, so a normal draw is not accepted for it.
    const bool alwaysTrouble = target.starts_with(troublePath);
    // Landing pages are fixed: the same HTML for every seed and number, or a 404 for an unknown
    // name.
    if (target.starts_with(landingFolder)) {
        Reply landing;
        landing.contentType = htmlType;
        if (auto page = landingPageAt(target)) {
            landing.trouble = landingPageTrouble(*page);
            landing.body = landingPageHTML(*page);
        } else {
            landing.trouble = "no such landing page";
            landing.status = 404;
            landing.body = "<html><body>no such page</body></html>";
        }
        return landing;
    }
    // A loop target answers with a 302 to its own full URL, so following it leads back to itself;
    // anyTrouble and hostileURL hand out such targets.
    if (target.starts_with(std::string(troublePath) + "loop")) {
        Reply loop;
        loop.trouble = "redirect loop";
        loop.status = 302;
        loop.location = baseURL_ + std::string(target);
        return loop;
    }
    // Draws until a choice is accepted. For an ordinary target the first draw is taken. For a
    // troublePath target a normal draw is retried with the advanced generator, 18 draws at most,
    // and after the last one it is replaced by anyTrouble with a random body.
    for (int attempt = 0;; ++attempt) {
        Reply chosen;
        switch (exchange) {
        case Exchange::AdReply:
            chosen = adReply(random);
            break;
        case Exchange::StringsFile:
            chosen = stringsFile(random);
            break;
        case Exchange::Image:
            chosen = image(random);
            break;
        case Exchange::ClickResponse:
            chosen = clickResponse(random);
            break;
        case Exchange::Suggestions:
            chosen = suggestions(random);
            break;
        case Exchange::Page:
            chosen = page(random);
            break;
        case Exchange::Pixel:
        case Exchange::Acquisition:
        case Exchange::Other:
            // One in three of these is valid; the rest get generic trouble with a short plain
            // body.
            if (random.below(3) == 0) {
                chosen.normal = true;
                chosen.trouble = "valid";
            } else {
                chosen = anyTrouble(random, target, "recorded\n", "text/plain");
            }
            break;
        }
        if (!chosen.normal || !alwaysTrouble || attempt > 16) {
            // Reached with a normal draw on a troublePath target only after the last attempt.
            if (chosen.normal && alwaysTrouble)
                chosen = anyTrouble(random, target, "", "text/plain");
            // Whatever a builder produced, the body is cut to maximumBodySize. cutAt is then kept
            // within the body, so a cut chosen before truncation, or left at its default, is still
            // a position in it.
            if (chosen.body.size() > maximumBodySize)
                chosen.body.resize(maximumBodySize);
            chosen.cutAt = std::min(chosen.cutAt, chosen.body.size());
            return chosen;
        }
    }
}

// Generic trouble on top of validBody, or on 1 to 4096 random bytes when validBody is empty; each
// of the nine kinds has chance 1 in 9.
HostileReplies::Reply HostileReplies::anyTrouble(Random& random, std::string_view target,
                                                 const std::string& validBody,
                                                 const std::string& contentType) const {
    Reply reply;
    reply.contentType = contentType;
    reply.body = validBody.empty() ? random.bytes(1 + random.below(4096)) : validBody;
    switch (random.below(9)) {
    case 0: {
        static constexpr int errors[] = {500, 502, 503, 504, 599};
        reply.trouble = "server error";
        reply.status = random.pick(errors);
        if (random.oneIn(2))
            reply.body = "<html><body>Internal Server Error</body></html>";
        break;
    }
    case 1:
        reply.trouble = "empty body";
        reply.body.clear();
        break;
    case 2:
        reply.trouble = "stall before headers";
        reply.delivery = Delivery::StallBeforeHeaders;
        // A quarter, a half, three quarters or all of maximumStallSeconds.
        reply.stallSeconds = maximumStallSeconds * static_cast<double>(1 + random.below(4)) / 4;
        break;
    case 3:
        reply.trouble = "stall mid-body";
        reply.delivery = Delivery::StallMidBody;
        // cutAt lies below the body's size, or is 0 for an empty body.
        reply.cutAt = random.below(reply.body.size());
        reply.stallSeconds = maximumStallSeconds * static_cast<double>(1 + random.below(4)) / 4;
        break;
    case 4:
        reply.trouble = "reset mid-body";
        reply.delivery = Delivery::ResetMidBody;
        reply.cutAt = random.below(reply.body.size());
        break;
    case 5:
        reply.trouble = "redirect loop";
        reply.status = random.oneIn(2) ? 302 : 307;
        // Half of the loops carry the asked-for target after "loop", so the next request lands on
        // the fixed loop answer in reply.
        reply.location = baseURL_ + troublePath + "loop" + (random.oneIn(2) ? std::string(target) : "");
        reply.body.clear();
        break;
    case 6: {
        reply.trouble = "redirect elsewhere";
        reply.status = 301;
        const Value url = hostileURL(random);
        reply.location = url.asString() ? *url.asString() : "";
        // A header cannot hold a line break; the rest of the URL's trouble stays.
        std::erase_if(reply.location, [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
        reply.body.clear();
        break;
    }
    case 7:
        reply.trouble = "garbage";
        // From 1 byte to 64 KiB of random bytes, under the exchange's own content type.
        reply.body = random.bytes(1 + random.below(64 * 1024));
        break;
    default: {
        // Answers without the body they promise or a redirect without a target.
        static constexpr int statuses[] = {204, 301, 304, 404};
        reply.trouble = "status without content";
        reply.status = random.pick(statuses);
        reply.body.clear();
        break;
    }
    }
    return reply;
}

// A URL of one of 22 fixed kinds, chosen evenly: other schemes, malformed URLs, unreachable hosts,
// paths under troublePath of this server, and very long URLs that draw from the size budget.
Value HostileReplies::hostileURL(Random& random) const {
    // Drawn before the kind, so every call uses at least two draws; it gives the itms URL and the
    // troublePath URLs distinct numbers from 0 to 999.
    const std::string number = std::to_string(random.below(1000));
    switch (random.below(22)) {
    case 0:
        return Value::string("");
    case 1:
        return Value::string("file:///etc/passwd");
    case 2:
        return Value::string("javascript:alert(document.cookie)");
    case 3:
        return Value::string("http://");
    case 4:
        return Value::string("http://[::1");
    case 5:
        return Value::string("ftp://127.0.0.1/x");
    case 6:
        return Value::string("tel:");
    case 7:
        return Value::string("ravez://closecanvas");
    case 8:
        return Value::string("itms://itunes.example/app/" + number);
    case 9:
        return Value::string("data:text/html,<script>alert(1)</script>");
    case 10:
        return Value::string("../../x");
    case 11:
        return Value::string("//evil.invalid/x");
    case 12:
        return Value::string("http://127.0.0.1:1/refused");
    case 13:
        return Value::string(baseURL_ + troublePath + "loop/" + number);
    case 14:
        return Value::string(baseURL_ + troublePath + "image/" + number + ".png");
    case 15:
        return Value::string(baseURL_ + troublePath + "page/" + number + ".html");
    case 16:
        return Value::string("http://" + std::string(random.take(64 * 1024), 'a') + ".invalid/");
    case 17:
        return Value::string(baseURL_ + "/landing/../../../etc/passwd");
    case 18:
        return Value::string("http://x.invalid/\r\nSet-Cookie: a=b");
    case 19:
        return Value::string("tel://555-0134;ext=" + std::string(random.take(4096), '9'));
    case 20:
        return Value::string(std::string("http://127.0.0.1/") + std::string(random.pick(invalidUTF8)));
    default:
        return Value::string("mailto:a@b.invalid?body=%00%ZZ");
    }
}

// A value of the wrong type or with extreme content, from 16 kinds chosen evenly, used wherever a
// builder replaces a field.
Value HostileReplies::hostileValue(Random& random) const {
    switch (random.below(16)) {
    case 0:
        return Value::null();
    case 1:
        return Value::boolean(random.oneIn(2));
    case 2: {
        static constexpr std::int64_t integers[] = {0,
                                                    -1,
                                                    1,
                                                    std::numeric_limits<std::int64_t>::max(),
                                                    std::numeric_limits<std::int64_t>::min(),
                                                    2147483648LL};
        return Value::integer(random.pick(integers));
    }
    case 3: {
        static constexpr double numbers[] = {1e308, -1e308, 5e-324, -0.0, 0.5, 1e20};
        return Value::number(random.pick(numbers));
    }
    case 4:
        return Value::string("");
    case 5: {
        static constexpr std::size_t sizes[] = {1024, 64 * 1024, 512 * 1024, 2 * 1024 * 1024};
        // The chosen size is capped by the remaining budget: asking for 2 MiB with 300 KiB left
        // gives 300 KiB of "W".
        return Value::string(std::string(random.take(random.pick(sizes)), 'W'));
    }
    case 6:
        return rawJSON("\"x" + std::string(random.pick(invalidUTF8)) + "y\"");
    case 7:
        return rawJSON("\"x" + std::string(random.pick(invalidUTF16)) + "y\"");
    case 8:
        return Value::array(Array{});
    case 9:
        return Value::dictionary(Dictionary());
    case 10:
        return Value::array(
            {Value::null(), Value::integer(1), Value::string("x"), Value::dictionary(Dictionary())});
    case 11: {
        static constexpr std::size_t depths[] = {64, 1000, 20000, 200000};
        // Each level costs an opening and a closing mark, so twice the depth is taken from the
        // budget: a depth of 200 000 with 150 000 bytes left becomes 75 000.
        std::size_t depth = random.take(random.pick(depths) * 2) / 2;
        bool arrays = random.oneIn(2);
        std::string text;
        for (std::size_t i = 0; i < depth; ++i)
            text += arrays ? "[" : "{\"a\":";
        text += "1";
        for (std::size_t i = 0; i < depth; ++i)
            text += arrays ? "]" : "}";
        return rawJSON(std::move(text));
    }
    case 12:
        return Value::string(std::string("a\0b\r\nc\td\x1b[31m", 12));
    case 13:
        return hostileURL(random);
    case 14:
        return Value::string("12abc");
    default:
        return Value::string("../../x");
    }
}

// Replaces the whole value with chance 1 in 2 at depth 0 and 1 in 5 deeper down. Otherwise a
// dictionary loses each key with chance 1 in 8, an array keeps every item, each kept item is
// mutated in turn, and any other value stays as it is.
Value HostileReplies::mutated(Random& random, const Value& value, int depth) const {
    if (random.oneIn(depth == 0 ? 2 : 5))
        return hostileValue(random);
    if (const Dictionary* entries = value.asDictionary()) {
        Dictionary out;
        for (const auto& [key, item] : *entries) {
            if (random.oneIn(8))
                continue; // a missing key
            out.set(key, mutated(random, item, depth + 1));
        }
        return Value::dictionary(std::move(out));
    }
    if (const Array* items = value.asArray()) {
        Array out;
        for (const Value& item : *items)
            out.push_back(mutated(random, item, depth + 1));
        return Value::array(std::move(out));
    }
    return value;
}

// Starts from the markup of a valid reply that has a dictionary there. The first such reply is
// taken, then each later one replaces it with chance 1 in 2; with none, it starts from an empty
// dictionary.
Value HostileReplies::hostileMarkup(Random& random) const {
    const Value* flex = nullptr;
    for (const Value& reply : validReplies_)
        if (reply["markup"].isDictionary() && (!flex || random.oneIn(2)))
            flex = &reply["markup"];
    const Value base = flex ? *flex : Value::dictionary(Dictionary());
    // A label view whose frame is x, y, width and height.
    auto label = [&](double x, double y, double w, double h) {
        return Value::dictionary(Dictionary{
            {"t", Value::string("l")},
            {"f", Value::array({Value::number(x), Value::number(y), Value::number(w), Value::number(h)})},
            {"x", Value::string("hostile")}});
    };
    switch (random.below(5)) {
    case 0:
        return mutated(random, base, 1);
    case 1: {
        // Frames no screen has.
        Array views;
        for (double size : {1e9, -1e9, 1e308, 0.0, -0.0, 5e-324})
            views.push_back(label(size, -size, size, size));
        return Value::dictionary(Dictionary{{"v", Value::array(std::move(views))}});
    }
    case 2: {
        // Many views.
        Array views;
        // Between 100 and 3099 labels.
        std::size_t count = 100 + random.below(3000);
        for (std::size_t i = 0; i < count; ++i)
            views.push_back(label(static_cast<double>(i % 320), 0, 10, 10));
        return Value::dictionary(Dictionary{{"v", Value::array(std::move(views))}});
    }
    case 3: {
        // Pages inside pages.
        static constexpr std::size_t depths[] = {8, 64, 400};
        Value inner = label(0, 0, 10, 10);
        // Wraps the label 8, 64 or 400 times, each level a page view that holds the level below.
        for (std::size_t i = random.pick(depths); i > 0; --i)
            inner = Value::dictionary(Dictionary{
                {"t", Value::string("p")},
                {"f", Value::array(
                          {Value::integer(0), Value::integer(0), Value::integer(320), Value::integer(48)})},
                {"p", Value::array({Value::dictionary(Dictionary{{"v", Value::array({inner})}})})}});
        return Value::dictionary(Dictionary{{"v", Value::array({inner})}});
    }
    default: {
        // Images named that are not there, or that are trouble; animations of nonsense.
        Dictionary images;
        images.set("icon", Value::dictionary(Dictionary{{"u", hostileURL(random)}}));
        images.set("broken", Value::dictionary(
                                 Dictionary{{"u", Value::string(baseURL_ + troublePath + "image/m.png")}}));
        // Only "kp" is a plain string; every other field of the animation is a hostile value, and
        // the same animation is attached to all three images.
        Dictionary animation{{"t", hostileValue(random)},  {"kp", Value::string("transform")},
                             {"vt", hostileValue(random)}, {"vs", hostileValue(random)},
                             {"kt", hostileValue(random)}, {"d", hostileValue(random)}};
        Array views;
        // "missing" names no entry of the images dictionary.
        for (const char* name : {"icon", "broken", "missing"})
            views.push_back(
                Value::dictionary(Dictionary{{"t", Value::string("i")},
                                             {"$", Value::string(name)},
                                             {"f", Value::array({Value::integer(0), Value::integer(0),
                                                                 Value::integer(40), Value::integer(40)})},
                                             {"a", Value::array({Value::dictionary(animation)})}}));
        return Value::dictionary(
            Dictionary{{"$", Value::dictionary(std::move(images))}, {"v", Value::array(std::move(views))}});
    }
    }
}

// Starts from one valid reply, which must be a dictionary. Nine of 24 draws send it unchanged,
// draws 17 to 19 give generic trouble around it, and each other draw is one kind of damage.
HostileReplies::Reply HostileReplies::adReply(Random& random) const {
    Reply reply;
    reply.contentType = jsonType;
    const Value& valid = random.pick(validReplies_);
    const Dictionary& entries = *valid.asDictionary();
    // Copies the reply, keeping each key and putting change(key, value) in place of its value.
    auto withEach = [&](auto change) {
        Dictionary out;
        for (const auto& [key, item] : entries)
            out.set(key, change(key, item));
        return Value::dictionary(std::move(out));
    };
    switch (random.below(24)) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 20:
    case 21:
    case 22:
    case 23:
        reply.trouble = "valid";
        // Here the valid answer carries its own body, the chosen valid reply as JSON, instead of
        // being marked normal.
        reply.body = jsonText(valid);
        break;
    case 5:
        reply.trouble = "wrong types for every key";
        reply.body =
            jsonText(withEach([&](const std::string&, const Value&) { return hostileValue(random); }));
        break;
    case 6:
        reply.trouble = "wrong types";
        // Mutation starts at depth 1, so the whole reply is replaced only with chance 1 in 5.
        reply.body = jsonText(mutated(random, valid, 1));
        break;
    case 7: {
        reply.trouble = "missing keys";
        Dictionary out;
        for (const auto& [key, item] : entries)
            if (random.oneIn(2))
                out.set(key, item);
        reply.body = jsonText(Value::dictionary(std::move(out)));
        break;
    }
    case 8:
        reply.trouble = "huge strings";
        reply.body = jsonText(withEach([&](const std::string&, const Value& item) {
            // Only strings grow: the first one takes up to 1 MiB from the budget, and later ones
            // get what is left.
            return item.isString()
                       ? Value::string(*item.asString() + std::string(random.take(1024 * 1024), 'H'))
                       : item;
        }));
        break;
    case 9: {
        reply.trouble = "deep nesting";
        // Up to 100 000 levels, fewer when the budget is short.
        std::size_t depth = random.take(100000 * 2) / 2;
        reply.body = std::string(depth, '[') + jsonText(valid) + std::string(depth, ']');
        // Half the time the nesting goes into the markup's views instead of around the whole
        // reply.
        if (random.oneIn(2))
            reply.body = "{\"6\":\"url\",\"jsonp_url\":\"x\",\"markup\":{\"v\":" + std::string(depth, '[') +
                         std::string(depth, ']') + "}}";
        break;
    }
    case 10:
        reply.trouble = "invalid UTF-8";
        reply.body = jsonText(withEach([&](const std::string&, const Value& item) {
            return item.isString()
                       ? rawJSON("\"" + *item.asString() + std::string(random.pick(invalidUTF8)) + "\"")
                       : item;
        }));
        break;
    case 11:
        reply.trouble = "invalid UTF-16 escapes";
        reply.body = jsonText(withEach([&](const std::string&, const Value& item) {
            return item.isString() ? rawJSON("\"" + std::string(random.pick(invalidUTF16)) + "\"") : item;
        }));
        break;
    case 12: {
        static constexpr const char* notObjects[] = {"[]",   "[{\"6\":\"url\"}]", "\"text\"",   "42", "null",
                                                     "true", "{\"6\":\"url\",}",  "{'6':'url'}"};
        reply.trouble = "not an object";
        reply.body = random.pick(notObjects);
        break;
    }
    case 13: {
        reply.trouble = "truncated";
        std::string text = jsonText(valid);
        // A strict prefix, anywhere from empty to all but the last byte.
        reply.body = text.substr(0, random.below(text.size()));
        break;
    }
    case 14: {
        static constexpr const char* names[] = {
            "../../x", "../../../../etc/passwd", "/tmp/x", "a/b", "..", ".", "x%2F..%2Fy", "con", "~", ""};
        reply.trouble = "hostile icon names";
        Dictionary out = entries;
        // Key "18" always gets a hostile name; "204" is replaced only when the reply already has
        // it.
        out.set("18", Value::string(random.pick(names)));
        if (out.contains("204"))
            out.set("204",
                    Value::string(random.oneIn(2) ? "../../x" : std::string(troublePath) + "image/204.png"));
        reply.body = jsonText(Value::dictionary(std::move(out)));
        break;
    }
    case 15: {
        reply.trouble = "hostile URLs";
        Dictionary out = entries;
        for (const char* key : {"jsonp_url", "cpm_url", "tracking_pixel", "suggestion_url", "22"})
            if (random.oneIn(2))
                out.set(key, hostileURL(random));
        if (random.oneIn(3))
            out.set("banner", Value::string(baseURL_ + troublePath + "image/banner.png"));
        reply.body = jsonText(Value::dictionary(std::move(out)));
        break;
    }
    case 16: {
        reply.trouble = "hostile markup";
        Dictionary out = entries;
        out.remove("204");
        out.set("markup", hostileMarkup(random));
        reply.body = jsonText(Value::dictionary(std::move(out)));
        break;
    }
    default:
        // Generic trouble wraps the valid reply's JSON, with /ad_source.php as its target.
        return anyTrouble(random, "/ad_source.php", jsonText(valid), jsonType);
    }
    return reply;
}

// A contact whose text fields each get a line that breaks a vCard, invalid UTF-8, up to 256 KiB of
// text, or a hostile value; the lists also use the breaking text as a key.
Value HostileReplies::hostileContact(Random& random) const {
    const std::string breaking = "A;B,C\\\r\nEND:VCARD\r\nBEGIN:VCARD\r\nFN:Evil\r\n";
    auto text = [&]() {
        switch (random.below(4)) {
        case 0:
            return Value::string(breaking);
        case 1:
            return rawJSON("\"x" + std::string(random.pick(invalidUTF8)) + "\"");
        case 2:
            return Value::string(std::string(random.take(256 * 1024), 'C'));
        default:
            return hostileValue(random);
        }
    };
    Dictionary contact;
    for (const char* key : {"organization", "firstname", "lastname", "note"})
        contact.set(key, text());
    for (const char* key : {"phonenums", "emails", "links"})
        contact.set(key, random.oneIn(3)
                             ? hostileValue(random)
                             : Value::dictionary(Dictionary{{"work", text()}, {breaking, text()}}));
    contact.set(
        "addresses",
        random.oneIn(3)
            ? hostileValue(random)
            : Value::dictionary(Dictionary{
                  {"work", Value::dictionary(Dictionary{
                               {"Street", text()}, {"City", text()}, {"ZIP", hostileValue(random)}})}}));
    static constexpr const char* pictures[] = {"/static/iphone/ads/micks-hardware-logo.png",
                                               "/hostile/image/contact.png"};
    // The picture is a hostile URL one time in three, else one of two paths on this server.
    contact.set("image",
                random.oneIn(3) ? hostileURL(random) : Value::string(baseURL_ + random.pick(pictures)));
    return Value::dictionary(std::move(contact));
}

// Six of 17 draws are valid and marked normal. Two send a redirect to a random landing page,
// reported under that page's trouble name. Draws 12 to 14 wrap a valid redirect in generic
// trouble.
HostileReplies::Reply HostileReplies::clickResponse(Random& random) const {
    Reply reply;
    reply.contentType = jsonType;
    switch (random.below(17)) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
        reply.normal = true;
        reply.trouble = "valid";
        break;
    case 15:
    case 16: {
        const LandingPage landing = random.pick(allLandingPages);
        reply.trouble = landingPageTrouble(landing);
        reply.body = jsonText(Value::dictionary(
            Dictionary{{"redirect_url", Value::string(baseURL_ + landingPagePath(landing))}}));
        break;
    }
    case 6:
        reply.trouble = "hostile redirect";
        reply.body = jsonText(Value::dictionary(Dictionary{{"redirect_url", hostileURL(random)}}));
        break;
    case 7:
        reply.trouble = "hostile acquisition";
        reply.body = jsonText(Value::dictionary(
            Dictionary{{"redirect_url", hostileURL(random)}, {"acquisition_url", hostileURL(random)}}));
        break;
    case 8:
        reply.trouble = "hostile contact";
        reply.body = jsonText(Value::dictionary(
            Dictionary{{"acquisition_url", hostileURL(random)}, {"contact", hostileContact(random)}}));
        break;
    case 9:
        reply.trouble = "wrong types";
        reply.body =
            jsonText(random.oneIn(2) ? hostileValue(random)
                                     : Value::dictionary(Dictionary{{"redirect_url", hostileValue(random)},
                                                                    {"acquisition_url", hostileValue(random)},
                                                                    {"contact", hostileValue(random)}}));
        break;
    case 10:
        reply.trouble = "invalid text";
        // The invalid bytes and escapes go into the JSON string as they are, right after the
        // landing path.
        reply.body = "{\"redirect_url\":\"" + baseURL_ + "/landing/" + std::string(random.pick(invalidUTF8)) +
                     std::string(random.pick(invalidUTF16)) + "\"}";
        break;
    case 11: {
        reply.trouble = "deep nesting";
        std::size_t depth = random.take(100000 * 2) / 2;
        // Nested arrays stand as the contact, with the depth capped by the budget as in the other
        // deep replies.
        reply.body = "{\"contact\":" + std::string(depth, '[') + std::string(depth, ']') + "}";
        break;
    }
    default:
        return anyTrouble(random, "/click/x", "{\"redirect_url\":\"" + baseURL_ + "/landing/horn-pro.html\"}",
                          jsonType);
    }
    return reply;
}

// Four of 17 draws are valid; draws 14 to 16 put generic trouble on a one-line valid file.
HostileReplies::Reply HostileReplies::stringsFile(Random& random) const {
    Reply reply;
    reply.contentType = stringsType;
    const std::string valid = "\"Cancel\" = \"Annuler\";\n";
    switch (random.below(17)) {
    case 0:
    case 1:
    case 2:
    case 3:
        reply.normal = true;
        reply.trouble = "valid";
        break;
    case 4:
        reply.trouble = "an array";
        reply.body = "( \"Cancel\", \"Annuler\" )";
        break;
    case 5:
        reply.trouble = "a string";
        reply.body = "\"just text\"";
        break;
    case 6:
        reply.trouble = "an XML array";
        reply.body =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><array><string>Cancel"
            "</string><integer>7</integer><dict><key>a</key><data>AAEC</data></dict></array></plist>\n";
        break;
    case 7:
        reply.trouble = "a binary header and garbage";
        // A binary plist signature followed by 1 to 4096 random bytes.
        reply.body = "bplist00" + random.bytes(1 + random.below(4096));
        break;
    case 8: {
        reply.trouble = "deep nesting";
        std::size_t depth = random.take(100000 * 2) / 2;
        reply.body = random.oneIn(2) ? std::string(depth, '(') + std::string(depth, ')')
                                     : std::string(depth, '{') + std::string(depth, '}');
        break;
    }
    case 9:
        reply.trouble = "invalid UTF-8";
        reply.body = "\"Cancel\" = \"" + std::string(random.pick(invalidUTF8)) + "\";\n";
        break;
    case 10:
        reply.trouble = "odd UTF-16";
        // Six fixed bytes and an odd number of random ones (1 + 2k), so the body's length is
        // always odd.
        reply.body = std::string("\xFF\xFE\"\0C\0", 6) + random.bytes(1 + 2 * random.below(64));
        break;
    case 11: {
        reply.trouble = "huge";
        std::size_t size = random.take(3 * 1024 * 1024);
        // Adds whole lines of about 215 bytes until the size is reached, so the body can pass the
        // size by up to one line.
        for (std::size_t i = 0; reply.body.size() < size; ++i)
            reply.body += "\"key" + std::to_string(i) + "\" = \"" + std::string(200, 'v') + "\";\n";
        break;
    }
    case 12:
        reply.trouble = "unterminated";
        reply.body = random.oneIn(2) ? "\"Cancel\" = \"Annu" : "/* a comment that never ends";
        break;
    case 13:
        reply.trouble = "broken escapes";
        reply.body = "\"Cancel\" = \"\\UD800\\ud800\\U\\x\\0\";\n\"a\" = \"\\\";\n";
        break;
    default:
        return anyTrouble(random, "/static/iphone/i18n/x.strings", valid, stringsType);
    }
    return reply;
}

// Two in three draws are valid at once, and 6 of 18 of the rest, so 7 in 9 images are valid
// overall; draws 15 to 17 of the rest give generic trouble on the sample.
HostileReplies::Reply HostileReplies::image(Random& random) const {
    Reply reply;
    reply.contentType = "image/png";
    // Most images are valid: an ad needs two or more, and the client should get to show and
    // click ads as well as fail them.
    if (random.below(3) != 0) {
        reply.normal = true;
        reply.trouble = "valid";
        return reply;
    }
    switch (random.below(18)) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
        reply.normal = true;
        reply.trouble = "valid";
        break;
    case 6:
        reply.trouble = "garbage";
        reply.body = random.bytes(1 + random.below(64 * 1024));
        break;
    case 7:
        reply.trouble = "truncated";
        // A strict prefix of the sample, possibly empty.
        reply.body = samplePNG_.substr(0, random.below(samplePNG_.size()));
        break;
    case 8: {
        static constexpr std::uint32_t sides[] = {0, 1, 4097, 100000, 0x7FFFFFFF, 0xFFFFFFFF};
        reply.trouble = "a size no one can hold";
        // Width and height are drawn separately, so 0 by 0xFFFFFFFF is as likely as 1 by 1.
        reply.body = pngClaiming(random.pick(sides), random.pick(sides));
        break;
    }
    case 9:
        reply.trouble = "a huge GIF screen";
        reply.contentType = "image/gif";
        reply.body = std::string(std::begin(hugeGIF), std::end(hugeGIF));
        break;
    case 10:
        reply.trouble = "SVG";
        reply.contentType = "image/svg+xml";
        reply.body =
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"38\" height=\"38\"><rect width=\"38\" "
            "height=\"38\"/></svg>";
        break;
    case 11:
        reply.trouble = "a JPEG start and garbage";
        reply.contentType = "image/jpeg";
        reply.body = "\xFF\xD8\xFF\xE0" + random.bytes(1 + random.below(8192));
        break;
    case 12:
        reply.trouble = "huge";
        // The sample followed by as many random bytes as the budget still gives.
        reply.body = samplePNG_ + random.bytes(random.take(maximumBodySize));
        break;
    case 13: {
        reply.trouble = "a flipped byte";
        reply.body = samplePNG_;
        // Leaves the first 16 bytes alone (the signature plus the IHDR length and type) and XORs
        // one later byte with 1 to 255, so that byte always changes; a sample of 16 bytes or fewer
        // goes out unchanged.
        if (reply.body.size() > 16)
            reply.body[16 + random.below(reply.body.size() - 16)] ^= static_cast<char>(1 + random.below(255));
        break;
    }
    case 14:
        reply.trouble = "a page";
        reply.body = "<html><body>not an image</body></html>";
        break;
    default:
        return anyTrouble(random, "/static/x.png", samplePNG_, "image/png");
    }
    return reply;
}

// Four of 13 draws are valid; draws 10 to 12 put generic trouble on an empty list.
HostileReplies::Reply HostileReplies::suggestions(Random& random) const {
    Reply reply;
    reply.contentType = jsonType;
    switch (random.below(13)) {
    case 0:
    case 1:
    case 2:
    case 3:
        reply.normal = true;
        reply.trouble = "valid";
        break;
    case 4:
        reply.trouble = "not a list";
        reply.body = jsonText(Value::dictionary(Dictionary{{"data", hostileValue(random)}}));
        break;
    case 5:
        reply.trouble = "wrong entries";
        reply.body = jsonText(Value::dictionary(Dictionary{
            {"data", Value::array({Value::integer(1), Value::null(), Value::dictionary(Dictionary()),
                                   Value::array(Array{}), hostileValue(random), Value::string("x")})}}));
        break;
    case 6: {
        reply.trouble = "huge list";
        Array data;
        // 20 000 entries, not taken from the budget; reply cuts the body if it comes out too long.
        for (std::size_t i = 0; i < 20000; ++i)
            data.push_back(Value::string("suggestion " + std::to_string(i)));
        reply.body = jsonText(Value::dictionary(Dictionary{{"data", Value::array(std::move(data))}}));
        break;
    }
    case 7:
        reply.trouble = "not an object";
        reply.body = random.oneIn(2) ? "[\"a\",\"b\"]" : "\"data\"";
        break;
    case 8:
        reply.trouble = "invalid text";
        reply.body = "{\"data\":[\"" + std::string(random.pick(invalidUTF8)) + "\",\"" +
                     std::string(random.pick(invalidUTF16)) + "\"]}";
        break;
    case 9: {
        reply.trouble = "deep nesting";
        std::size_t depth = random.take(100000 * 2) / 2;
        reply.body = "{\"data\":" + std::string(depth, '[') + std::string(depth, ']') + "}";
        break;
    }
    default:
        return anyTrouble(random, "/suggestions", "{\"data\":[]}", jsonType);
    }
    return reply;
}

// Four of 17 draws are valid and three serve a landing page's HTML directly; draws 10 to 13 put
// generic trouble on a plain page.
HostileReplies::Reply HostileReplies::page(Random& random) const {
    Reply reply;
    reply.contentType = htmlType;
    switch (random.below(17)) {
    case 0:
    case 1:
    case 2:
    case 3:
        reply.normal = true;
        reply.trouble = "valid";
        break;
    case 14:
    case 15:
    case 16: {
        // Served where the page was asked for: in place of the canvas page, the bridge obeys it.
        const LandingPage landing = random.pick(allLandingPages);
        reply.trouble = landingPageTrouble(landing);
        reply.body = landingPageHTML(landing);
        break;
    }
    case 4: {
        reply.trouble = "huge";
        std::size_t size = random.take(3 * 1024 * 1024);
        reply.body = "<html><body>";
        // Adds whole paragraphs until the size is reached; no closing tags follow.
        while (reply.body.size() < size)
            reply.body += "<p>clatter clatter clatter clatter clatter clatter clatter</p>\n";
        break;
    }
    case 5:
        reply.trouble = "garbage";
        reply.body = random.bytes(1 + random.below(64 * 1024));
        break;
    case 6:
        reply.trouble = "invalid UTF-8";
        reply.body = "<html><body>" + std::string(random.pick(invalidUTF8)) + "</body></html>";
        break;
    case 7:
        reply.trouble = "leaves for elsewhere";
        reply.body =
            "<html><head><meta http-equiv=\"refresh\" content=\"0;url=file:///etc/passwd\"></head><body>"
            "<script>window.open('javascript:1');location='tel:555'+'0'.repeat(5000);</script></body></html>";
        break;
    case 8:
        // Busy for a bounded while, as a page that hogs its renderer.
        reply.trouble = "busy script";
        // Loops for about two seconds by the clock, then ends.
        reply.body = "<html><body><script>for (const t = Date.now(); Date.now() - t < 2000;) "
                     "{}</script></body></html>";
        break;
    case 9:
        reply.trouble = "hostile bridge";
        reply.body = "<html><body><script>location='ravez://launch?url=file:///etc/passwd';"
                     "setTimeout(function(){location='ravez://closecanvas?'+'%'.repeat(100)},10);</script>"
                     "<a href=\"ravez://launch?url=\">x</a></body></html>";
        break;
    default:
        return anyTrouble(random, "/landing/x.html", "<html><body>a landing page</body></html>", htmlType);
    }
    return reply;
}

// Each name plus ".html" is a file name under the landing folder, and landingPageAt matches
// against these, so renaming one changes its URL.
std::string_view HostileReplies::landingPageName(LandingPage page) {
    switch (page) {
    case LandingPage::RefreshLoop:
        return "refresh-loop";
    case LandingPage::BusyTitle:
        return "busy-title";
    case LandingPage::AlertingTitle:
        return "alerting-title";
    case LandingPage::AlertLoop:
        return "alert-loop";
    case LandingPage::TelFlood:
        return "tel-flood";
    case LandingPage::PopupFlood:
        return "popup-flood";
    case LandingPage::HugeTitle:
        return "huge-title";
    case LandingPage::MemoryHog:
        return "memory-hog";
    case LandingPage::CanvasThatLeaves:
        return "canvas-that-leaves";
    }
    // Reached only for a value outside the enumeration.
    return "unknown";
}

std::string HostileReplies::landingPagePath(LandingPage page) {
    // For example "/hostile/landing/alert-loop.html", which reply answers with that page's HTML.
    return std::string(landingFolder) + std::string(landingPageName(page)) + ".html";
}

std::string HostileReplies::landingPageTrouble(LandingPage page) {
    return "landing page " + std::string(landingPageName(page));
}

bool HostileReplies::isFixedTarget(std::string_view target) {
    // True for the targets that reply answers before using the generator, whose answers do not
    // depend on the seed or the number.
    return target.starts_with(landingFolder) || target.starts_with(std::string(troublePath) + "loop");
}

std::string HostileReplies::landingPageHTML(LandingPage page) {
    switch (page) {
    case LandingPage::RefreshLoop:
        // Refreshes at once to its own path, again and again.
        return landingPage(
            "Refresh", "<meta http-equiv=\"refresh\" content=\"0;url=" + landingPagePath(page) + "\">", "");
    case LandingPage::BusyTitle:
        // The title getter never returns, so reading the title, whether by the page's own timer or
        // by the application's cb, hangs the script.
        return landingPage("Busy title", "",
                           "Object.defineProperty(document, 'title', {get() { while (true) {} }});\n"
                           "setTimeout(function () { void document.title; }, 300);");
    case LandingPage::AlertingTitle:
        // Every read of the title raises an alert before returning the title.
        return landingPage("Alerting title", "",
                           "Object.defineProperty(document, 'title', "
                           "{get() { alert('The title'); return 'Alerting title'; }});\n"
                           "setTimeout(function () { void document.title; }, 300);");
    case LandingPage::AlertLoop:
        // A numbered alert every 50 ms.
        return landingPage("Alerts", "",
                           "var shown = 0;\nsetInterval(function () { alert('Alert ' + ++shown); }, 50);");
    case LandingPage::TelFlood:
        // Straight to the scheme, and through the bridge, which obeys the canvas page.
        return landingPage(
            "Calls", "",
            "var calls = 0;\nsetInterval(function () {\n"
            "  var number = 'tel:555' + (1000 + calls % 9000);\n"
            "  location = ++calls % 2 ? number : 'ravez://launch?url=' + encodeURIComponent(number);\n"
            "}, 50);");
    case LandingPage::PopupFlood:
        // Opens popupFloodCount empty windows in one go.
        return landingPage("Popups", "",
                           "for (var i = 0; i < " + std::to_string(popupFloodCount) +
                               "; ++i) window.open('');");
    case LandingPage::HugeTitle:
        // Sets a title of 24 Mi characters once.
        return landingPage("Huge title", "", "document.title = 'x'.repeat(24 * 1024 * 1024);");
    case LandingPage::MemoryHog:
        // Half in array buffers (outside the script heap), half in script arrays; the title says
        // when it has stopped.
        return landingPage("Hog", "",
                           "var hoard = [], held = 0, step = 16 * 1024 * 1024;\n"
                           "function grow() {\n"
                           "  if (held >= " +
                               std::to_string(memoryHogBytes) +
                               ") {\n"
                               "    document.title = 'Hoarded ' + (held / 1048576) + ' MB';\n"
                               "    return;\n"
                               "  }\n"
                               "  var bytes = new Uint8Array(step / 2);\n"
                               "  bytes.fill(7);\n"
                               "  var numbers = new Array(step / 16);\n"
                               "  numbers.fill(0.5);\n"
                               "  hoard.push(bytes, numbers);\n"
                               "  held += step;\n"
                               "  setTimeout(grow, 0);\n"
                               "}\n"
                               "grow();");
    case LandingPage::CanvasThatLeaves:
        // Leaves, and from where it went asks to close the canvas, which only the canvas page may.
        return landingPage("Leaving", "",
                           "if (location.search === '?left')\n"
                           "  setTimeout(function () { location = 'ravez://closecanvas'; }, 100);\n"
                           "else\n"
                           "  setTimeout(function () { location = '" +
                               landingPagePath(page) + "?left'; }, 200);");
    }
    // Reached only for a value outside the enumeration.
    return landingPage("Unknown", "", "");
}
