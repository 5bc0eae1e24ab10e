/*
 * Checks adnet's input handling one case table at a time: the inventory loader's refusals and URL
 * filling, the server refusing a broken content folder, command-line parsing, where the content
 * folder is looked up, query-string decoding, and UTF-8 repair with JSON writing. Most tables
 * stream the case's input into the failure message, so a failing row names itself. These tests
 * call static functions directly, and only AdnetServer's constructor is built, to see it throw.
 */
#include "adnet/AdInventory.h"
#include "adnet/AdnetOptions.h"
#include "adnet/AdnetServer.h"
#include "adnet/JsonWriter.h"
#include "adnet/QueryString.h"
#include "adnet/Utf8Text.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

TEST(AdnetInventory, RefusesWhatIsNoInventory) {
    // A row passes when parsing fails and `problem` contains this fragment anywhere, so the full
    // message may say more.
    struct Case {
        const char* text;
        const char* problem; // part of the reason given
    };
    // Rows run from whole-document faults (empty text, an array) to per-ad faults (missing or
    // path-like id, a repeated id, a non-object reply or click, a "rotate" of false) and per-image
    // faults (zero or 5000 width, a colour given as a word, a name with a slash).
    const Case cases[] = {
        {"", "not a JSON object"},
        {"[1, 2]", "not a JSON object"},
        {R"({"ads": {}})", "no \"ads\""},
        {R"({"ads": []})", "no \"ads\""},
        {R"({"ads": [{"reply": {}}]})", "plain id"},
        {R"({"ads": [{"id": "../x", "reply": {}}]})", "plain id"},
        {R"({"ads": [{"id": "a", "reply": {}}, {"id": "a", "reply": {}}]})", "used twice"},
        {R"({"ads": [{"id": "a", "reply": "text"}]})", "no \"reply\""},
        {R"({"ads": [{"id": "a", "reply": {}, "click": []}]})", "\"click\""},
        {R"({"ads": [{"id": "a", "reply": {}, "rotate": false}]})", "rotation"},
        {R"({"ads": [{"id": "a", "reply": {}}], "images": [{"name": "i", "width": 0, "height": 5,
             "colors": ["#000000"]}]})",
         "size"},
        {R"({"ads": [{"id": "a", "reply": {}}], "images": [{"name": "i", "width": 5000, "height": 5,
             "colors": ["#000000"]}]})",
         "size"},
        {R"({"ads": [{"id": "a", "reply": {}}], "images": [{"name": "i", "width": 5, "height": 5,
             "colors": ["red"]}]})",
         "colour"},
        {R"({"ads": [{"id": "a", "reply": {}}], "images": [{"name": "i/j", "width": 5, "height": 5,
             "colors": ["#000000"]}]})",
         "plain name"},
    };
    for (const Case& c : cases) {
        std::string problem;
        EXPECT_FALSE(AdInventory::fromJSON(c.text, problem)) << c.text;
        // find, not equality: only the quoted fragment has to appear in the message.
        EXPECT_NE(problem.find(c.problem), std::string::npos) << c.text << " gave: " << problem;
    }
}

// A served reply fills in "jsonp_url", "cpm_url" and "tracking_pixel" from the base URL and the ad
// id, and replaces every "${base}" inside the ad's own strings, however deeply nested.
TEST(AdnetInventory, ServedRepliesGetTheNetworkURLsUnlessTheyHaveTheirOwn) {
    std::string problem;
    auto inventory = AdInventory::fromJSON(
        R"({"ads": [{"id": "a", "reply": {"6": "url", "x": ["${base}/p", {"y": "${base}${base}"}]},
                     "click": {"redirect_url": "${base}/landing/a.html"}},
                    {"id": "b", "reply": {"6": "call", "cpm_url": ""}}]})",
        problem);
    ASSERT_TRUE(inventory) << problem;
    Value reply = AdInventory::servedReply(inventory->ads()[0], "http://h:1");
    EXPECT_EQ(reply["jsonp_url"].stringValue(), "http://h:1/click/a");
    EXPECT_EQ(reply["cpm_url"].stringValue(), "http://h:1/pixel/cpm/a.gif");
    EXPECT_EQ(reply["tracking_pixel"].stringValue(), "http://h:1/pixel/tracking/a.gif");
    EXPECT_EQ((*reply["x"].asArray())[0].stringValue(), "http://h:1/p");
    // Both placeholders in one string are replaced, not only the first.
    EXPECT_EQ((*reply["x"].asArray())[1]["y"].stringValue(), "http://h:1http://h:1");
    EXPECT_EQ(
        AdInventory::servedClickResponse(inventory->ads()[0], "http://h:1")["redirect_url"].stringValue(),
        "http://h:1/landing/a.html");
    Value second = AdInventory::servedReply(inventory->ads()[1], "http://h:1");
    // Ad "b" gave its own "cpm_url", even an empty one, so the key's presence, not its content,
    // keeps the network URL out.
    EXPECT_EQ(second["cpm_url"].stringValue(), "");
    // An ad without "click" still answers a click with a dictionary.
    EXPECT_TRUE(AdInventory::servedClickResponse(inventory->ads()[1], "http://h:1").isDictionary());
}

