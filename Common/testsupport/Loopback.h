// Plain sockets to a server on 127.0.0.1, for tests that act as a peer
// below the connection classes: a raw connect, or one made in two steps
// (the socket first, the connect later, when no descriptor may be free).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace ZelTest {

inline sockaddr_in LoopbackAddress(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    return address;
}

inline bool ConnectToLoopback(int fd, int port) {
    const sockaddr_in address = LoopbackAddress(port);
    return connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

// A connected socket of its own; -1 when it cannot be made.
inline int ConnectedToLoopback(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (ConnectToLoopback(fd, port)) return fd;
    close(fd);
    return -1;
}

}  // namespace ZelTest
