#pragma once

#include <atomic>
#include <list>
#include <memory>
#include <thread>
#include <vector>

#include "tds/DatabaseFolder.h"
#include "tds/PacketChannel.h"
#include "tds/ServerOptions.h"
#include "tds/SqliteFile.h"
#include "tds/Tls.h"

namespace tamrik::tds {

// Listens on 127.0.0.1 and serves every connection on a thread of its own.
class Server {
public:
    // Binds the port, takes the locks the options ask for and makes the
    // TLS certificate; throws std::runtime_error when one of them fails.
    explicit Server(ServerOptions options);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    std::uint16_t port() const noexcept { return port_; }

    // Accepts connections until `stopSignal` (a file descriptor) becomes
    // readable or, when `watchStandardInput`, standard input closes. Then
    // ends every connection and waits for their threads.
    void run(int stopSignal, bool watchStandardInput);

private:
    struct Connection {
        std::unique_ptr<PacketChannel> channel;
        std::thread thread;
        std::atomic<bool> finished{false};
    };

    void accept();
    void reapFinished();

    ServerOptions options_;
    DatabaseFolder databases_;
    std::unique_ptr<TlsContext> tls_;  // none: the server offers no encryption
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::uint16_t nextSpid_ = 51;
    std::list<Connection> connections_;
    // The knob's lock holders: a write transaction open on each locked file.
    std::vector<std::unique_ptr<SqliteFile>> lockHolders_;
};

}  // namespace tamrik::tds
