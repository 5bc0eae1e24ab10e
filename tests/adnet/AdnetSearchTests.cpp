/*
 * Checks the search ads end to end. It first tests the suggestion list's prefix matching, then the
 * query escaping and cutting helpers. Against a RunningAdnet on a free port, it then checks the
 * ads' search fields, the /suggestions JSON replies, the click redirect to the results page, the
 * escaping on that page, and how suggestion requests and clicks are recorded. The AdnetSearch
 * fixture starts a fresh server for each test. Its suggestions helper checks the status, content
 * type and "data" array of every reply, so each case also checks the reply's shape.
 */
#include "RunningAdnet.h"

#include "adnet/QueryString.h"
#include "adnet/SuggestionList.h"
#include "adnet/Utf8Text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
using Strings = std::vector<std::string>;

// A non-array gives an empty list, and a non-string item becomes a marker string, so a wrongly
// typed item fails the comparison instead of being dropped silently.
Strings stringsOf(const Value& list) {
    Strings strings;
    if (const Array* items = list.asArray()) {
        for (const Value& item : *items)
            strings.push_back(item.isString() ? item.stringValue() : "<not a string>");
    }
    return strings;
}

bool contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}
} // namespace

TEST(AdnetSuggestionList, MatchesPrefixesWithoutRegardToCase) {
    std::string problem;
    // Lines are trimmed of surrounding blanks and the CR, and comment and blank lines are skipped.
    // That leaves nine entries; the repeated "drum roll" is kept once, giving the size of 8
    // checked below.
    auto list = SuggestionList::fromText("# sounds\n"
                                         "drum roll\n\n"
                                         "  Drumline  \r\n"
                                         "drip\n"
                                         "drum roll\n" // twice: suggested once
                                         "Straßenbahn bell\n"
                                         "\xC3\x89"
                                         "clat de rire\n" // composed É
                                         "балалайка\n"
                                         "太鼓\n"
                                         "cafe\xCC\x81 ambience\n", // decomposed é
                                         problem);
    ASSERT_TRUE(list) << problem;
    EXPECT_EQ(list->size(), 8u);

    struct Case {
        std::string prefix;
        Strings expected;
    };
    // Matches come back in each line's own spelling, in the order the cases expect: alphabetical
    // without regard to case, so "drum roll" comes before "Drumline" because a space sorts before
    // "l". Case folding is full ("STRASSE" finds ß), and composed and decomposed accents match
    // each other, but an accented letter never matches its bare letter. A prefix that is empty,
    // invalid UTF-8, holds a NUL or is longer than maximumPrefixLength matches nothing.
    const Case cases[] = {
        {"dr", {"drip", "drum roll", "Drumline"}},
        {"DRUM", {"drum roll", "Drumline"}},
        {"drum ", {"drum roll"}},
        {"drumroll", {}},
        {"STRASSE", {"Straßenbahn bell"}},
        {"stra\xC3\x9F"
         "e",
         {"Straßenbahn bell"}},
        {"\xC3\xA9"
         "CL",
         {"\xC3\x89"
          "clat de rire"}}, // é
        {"E\xCC\x81"
         "cl",
         {"\xC3\x89"
          "clat de rire"}}, // E + combining acute
        {"caf\xC3\xA9", {"cafe\xCC\x81 ambience"}},
        {"cafe", {}}, // "é" is not "e"
        {"БАЛ", {"балалайка"}},
        {"太", {"太鼓"}},
        {"\xE5\xA4", {}}, // the first two bytes of 太: no character
        {"", {}},
        {"\xFF", {}},
        {std::string("dr\0", 3), {}},
        {std::string(SuggestionList::maximumPrefixLength + 1, 'd'), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(list->matches(c.prefix), c.expected) << c.prefix;
    // The second argument caps the count: of the three lines starting with "d", only the first two
    // in order come back.
    EXPECT_EQ(list->matches("d", 2), (Strings{"drip", "drum roll"}));
}

// An empty text, a text of only comments and blanks, and a text with a line that is not valid
// UTF-8 each give no list and a non-empty problem.
TEST(AdnetSuggestionList, RefusesWhatIsNoList) {
    for (std::string_view text : {std::string_view(""), std::string_view("# only a comment\n\n"),
                                  std::string_view("drum\n\xC3(\n")}) {
        std::string problem;
        EXPECT_FALSE(SuggestionList::fromText(text, problem)) << text;
        EXPECT_FALSE(problem.empty());
    }
    std::string problem;
    // The problem names the line holding the bad bytes, counted from 1, so here the third.
    SuggestionList::fromText("drum\nbell\n\xFF\n", problem);
    EXPECT_NE(problem.find("line 3"), std::string::npos) << problem;
}

// Only letters, digits and "-", "_", "." and "~" pass through unchanged. Every other byte becomes
// %XX in uppercase hex, so "&", "=", "+", "/", "#", "?" and "%" cannot split the value. Decoding
// restores even a byte that is not valid UTF-8.
TEST(AdnetSearchText, QueriesAreEscapedAsOneValueAndCutAtACharacter) {
    EXPECT_EQ(QueryString::percentEncoded("a-z_0.9~"), "a-z_0.9~");
    EXPECT_EQ(QueryString::percentEncoded("a b&c=d+e/#?%"), "a%20b%26c%3Dd%2Be%2F%23%3F%25");
    EXPECT_EQ(QueryString::percentEncoded("\xC3\xA9"), "%C3%A9");
    EXPECT_EQ(QueryString::percentDecoded(QueryString::percentEncoded("x&y=\xFF")), "x&y=\xFF");

    EXPECT_EQ(Utf8Text::truncated("abc", 3), "abc");
    // "a", "b" and the two bytes of é make 4 bytes, over the limit of 3, so the whole character
    // goes.
    EXPECT_EQ(Utf8Text::truncated("ab\xC3\xA9", 3), "ab"); // é does not fit
    EXPECT_EQ(Utf8Text::truncated("a\xE5\xA4\xAA"
                                  "b",
                                  4),
              "a\xE5\xA4\xAA"); // 太 just fits
    // An invalid byte is replaced by a three-byte sequence rather than dropped, so two bytes of
    // input give four bytes of output here.
    EXPECT_EQ(Utf8Text::truncated("\xFF"
                                  "a",
                                  10),
              "\xEF\xBF\xBD"
              "a");
}

class AdnetSearch : public ::testing::Test {
protected:
    // The ad reply for a test id, parsed from /ad_source.php; a request that got no response
    // parses an empty body.
    Value reply(const std::string& id) {
        auto result = adnet.get("/ad_source.php?s=pub&test_ad=" + id);
        return RunningAdnet::json(result ? result->body : "");
    }
    // The suggestions for a target as the search page sends it; checks that every answer is
    // a JSON object with a "data" array, whatever was asked.
    Strings suggestions(const std::string& target) {
        auto result = adnet.get(target);
        // No response at all is a failure of its own and gives no suggestions.
        if (!result) {
            ADD_FAILURE() << target;
            return {};
        }
        EXPECT_EQ(result->status, 200) << target;
        EXPECT_EQ(result->get_header_value("Content-Type"), "application/json") << target;
        Value document = RunningAdnet::json(result->body);
        EXPECT_TRUE(document["data"].isArray()) << target << ": " << result->body;
        return stringsOf(document["data"]);
    }

    RunningAdnet adnet;
};

// Both search ads carry field "20", type "search" and a text. Only sound-search has the
// placeholder "21" and the help page "22", which must be served as UTF-8 HTML under /landing/.
TEST_F(AdnetSearch, SearchAdsCarryWhatTheSearchPageNeeds) {
    struct Case {
        const char* id;
        bool placeholder;
        bool helpPage;
    };
    for (const Case& c : {Case{"sound-search", true, true}, Case{"ringtone-search", false, false}}) {
        SCOPED_TRACE(c.id);
        Value ad = reply(c.id);
        EXPECT_TRUE(ad["20"] && !ad["20"].isNull());
        EXPECT_EQ(ad["18"].stringValue(), "search");
        EXPECT_FALSE(ad["text"].stringValue().empty());
        EXPECT_EQ(ad["21"].isString(), c.placeholder);
        EXPECT_EQ(ad["22"].isString(), c.helpPage);
        if (c.helpPage) {
            auto page = adnet.getHandedOut(ad["22"].stringValue());
            ASSERT_TRUE(page);
            EXPECT_EQ(page->status, 200);
            EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
            EXPECT_EQ(ad["22"].stringValue().rfind(adnet.url("/landing/"), 0), 0u);
        }
        // The search page appends "&query=" and the demographic pairs to the URL as given.
        std::string suggestionURL = ad["suggestion_url"].stringValue();
        // The suggestion URL must be absolute on this server. Its path and query are cut from the
        // base so the helper can GET them, and the appended query "air h" with a d[pc] pair must
        // give the single horn suggestion.
        ASSERT_EQ(suggestionURL.rfind(adnet.url("/suggestions?"), 0), 0u) << suggestionURL;
        Strings horns =
            suggestions(suggestionURL.substr(adnet.url("").size()) + "&query=air%20h&d%5Bpc%5D=97477");
        EXPECT_EQ(horns, (Strings{"air horn"}));
    }
    // The one with a placeholder and a help page is in the rotation, so the running app shows it;
    // the other is asked for only by id.
    for (const AdInventory::Ad& ad : adnet.server().inventory().ads()) {
        // Only ads whose reply has field "20" are checked, and among them only sound-search
        // rotates.
        if (ad.reply["20"]) {
            EXPECT_EQ(ad.rotates, ad.id == "sound-search") << ad.id;
        }
    }
}

TEST_F(AdnetSearch, SuggestionsAreTheWordsThatStartWithTheTypedText) {
    struct Case {
        const char* query; // as the search page escapes it
        Strings expected;
    };
    // Each query goes out as written, already escaped. With "rock%20&%20roll" the query is "rock "
    // and the rest becomes another parameter, yet "rock " still starts "rock & roll drums".
    const Case cases[] = {
        {"dr",
         {"drip", "drum and bass", "drum fill", "drum machine", "drum roll", "drumline", "drumstick click"}},
        {"DRUM%20M", {"drum machine"}},
        {"%C3%A9CL",
         {"\xC3\x89"
          "clat de rire"}}, // "éCL"
        {"E%CC%81cl",
         {"\xC3\x89"
          "clat de rire"}}, // "E" and a combining accent
        {"STRASSE", {"Straßenbahn bell"}},
        {"%D0%91%D0%90%D0%A0", {"барабан"}}, // "БАР"
        {"%E9%A2%A8", {"風鈴"}},
        {"12%22", {"12\" vinyl crackle"}},
        // The search page leaves "&" unescaped: what follows it is a parameter of its own.
        {"rock%20&%20roll", {"rock & roll drums"}},
        {"1+1", {}}, // "+" is a plus, not a space
        {"zzz", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(suggestions(std::string("/suggestions?ad=sound-search&query=") + c.query), c.expected);
    }
    // Never more than the most a reply holds.
    Strings many = suggestions("/suggestions?ad=sound-search&query=s");
    // The prefix "s" has at least maximumSuggestions matches, so the reply is exactly that long,
    // and every item starts with "s" in either case.
    EXPECT_EQ(many.size(), SuggestionList::maximumSuggestions);
    for (const std::string& text : many)
        EXPECT_TRUE(text.front() == 's' || text.front() == 'S') << text;
}

TEST_F(AdnetSearch, SuggestionsAreJSONEscaped) {
    auto result = adnet.get("/suggestions?ad=sound-search&query=12");
    ASSERT_TRUE(result);
    // The whole body is compared, so the inner quote must appear as \" with no spacing or extra
    // keys.
    EXPECT_EQ(result->body, R"({"data":["12\" vinyl crackle"]})");
}

// Whatever arrives, the answer is an empty list, never an error page.
TEST_F(AdnetSearch, BadOrMissingParametersGiveNoSuggestions) {
    const std::string longQuery(SuggestionList::maximumPrefixLength + 1, 'a');
    // Covers a missing ad or query, an empty query, an unknown ad, an ad without search, and
    // queries that are invalid UTF-8, hold a NUL, stop inside a character or an escape, or are a
    // bare "%". The last target has empty names and a query with no "=".
    const char* targets[] = {
        "/suggestions",
        "/suggestions?ad=sound-search",
        "/suggestions?ad=sound-search&query=",
        "/suggestions?query=drum",
        "/suggestions?ad=nope&query=drum",
        "/suggestions?ad=horn-pro&query=drum", // no search ad
        "/suggestions?ad=%27%3B%20DROP%20TABLE%20records%3B--&query=drum",
        "/suggestions?ad=sound-search&query=%FF",
        "/suggestions?ad=sound-search&query=dr%00",
        "/suggestions?ad=sound-search&query=%C3",
        "/suggestions?ad=sound-search&query=%",
        "/suggestions?ad=sound-search&query=%3Cscript%3E",
        "/suggestions?ad=sound-search&&&=&query",
    };
    for (const char* target : targets) {
        SCOPED_TRACE(target);
        EXPECT_TRUE(suggestions(target).empty());
    }
    // One byte over maximumPrefixLength is already too long.
    EXPECT_TRUE(suggestions("/suggestions?ad=sound-search&query=" + longQuery).empty());
    // ... and the server is still there and serving.
    EXPECT_EQ(suggestions("/suggestions?ad=sound-search&query=drumli"), (Strings{"drumline"}));
}

// A JSON click on sound-search answers with a redirect_url holding only the ad and the click's
// "query" string, escaped as one value; the d[...] pairs do not reach it. A missing, non-string or
// unparsable query gives an empty query, and the page then shows the empty-search message.
TEST_F(AdnetSearch, ASubmittedSearchLeadsToItsResultsPage) {
    struct Case {
        const char* clickData;
        const char* redirectQuery; // escaped as one value
        const char* shown;         // in the page, as HTML
    };
    const Case cases[] = {
        {R"({"d[pc]":"97477","d[gender]":"f","query":"drum"})", "drum", "<li>drum and bass</li>"},
        // The query is outside input: it cannot add parameters, a fragment or markup.
        {R"({"query":"a&ad=horn-pro#x"})", "a%26ad%3Dhorn-pro%23x", "a&amp;ad=horn-pro#x"},
        {R"({"query":"<b>rock</b> & \"roll\""})", "%3Cb%3Erock%3C%2Fb%3E%20%26%20%22roll%22",
         "&lt;b&gt;rock&lt;/b&gt; &amp; &quot;roll&quot;"},
        {R"({"query":"rock"})", "rock", "<li>rock &amp; roll drums</li>"},
        {R"({"query":"caf\u00e9"})", "caf%C3%A9", "<li>café ambience</li>"},
        // No query: the page says so.
        {R"({"interactions":[]})", "", "Nothing was searched for."},
        {R"({"query":42})", "", "Nothing was searched for."},
        {"not json", "", "Nothing was searched for."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clickData);
        auto click = adnet.post("/click/sound-search", c.clickData, "application/json");
        ASSERT_TRUE(click);
        ASSERT_EQ(click->status, 200);
        std::string redirect = RunningAdnet::json(click->body)["redirect_url"].stringValue();
        EXPECT_EQ(redirect,
                  adnet.url(std::string("/landing/search?ad=sound-search&query=") + c.redirectQuery));
        auto page = adnet.getHandedOut(redirect);
        ASSERT_TRUE(page);
        EXPECT_EQ(page->status, 200);
        EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
        EXPECT_TRUE(contains(page->body, "<h1>Sound search</h1>")) << page->body;
        EXPECT_TRUE(contains(page->body, c.shown)) << page->body;
        // No page holds a raw "<b>", so the tagged query was escaped on the page as well.
        EXPECT_FALSE(contains(page->body, "<b>")) << page->body;
    }
}

