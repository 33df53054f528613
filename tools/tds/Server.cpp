#include "tds/Server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "tds/Session.h"

namespace tamrik::tds {

namespace {

constexpr std::size_t kMaxConnections = 64;

}  // namespace

Server::Server(ServerOptions options) : options_(std::move(options)), databases_(options_.folder) {
    if (!options_.tlsCertificate.empty()) {
        tls_ = TlsContext::fromFiles(options_.tlsCertificate, options_.tlsKey);
    } else if (options_.tls) {
        tls_ = TlsContext::selfSigned();
    }
    for (const std::string& name : options_.locked) {
        const auto file = databases_.find(name);
        if (!file) throw std::runtime_error("--locked: no database " + name);
        auto holder = std::make_unique<SqliteFile>(file->string());
        holder->run("BEGIN IMMEDIATE");
        lockHolders_.push_back(std::move(holder));
    }
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    const int yes = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(options_.port);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 32) != 0) {
        const std::string reason = std::strerror(errno);
        ::close(listener_);
        throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(options_.port) + ": " +
                                 reason);
    }
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
}

Server::~Server() {
    for (Connection& c : connections_) c.channel->shutdown();
    for (Connection& c : connections_) {
        if (c.thread.joinable()) c.thread.join();
    }
    if (listener_ >= 0) ::close(listener_);
}

void Server::reapFinished() {
    for (auto it = connections_.begin(); it != connections_.end();) {
        if (it->finished) {
            it->thread.join();
            it = connections_.erase(it);
        } else {
            ++it;
        }
    }
}

void Server::accept() {
    const int socket = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (socket < 0) return;
    reapFinished();
    if (connections_.size() >= kMaxConnections) {
        ::close(socket);
        return;
    }
    const int yes = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    Connection& c = connections_.emplace_back();
    c.channel = std::make_unique<PacketChannel>(socket, nextSpid_++);
    c.thread = std::thread([this, &c] {
        Session(*c.channel, options_, databases_, tls_.get()).run();
        c.channel->shutdown();
        c.finished = true;
    });
}

void Server::run(int stopSignal, bool watchStandardInput) {
    for (;;) {
        pollfd fds[3] = {{listener_, POLLIN, 0}, {stopSignal, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        const int n = ::poll(fds, watchStandardInput ? 3 : 2, 1000);
        if (n < 0 && errno != EINTR) throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
        if (n <= 0) {
            reapFinished();
            continue;
        }
        if (fds[1].revents) return;
        if (watchStandardInput && fds[2].revents) {
            char buffer[256];
            const ssize_t r = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (r <= 0) return;  // closed: whoever started us is gone
        }
        if (fds[0].revents & POLLIN) accept();
    }
}

}  // namespace tamrik::tds
