#include "ListenQueue.h"

#include <arpa/inet.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>

namespace {
bool isListeningOn(int fd, int port) {
    int listening = 0;
    socklen_t size = sizeof listening;
    if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 || !listening)
        return false;
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        address.sin_family != AF_INET)
        return false;
    return ntohs(address.sin_port) == port && ntohl(address.sin_addr.s_addr) == INADDR_LOOPBACK;
}
} // namespace

std::optional<unsigned> listenQueueLimit(int port) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        int fd = 0;
        try {
            fd = std::stoi(entry.path().filename().string());
        } catch (const std::exception&) {
            continue;
        }
        if (!isListeningOn(fd, port))
            continue;
        // For a listening socket the kernel reports its queue's limit in this field.
        tcp_info info{};
        socklen_t size = sizeof info;
        if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) == 0 && info.tcpi_state == TCP_LISTEN)
            return info.tcpi_sacked;
    }
    return std::nullopt;
}

std::optional<unsigned> systemListenQueueCap() {
    std::ifstream file("/proc/sys/net/core/somaxconn");
    unsigned cap = 0;
    if (file >> cap)
        return cap;
    return std::nullopt;
}