// 400 two-byte characters make 800 bytes. The redirect keeps two pairs, the ad and the query, and
// the decoded query must equal the first maximumQueryLength bytes of the original.
TEST_F(AdnetSearch, ALongQueryIsCutAtACharacter) {
    std::string query;
    for (int i = 0; i < 400; ++i)
        query += "\xC3\xA9";
    auto click = adnet.post("/click/sound-search", R"({"query":")" + query + R"("})", "application/json");
    ASSERT_TRUE(click);
    std::string redirect = RunningAdnet::json(click->body)["redirect_url"].stringValue();
    auto params = QueryString::pairs(QueryString::ofTarget(redirect));
    ASSERT_EQ(params.size(), 2u);
    EXPECT_EQ(params[1].second, query.substr(0, AdnetServer::maximumQueryLength));
}

// A query reaching the results page directly is shown only HTML-escaped, with quotes as &quot; and
// &#39;. An invalid byte is replaced so the page stays valid UTF-8. A missing ad falls back to the
// sound search heading, and a missing query gives the empty-search message.
TEST_F(AdnetSearch, TheResultsPageShowsTheQueryOnlyAsText) {
    struct Case {
        const char* target;
        const char* shown;
        const char* absent;
    };
    const Case cases[] = {
        {"/landing/search?ad=sound-search&query=%3Cscript%3Ealert(1)%3C/script%3E",
         "&lt;script&gt;alert(1)&lt;/script&gt;", "<script"},
        {"/landing/search?ad=sound-search&query=%22%3E%3Cimg%20src=x%20onerror=alert(1)%3E",
         "&quot;&gt;&lt;img src=x onerror=alert(1)&gt;", "<img"},
        {"/landing/search?ad=sound-search&query=%27%20onload=%27x", "&#39; onload=&#39;x", "' onload"},
        {"/landing/search?ad=sound-search&query=a%FFb",
         "a\xEF\xBF\xBD"
         "b",
         "a\xFF"},
        {"/landing/search?query=drum", "<h1>Sound search</h1>", "<script"},
        {"/landing/search?ad=ringtone-search&query=ring", "<h1>Ringtone search</h1>", "<script"},
        {"/landing/search", "Nothing was searched for.", "<script"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        auto page = adnet.get(c.target);
        ASSERT_TRUE(page);
        EXPECT_EQ(page->status, 200);
        EXPECT_TRUE(isValidUTF8(page->body));
        EXPECT_TRUE(contains(page->body, c.shown)) << page->body;
        EXPECT_FALSE(contains(page->body, c.absent)) << page->body;
    }
}

TEST_F(AdnetSearch, SuggestionRequestsAndSearchClicksAreRecorded) {
    // The query ends in a space, and "x" has no value; both must survive into the record.
    adnet.get("/suggestions?ad=sound-search&query=caf%C3%A9%20&x&d%5Bpc%5D=97477&d%5Bgender%5D=m");
    adnet.get("/suggestions?ad=%27%29%3B%20DROP%20TABLE%20records%3B%20--&query=%FF");
    std::string clickData = R"({"d[pc]":"97477","query":"drum roll"})";
    adnet.post("/click/sound-search", clickData, "application/json");

    // Only the two suggestion requests come back under kind "suggestion", in arrival order. Their
    // parameters are decoded and kept in the order sent.
    std::vector<AdRecorder::Record> stored = adnet.server().recorder().records(0, "suggestion");
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].ad, "sound-search");
    EXPECT_EQ(stored[0].path, "/suggestions");
    const AdRecorder::Fields expected{
        {"ad", "sound-search"}, {"query", "caf\xC3\xA9 "}, {"x", ""}, {"d[pc]", "97477"}, {"d[gender]", "m"}};
    EXPECT_EQ(stored[0].params, expected);
    // Stored as it came, the table still there.
    EXPECT_EQ(stored[1].ad, "");
    EXPECT_EQ(stored[1].params[0].second, "'); DROP TABLE records; --");
    EXPECT_EQ(stored[1].params[1].second, "\xFF");

    // The click is read back through /_records and keeps its raw JSON body.
    Array clicks = adnet.records(0, "click");
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0]["ad"].stringValue(), "sound-search");
    EXPECT_EQ(clicks[0]["body"].stringValue(), clickData);
}
