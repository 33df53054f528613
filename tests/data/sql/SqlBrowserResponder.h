#pragma once

// POSIX sockets: built where TAMRIK_POSIX_TEST_HELPERS holds (the tests' CMakeLists.txt).
#if TAMRIK_POSIX_TEST_HELPERS

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <atomic>
#include <thread>

namespace tamrik::sql::testing {

// A stand-in SQL Server Browser on a loopback UDP port: to a request for
// one instance (0x04, the name, 0x00) it answers `answer` when the name is
// `instance` (letter case ignored) and says nothing otherwise, as the real
// browser does for an instance it does not have. Records every request.
class SqlBrowserResponder {
public:
    SqlBrowserResponder(QByteArray instance, QByteArray answer)
        : instance_(std::move(instance)), answer_(std::move(answer)) {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~SqlBrowserResponder() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    SqlBrowserResponder(const SqlBrowserResponder&) = delete;
    SqlBrowserResponder& operator=(const SqlBrowserResponder&) = delete;

    int port() const { return port_; }
    QList<QByteArray> requests() {
        QMutexLocker lock(&mutex_);
        return requests_;
    }

    // A browser's answer: 0x05, the length (little-endian), the text.
    static QByteArray svrResp(const QByteArray& text) {
        QByteArray a(1, 0x05);
        a += char(text.size() & 0xFF);
        a += char(text.size() >> 8);
        return a + text;
    }

private:
    void serve() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            char buffer[1024];
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const ssize_t n =
                ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
            if (n <= 0) continue;
            const QByteArray request(buffer, n);
            {
                QMutexLocker lock(&mutex_);
                requests_ << request;
            }
            const QByteArray asked = request.mid(1).chopped(1);
            if (request.startsWith('\x04') && request.endsWith('\0') &&
                asked.compare(instance_, Qt::CaseInsensitive) == 0) {
                ::sendto(fd_, answer_.constData(), answer_.size(), 0, reinterpret_cast<sockaddr*>(&from),
                         length);
            }
        }
    }

    QByteArray instance_;
    QByteArray answer_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    QMutex mutex_;
    QList<QByteArray> requests_;
    std::thread thread_;
};

}  // namespace tamrik::sql::testing

#endif  // TAMRIK_POSIX_TEST_HELPERS
