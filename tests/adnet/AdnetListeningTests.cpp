#include "RunningAdnet.h"

#include "tests/support/TestSupport.h"
#include "tests/support/http/ListenQueue.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fstream>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// The local addresses of the IPv4 sockets listening on `port`, as the kernel lists them.
std::vector<std::string> listeningAddresses(int port) {
    std::vector<std::string> addresses;
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line); // header
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        auto colon = local.find(':');
        if (state != "0A" || colon == std::string::npos ||
            std::stoi(local.substr(colon + 1), nullptr, 16) != port)
            continue;
        in_addr address{static_cast<in_addr_t>(std::stoul(local.substr(0, colon), nullptr, 16))};
        addresses.push_back(inet_ntoa(address));
    }
    return addresses;
}

bool connects(const in_addr& address, int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(static_cast<std::uint16_t>(port));
    target.sin_addr = address;
    bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof target) == 0;
    ::close(fd);
    return connected;
}
} // namespace

TEST(AdnetListening, OnlyOnLoopback) {
    RunningAdnet adnet;
    int port = adnet.server().port();
    ASSERT_GT(port, 0);
    EXPECT_EQ(adnet.server().baseURL(), "http://127.0.0.1:" + std::to_string(port));
    EXPECT_EQ(listeningAddresses(port), std::vector<std::string>{"127.0.0.1"});

    // Every other address of this machine is refused.
    ifaddrs* interfaces = nullptr;
    ASSERT_EQ(getifaddrs(&interfaces), 0);
    for (ifaddrs* entry = interfaces; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        in_addr address = reinterpret_cast<sockaddr_in*>(entry->ifa_addr)->sin_addr;
        if ((ntohl(address.s_addr) >> 24) == 127)
            continue;
        EXPECT_FALSE(connects(address, port)) << inet_ntoa(address);
    }
    freeifaddrs(interfaces);
}

TEST(AdnetListening, ATakenPortIsReportedNotServed) {
    RunningAdnet first;
    AdnetServer second({.port = first.server().port(), .contentFolder = sourcePath("adnet/content")});
    std::string problem;
    EXPECT_FALSE(second.start(problem));
    EXPECT_NE(problem.find(std::to_string(first.server().port())), std::string::npos);
}

// A crowd of clients connecting at once waits in the kernel's queue until adnet's thread accepts
// each one. A short queue drops the rest, whose clients retry only after 1, 3, 7 seconds: a stall
// that no client's time-out would explain. The queue's length is read from the listening socket
// itself, since whether a burst overflows a short queue depends on how fast the accepting thread
// happens to run.
TEST(AdnetListening, QueuesACrowdOfConnections) {
    constexpr unsigned crowd = 200;
    if (systemListenQueueCap().value_or(0) < crowd)
        GTEST_SKIP() << "this system caps every listening socket's queue below " << crowd;
    RunningAdnet adnet;
    auto limit = listenQueueLimit(adnet.server().port());
    ASSERT_TRUE(limit);
    EXPECT_GE(*limit, crowd);
}
