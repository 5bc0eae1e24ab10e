#include "tests/support/http/ListenQueue.h"
#include "tests/support/http/TestHttpServer.h"

#include <gtest/gtest.h>

// The test server stands in for ad networks that many downloads reach at once; a short listen
// queue would drop some of their connections and stall them for a second or more, which a test
// would read as a slow or failed download. Read from the listening socket: whether a burst
// overflows a short queue depends on how fast the accepting thread happens to run.
TEST(TestHttpServer, QueuesACrowdOfConnections) {
    constexpr unsigned crowd = 200;
    if (systemListenQueueCap().value_or(0) < crowd)
        GTEST_SKIP() << "this system caps every listening socket's queue below " << crowd;
    TestHttpServer server;
    auto limit = listenQueueLimit(server.port());
    ASSERT_TRUE(limit);
    EXPECT_GE(*limit, crowd);
}
