/*
 * Drives a running adnet over HTTP and checks what its recorder keeps: ad requests with parsed
 * parameters, clicks with bodies, pixels and acquisitions by ad, paging by id, reset, byte-exact
 * storage, the escaped HTML page, the body-size limit and persistence in a database file. The
 * AdnetRecording fixture gives each test its own RunningAdnet, while the database test builds two
 * on one file path. Records are read back as JSON through adnet.records(since, kind), and straight
 * from the recorder where exact bytes matter.
 */
#include "RunningAdnet.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {
// Reads one named field of a record's section as a string, such as a request header.
std::string fieldValue(const Value& record, const char* section, const char* name) {
    return record[section][name].stringValue();
}
} // namespace

class AdnetRecording : public ::testing::Test {
protected:
    RunningAdnet adnet;
};

TEST_F(AdnetRecording, AdRequestsAreRecordedWithTheirParameters) {
    // As the ad client sends them: brackets escaped, "&" and "+" in values left as they are.
    auto result = adnet.get("/ad_source.php?s=pub1&d%5Bcoord%5D=52.5,13.4&k=a%20b&c&l=de&ad_type=bar&q=1+1");
    ASSERT_TRUE(result);
    // Since 0 with kind "ad_request" lists every ad request recorded so far.
    Array records = adnet.records(0, "ad_request");
    ASSERT_EQ(records.size(), 1u);
    const Value& record = records[0];
    EXPECT_EQ(record["method"].stringValue(), "GET");
    EXPECT_EQ(record["path"].stringValue(), "/ad_source.php");
    EXPECT_EQ(record["query"].stringValue(),
              "s=pub1&d%5Bcoord%5D=52.5,13.4&k=a%20b&c&l=de&ad_type=bar&q=1+1");
    // No test_ad was asked for, so the recorded ad is the one the rotation served first.
    EXPECT_EQ(record["ad"].stringValue(), "horn-pro");
    const Value& params = record["params"];
    EXPECT_EQ(params["s"].stringValue(), "pub1");
    EXPECT_EQ(params["d[coord]"].stringValue(), "52.5,13.4");
    EXPECT_EQ(params["k"].stringValue(), "a b");
    // "c" came without "=", yet is recorded as an empty string, not left out.
    EXPECT_TRUE(params["c"].isString());
    EXPECT_EQ(params["q"].stringValue(), "1+1");
    // param_list keeps the query's order as [name, value] pairs: s, d[coord], k, c, l, ad_type, q,
    // so index 1 is the decoded "d[coord]".
    const Array& list = *record["param_list"].asArray();
    ASSERT_EQ(list.size(), 7u);
    EXPECT_EQ((*list[1].asArray())[0].stringValue(), "d[coord]");
    EXPECT_FALSE(fieldValue(record, "headers", "User-Agent").empty());
}

TEST_F(AdnetRecording, ClicksAreRecordedWithTheirBodies) {
    std::string clickData = R"({"interactions":["0,12,30,0.000000","1,12,31,0.104000"]})";
    auto posted = adnet.post("/click/horn-pro", clickData, "application/json");
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->status, 200);
    auto fetched = adnet.get("/click/pizza-call");
    ASSERT_TRUE(fetched);
    EXPECT_EQ(fetched->status, 200);
    auto unknown = adnet.post("/click/nope", clickData);
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status, 404);

    // The click on an unknown ad was answered 404 but is still recorded, under the id it named.
    Array clicks = adnet.records(0, "click");
    ASSERT_EQ(clicks.size(), 3u);
    EXPECT_EQ(clicks[0]["method"].stringValue(), "POST");
    EXPECT_EQ(clicks[0]["ad"].stringValue(), "horn-pro");
    EXPECT_EQ(clicks[0]["body"].stringValue(), clickData);
    // body_size counts the bytes received.
    EXPECT_EQ(clicks[0]["body_size"].intValue(), static_cast<int>(clickData.size()));
    EXPECT_EQ(clicks[1]["method"].stringValue(), "GET");
    EXPECT_EQ(clicks[1]["ad"].stringValue(), "pizza-call");
    EXPECT_EQ(clicks[1]["body"].stringValue(), "");
    EXPECT_EQ(clicks[2]["ad"].stringValue(), "nope");
}

TEST_F(AdnetRecording, PixelsAndAcquisitionsAreRecordedPerAd) {
    adnet.get("/pixel/cpm/horn-pro.gif");
    adnet.get("/pixel/tracking/horn-pro.gif");
    adnet.get("/acquisition/pizza-call");
    // Both cpm and tracking pixels are recorded under the one kind "pixel", with the ad taken from
    // the file name without ".gif".
    Array pixels = adnet.records(0, "pixel");
    ASSERT_EQ(pixels.size(), 2u);
    EXPECT_EQ(pixels[0]["path"].stringValue(), "/pixel/cpm/horn-pro.gif");
    EXPECT_EQ(pixels[1]["path"].stringValue(), "/pixel/tracking/horn-pro.gif");
    EXPECT_EQ(pixels[1]["ad"].stringValue(), "horn-pro");
    Array acquisitions = adnet.records(0, "acquisition");
    ASSERT_EQ(acquisitions.size(), 1u);
    EXPECT_EQ(acquisitions[0]["ad"].stringValue(), "pizza-call");
}

