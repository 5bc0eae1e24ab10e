#pragma once

#include <optional>

// How many connections the kernel keeps waiting for this process's listening socket on
// 127.0.0.1:`port` until its server accepts them (the backlog it listens with, as capped by the
// system); none when this process listens on no such socket. Connections beyond it are dropped,
// and their clients try again only after 1, 3, 7 seconds.
std::optional<unsigned> listenQueueLimit(int port);

// The system's cap on any listening socket's queue (net.core.somaxconn); none when unreadable.
std::optional<unsigned> systemListenQueueCap();
