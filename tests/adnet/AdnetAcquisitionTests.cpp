#include "RunningAdnet.h"

#include <gtest/gtest.h>

// The phone actions report a completed call or contact here; a report for an ad the network does
// not know fails (the client then logs it), and is recorded all the same, so a person can see it.
TEST(AdnetAcquisition, ReportsAreRecordedPerAdAndUnknownAdsFail) {
    RunningAdnet adnet;
    const std::pair<const char*, int> cases[] = {
        {"pizza-call", 200}, {"hardware-contact", 200}, {"no-such-ad", 404}};
    for (const auto& [ad, status] : cases) {
        auto result = adnet.get(std::string("/acquisition/") + ad);
        ASSERT_TRUE(result) << ad;
        EXPECT_EQ(result->status, status) << ad;
    }
    Array records = adnet.records(0, "acquisition");
    ASSERT_EQ(records.size(), std::size(cases));
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i]["ad"].stringValue(), cases[i].first);
        EXPECT_EQ(records[i]["method"].stringValue(), "GET");
    }
}