// Both a folder with no inventory.json and one whose inventory does not parse must stop the server
// from being constructed.
TEST(AdnetInventory, ABrokenContentFolderStopsTheServerFromStarting) {
    TemporaryDirectory empty;
    EXPECT_THROW(AdnetServer({.port = 0, .contentFolder = empty.path()}), std::runtime_error);
    // Writing the file turns the first failure, a missing file, into a parse failure, so each
    // cause is covered.
    std::ofstream(empty.path() + "/inventory.json") << "{\"ads\": 5}";
    EXPECT_THROW(AdnetServer({.port = 0, .contentFolder = empty.path()}), std::runtime_error);
}

TEST(AdnetOptionsParsing, ReadsTheCommandLine) {
    struct Case {
        std::vector<std::string> arguments;
        bool valid;
        int port;
        const char* content;
        const char* database;
        bool help;
    };
    // Defaults are port 8470, database ":memory:" and the default content folder. Options take
    // their value either as the next argument or after "=". Ports outside 0 to 65535, trailing
    // non-digits, a missing value, an unknown flag and a bare positional argument are all refused.
    const Case cases[] = {
        {{}, true, 8470, nullptr, ":memory:", false},
        {{"--port", "0"}, true, 0, nullptr, ":memory:", false},
        {{"--port=9000", "--content", "/c", "--db", "/d.sqlite"}, true, 9000, "/c", "/d.sqlite", false},
        {{"--content=/c", "--db=x"}, true, 8470, "/c", "x", false},
        {{"--help"}, true, 8470, nullptr, ":memory:", true},
        {{"--port", "65536"}, false, 0, nullptr, nullptr, false},
        {{"--port", "-1"}, false, 0, nullptr, nullptr, false},
        {{"--port", "80x"}, false, 0, nullptr, nullptr, false},
        {{"--port"}, false, 0, nullptr, nullptr, false},
        {{"--db"}, false, 0, nullptr, nullptr, false},
        {{"--verbose"}, false, 0, nullptr, nullptr, false},
        {{"8470"}, false, 0, nullptr, nullptr, false},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const auto& argument : c.arguments)
            joined += argument + " ";
        std::string problem;
        auto options = AdnetOptions::parse(c.arguments, problem);
        ASSERT_EQ(options.has_value(), c.valid) << joined << problem;
        // A refused command line must always come with a reason to show the user.
        if (!options) {
            EXPECT_FALSE(problem.empty()) << joined;
            continue;
        }
        EXPECT_EQ(options->port, c.port) << joined;
        // A null `content` in the row means the default folder is expected.
        EXPECT_EQ(options->contentFolder, c.content ? c.content : AdnetOptions::defaultContentFolder())
            << joined;
        EXPECT_EQ(options->databasePath, c.database) << joined;
        EXPECT_EQ(options->help, c.help) << joined;
    }
    // The default folder must really hold an inventory, or a server started without --content
    // could not start.
    std::ifstream inventory(AdnetOptions::defaultContentFolder() + "/inventory.json");
    EXPECT_TRUE(inventory.good());
}