TEST_F(AdnetRecording, SinceListsOnlyNewerRecordsAndResetKeepsIdsGrowing) {
    adnet.get("/ad_source.php?s=1");
    adnet.get("/ad_source.php?s=2");
    auto all = adnet.get("/_records");
    // last_id is the id of the newest record; asking for records since it returns only strictly
    // newer ones.
    std::int64_t last = RunningAdnet::json(all->body)["last_id"].integerValue();
    Array later = adnet.records(last);
    EXPECT_TRUE(later.empty());
    adnet.get("/ad_source.php?s=3");
    later = adnet.records(last);
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0]["params"]["s"].stringValue(), "3");

    std::int64_t beforeReset = later[0]["id"].integerValue();
    // Reset empties the list but does not restart the ids, so the next record's id is still above
    // every earlier one.
    adnet.post("/_reset", "");
    EXPECT_TRUE(adnet.records().empty());
    adnet.get("/ad_source.php?s=4");
    Array afterReset = adnet.records();
    ASSERT_EQ(afterReset.size(), 1u);
    EXPECT_GT(afterReset[0]["id"].integerValue(), beforeReset);

    // "since" must be a whole number, "limit" must not be negative, and "1e3" is refused rather
    // than read as 1000.
    for (const char* bad : {"/_records?since=x", "/_records?limit=-1", "/_records?since=1e3"})
        EXPECT_EQ(adnet.get(bad)->status, 400) << bad;
}

// What arrives is data, never SQL: quotes, statement text and bytes that are not UTF-8 are stored
// as they came, and the table is still there afterwards.
TEST_F(AdnetRecording, ValuesAreStoredExactlyAsGiven) {
    const std::string hostile = "x'); DROP TABLE records; --\"";
    // The "s" value is the same statement text percent-encoded; "k" decodes to the bytes 0xFF,
    // 0x00 and "z".
    adnet.get("/ad_source.php?s=%27%29%3B%20DROP%20TABLE%20records%3B%20--%22&k=%FF%00z");
    // The length 5 keeps the zero byte, which a plain C string would end at.
    adnet.post("/click/horn-pro", hostile + std::string("\0tail", 5));

    // Reading the recorder directly skips the JSON view, so stored bytes are compared as they are.
    std::vector<AdRecorder::Record> stored = adnet.server().recorder().records();
    ASSERT_EQ(stored.size(), 2u);
    ASSERT_EQ(stored[0].params.size(), 2u);
    EXPECT_EQ(stored[0].params[0].second, "'); DROP TABLE records; --\"");
    EXPECT_EQ(stored[0].params[1].second, std::string("\xFF\0z", 3));
    EXPECT_EQ(stored[1].body, hostile + std::string("\0tail", 5));

    // Shown as JSON, the text is still readable and the odd bytes repaired.
    Array records = adnet.records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0]["params"]["s"].stringValue(), "'); DROP TABLE records; --\"");
    // In the JSON view the 0xFF byte becomes a replacement character while the zero byte and "z"
    // survive.
    EXPECT_EQ(records[0]["params"]["k"].stringValue(), std::string("\xEF\xBF\xBD\0z", 5));
    // body_size still counts the raw body: the text plus the five bytes of the tail.
    EXPECT_EQ(records[1]["body_size"].intValue(), static_cast<int>(hostile.size() + 5));
}

// Markup in parameters and bodies must show on the records page as text; the body's "&amp;" coming
// out as "&amp;amp;" proves "&" itself is escaped.
TEST_F(AdnetRecording, TheRecordsPageEscapesEverything) {
    adnet.get(
        "/ad_source.php?s=%3Cscript%3Ealert(1)%3C/script%3E&k=%22%3E%3Cimg%20src=x%20onerror=alert(2)%3E");
    adnet.post("/click/horn-pro", "<script>alert(3)</script>&amp;", "text/html");
    auto page = adnet.get("/_records.html");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(page->body.find("<script"), std::string::npos);
    EXPECT_EQ(page->body.find("<img"), std::string::npos);
    EXPECT_NE(page->body.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
    EXPECT_NE(page->body.find("&quot;&gt;&lt;img src=x onerror=alert(2)&gt;"), std::string::npos);
    EXPECT_NE(page->body.find("&lt;script&gt;alert(3)&lt;/script&gt;&amp;amp;"), std::string::npos);
}

TEST_F(AdnetRecording, OversizedBodiesAreRefusedAndServingGoesOn) {
    // One byte over the limit is enough to be refused with 413.
    std::string huge(AdnetServer::maximumRequestBody + 1, 'x');
    auto refused = adnet.post("/click/horn-pro", huge, "application/json");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 413);
    // After a refused body the server still answers the next request normally.
    auto next = adnet.get("/ad_source.php?s=pub");
    ASSERT_TRUE(next);
    EXPECT_EQ(next->status, 200);
}

// The inner scope shuts the first server down before a second opens the same file and finds the
// click.
TEST(AdnetDatabase, RecordsOutliveTheServerInADatabaseFile) {
    TemporaryDirectory directory;
    std::string path = directory.path() + "/records.sqlite";
    {
        RunningAdnet adnet(path);
        adnet.post("/click/joke-sms", R"({"interactions":["0,1,2,0.000000"]})");
    }
    RunningAdnet reopened(path);
    Array clicks = reopened.records(0, "click");
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0]["body"].stringValue(), R"({"interactions":["0,1,2,0.000000"]})");

    // A recorder opened on a folder instead of a database file throws.
    EXPECT_THROW(AdRecorder(directory.path()), std::runtime_error); // a folder is no database
}
