// POSIX sockets: built where TAMRIK_POSIX_TEST_HELPERS holds (the tests' CMakeLists.txt).
#if TAMRIK_POSIX_TEST_HELPERS

#include "LoopbackRelay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "support/Error.h"

namespace tamrik::testing {

namespace {

sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    return address;
}

}  // namespace

LoopbackRelay::LoopbackRelay(int targetPort) : targetPort_(targetPort) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(0);
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 8) != 0 || ::pipe2(stop_, O_CLOEXEC) != 0) {
        throw Error(QStringLiteral("the loopback relay cannot listen"));
    }
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { run(); });
}

LoopbackRelay::~LoopbackRelay() {
    [[maybe_unused]] const ssize_t woken = ::write(stop_[1], "x", 1);
    thread_.join();
    ::close(listener_);
    ::close(stop_[0]);
    ::close(stop_[1]);
}

QByteArray LoopbackRelay::captured() const {
    std::lock_guard lock(mutex_);
    return captured_;
}

// One connection at a time: the driver makes one per login.
void LoopbackRelay::run() {
    for (;;) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents) return;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        carry(client);
        ::close(client);
    }
}

void LoopbackRelay::carry(int client) {
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = loopback(targetPort_);
    if (::connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(server);
        return;
    }
    std::vector<char> buffer(1 << 16);
    for (;;) {
        pollfd fds[3] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        if (::poll(fds, 3, -1) < 0) continue;
        if (fds[2].revents) break;
        const int from = fds[0].revents ? client : server;
        const int to = from == client ? server : client;
        const ssize_t n = ::recv(from, buffer.data(), buffer.size(), 0);
        if (n <= 0) break;
        {
            std::lock_guard lock(mutex_);
            captured_.append(buffer.data(), n);
        }
        if (::send(to, buffer.data(), size_t(n), MSG_NOSIGNAL) != n) break;
    }
    ::close(server);
}

}  // namespace tamrik::testing

#endif  // TAMRIK_POSIX_TEST_HELPERS