// adnet finds its content beside it in the build tree and under its install prefix
// (PREFIX/bin/adnet, PREFIX/share/clatterbox/content) wherever it is started from.
TEST(AdnetOptions, ContentIsFoundBesideTheProgramOrUnderItsInstallPrefix) {
    struct Case {
        const char* layout;
        std::vector<std::string> contents;     // folders holding an inventory.json, under the root
        std::vector<std::string> emptyFolders; // folders without one
        const char* expected;                  // under the root; none: the source tree's content
    };
    // Each row builds a layout under a fresh root and asks for the content folder of a program at
    // root/bin/adnet; no file is created at that path.
    const Case cases[] = {
        {"build tree", {"bin/content"}, {}, "bin/content"},
        {"installed", {"share/clatterbox/content"}, {}, "share/clatterbox/content"},
        {"both: the one beside wins", {"bin/content", "share/clatterbox/content"}, {}, "bin/content"},
        {"an empty folder beside", {"share/clatterbox/content"}, {"bin/content"}, "share/clatterbox/content"},
        {"neither", {}, {"bin/content", "share/clatterbox/content"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        TemporaryDirectory root;
        for (const std::string& folder : c.contents) {
            std::filesystem::create_directories(root.path() + "/" + folder);
            // "{}" is enough: a folder is chosen when it holds an inventory.json, whatever that
            // file contains.
            std::ofstream(root.path() + "/" + folder + "/inventory.json") << "{}";
        }
        for (const std::string& folder : c.emptyFolders)
            std::filesystem::create_directories(root.path() + "/" + folder);
        std::string found = AdnetOptions::contentFolderForProgram(root.path() + "/bin/adnet");
        if (c.expected)
            EXPECT_EQ(found, root.path() + "/" + c.expected);
        else
            EXPECT_EQ(found, sourcePath("adnet/content"));
    }
}

TEST(AdnetQueryString, DecodesAsTheClientEncodes) {
    using Pairs = QueryString::Pairs;
    struct Case {
        const char* target;
        Pairs pairs;
    };
    // A target without "?" or with an empty query gives no pairs. A name without "=" gets an empty
    // value. Empty segments between "&&" are dropped. Only the first "=" splits, so "x==y" gives x
    // and "=y". "+" stays "+", not a space. Broken percent escapes are kept literally, the
    // fragment after "#" is dropped, and "%00" yields a real zero byte.
    const Case cases[] = {
        {"/a", {}},
        {"/a?", {}},
        {"/a?s=ab&k=a%20b&c", {{"s", "ab"}, {"k", "a b"}, {"c", ""}}},
        {"/a?d%5Bcoord%5D=1,2", {{"d[coord]", "1,2"}}},
        {"/a?q=1+1&&x==y", {{"q", "1+1"}, {"x", "=y"}}},
        {"/a?p=%zz%4&e=%", {{"p", "%zz%4"}, {"e", "%"}}},
        {"/a?p=1#frag", {{"p", "1"}}},
        {"/a?u=%C3%A9%00", {{"u", std::string("\xC3\xA9\0", 3)}}},
    };
    // ofTarget takes the query out of the target, and pairs then splits and decodes it.
    for (const Case& c : cases)
        EXPECT_EQ(QueryString::pairs(QueryString::ofTarget(c.target)), c.pairs) << c.target;
}

TEST(AdnetText, RepairsWhatIsNotUTF8AndEscapesJSON) {
    struct Case {
        std::string bytes;
        std::string repaired;
    };
    const std::string fffd = "\xEF\xBF\xBD";
    // Repair works byte by byte: every byte that cannot start or continue a valid sequence becomes
    // its own replacement character, so a two-byte overlong form gives two, the three-byte
    // surrogate three, the four-byte row four, and a sequence cut after two bytes two.
    const Case cases[] = {
        {"plain", "plain"},
        {"\xC3\xA9\xE6\x97\xA5\xF0\x9F\x94\x8A", "\xC3\xA9\xE6\x97\xA5\xF0\x9F\x94\x8A"},
        {"a\xFFz", "a" + fffd + "z"},
        {"\xC0\xAF", fffd + fffd},            // overlong
        {"\xED\xA0\x80", fffd + fffd + fffd}, // surrogate
        {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
        {"\xE6\x97", fffd + fffd}, // cut short
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utf8Text::repaired(c.bytes), c.repaired);

    EXPECT_EQ(JsonWriter::quoted(std::string("q\"b\\s/\n\x01\x7f", 9)), "\"q\\\"b\\\\s/\\n\\u0001\\u007f\"");
    // The expected output keeps the keys in the order given here (n, d, t, z, a), not sorted, with
    // no spaces between tokens.
    Dictionary dictionary{{"n", Value::integer(-3)},
                          {"d", Value::number(0.5)},
                          {"t", Value::boolean(true)},
                          {"z", Value::null()},
                          {"a", Value::array({Value::string("x")})}};
    EXPECT_EQ(JsonWriter::write(Value::dictionary(dictionary)),
              R"({"n":-3,"d":0.5,"t":true,"z":null,"a":["x"]})");
}
