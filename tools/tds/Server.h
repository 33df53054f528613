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

namespace tamrik::tds {

// Listens on 127.0.0.1 and serves every connection on a thread of its own.
class Server {
public:
    // Binds the port and takes the locks the options ask for; throws
    // std::runtime_error when either fails.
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
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::uint16_t nextSpid_ = 51;
    std::list<Connection> connections_;
    // The knob's lock holders: a write transaction open on each locked file.
    std::vector<std::unique_ptr<SqliteFile>> lockHolders_;
};

}  // namespace tamrik::tds
