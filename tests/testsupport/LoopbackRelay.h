#pragma once

// POSIX sockets: built where TAMRIK_POSIX_TEST_HELPERS holds (the tests' CMakeLists.txt).
#if TAMRIK_POSIX_TEST_HELPERS

#include <QByteArray>
#include <atomic>
#include <mutex>
#include <thread>

namespace tamrik::testing {

// A TCP relay on 127.0.0.1 in front of a local server: every connection
// made to port() is carried to `targetPort`, and every byte that crosses,
// either way, is kept, so a test can look at what went over the wire.
class LoopbackRelay {
public:
    explicit LoopbackRelay(int targetPort);
    ~LoopbackRelay();
    LoopbackRelay(const LoopbackRelay&) = delete;
    LoopbackRelay& operator=(const LoopbackRelay&) = delete;

    int port() const { return port_; }
    // Both directions of every connection so far, in the order they came.
    QByteArray captured() const;

private:
    void run();
    void carry(int client);

    int targetPort_;
    int listener_ = -1;
    int port_ = 0;
    int stop_[2] = {-1, -1};
    mutable std::mutex mutex_;
    QByteArray captured_;
    std::thread thread_;
};

}  // namespace tamrik::testing

#endif  // TAMRIK_POSIX_TEST_HELPERS
