/*
 * Finds the TCP port of a named SQL Server instance by asking the SQL Server Browser over UDP.
 * resolveInstancePort checks the instance name, resolves the host with addressOf and sends one
 * request. It then waits until the deadline for a well-formed answer from that same host and hands
 * its text to tcpPortFromBrowserAnswer. That parser reads semicolon-separated name;value pairs and
 * returns the port only when the answer's InstanceName matches. A missing port, an unknown host, a
 * failed send and a timeout all throw Error.
 */
#include "data/sql/SqlBrowser.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QHostInfo>
#include <QList>
#include <QThread>
#include <QUdpSocket>

#include "support/Error.h"

namespace tamrik::sql {

namespace {

constexpr char kRequestOneInstance = 0x04;  // CLNT_UCAST_INST
constexpr char kServerResponse = 0x05;      // SVR_RESP
// Longer instance names are refused before anything is sent.
constexpr int kMaxInstanceNameBytes = 32;
// Answers declaring a longer body are ignored rather than parsed.
constexpr int kMaxAnswerBytes = 1024;

QHostAddress addressOf(const QString& host, const QString& server) {
    QHostAddress address;
    // A literal IP address is used as-is; otherwise the first IPv4 or IPv6 address from a blocking
    // name lookup.
    if (address.setAddress(host)) return address;
    const QHostInfo info = QHostInfo::fromName(host);
    for (const QHostAddress& a : info.addresses()) {
        if (a.protocol() == QAbstractSocket::IPv4Protocol || a.protocol() == QAbstractSocket::IPv6Protocol)
            return a;
    }
    throw Error(QStringLiteral("Finner ikke serveren %1").arg(server));
}

}  // namespace

int tcpPortFromBrowserAnswer(const QByteArray& answerText, const QString& instance) {
    // Pairs of name;value, the instance ended by an empty name (";;").
    const QList<QByteArray> parts = answerText.split(';');
    bool ours = false;
    int port = 0;
    // The i + 1 bound ensures every name read has a value. For "InstanceName;A;tcp;50123;;" and
    // instance "a", the pairs set ours and port 50123, then the empty name ends the loop.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QByteArray& name = parts.at(i);
        if (name.isEmpty()) break;
        const QString value = QString::fromLatin1(parts.at(i + 1));
        if (name.compare("InstanceName", Qt::CaseInsensitive) == 0) {
            ours = value.compare(instance, Qt::CaseInsensitive) == 0;
        } else if (name.compare("tcp", Qt::CaseInsensitive) == 0) {
            bool ok = false;
            const int p = value.toInt(&ok);
            port = ok && p > 0 && p <= 65535 ? p : 0;
        }
    }
    // A tcp entry counts only when the instance name in the same answer matched; an invalid port
    // already became 0.
    return ours ? port : 0;
}

int resolveInstancePort(const QString& host, const QString& instance, int browserPort, int timeoutMs) {
    const QString server = host + QLatin1Char('\\') + instance;
    const QByteArray name = instance.toLatin1();
    // The Latin-1 round trip rejects characters that Latin-1 cannot hold, and a NUL would end the
    // name early in the request.
    if (instance.isEmpty() || name.size() > kMaxInstanceNameBytes || name.contains('\0') ||
        QString::fromLatin1(name) != instance) {
        throw Error(QStringLiteral("Ugyldig instansnavn i servernavnet %1").arg(server));
    }
    const QHostAddress address = addressOf(host, server);
    QUdpSocket socket;
    // The request is the type byte, the Latin-1 name and a terminating zero byte.
    const QByteArray request = QByteArray(1, kRequestOneInstance) + name + QByteArray(1, '\0');
    if (socket.writeDatagram(request, address, static_cast<quint16>(browserPort)) != request.size()) {
        throw Error(QStringLiteral("Kunne ikke spørre SQL Server Browser på %1 om instansen %2: %3")
                        .arg(host, instance, socket.errorString()));
    }
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (!socket.hasPendingDatagrams() &&
            !socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
            // waitForReadyRead returns false at once on some errors; the pause keeps the loop from
            // spinning while it rechecks the deadline.
            QThread::msleep(20);  // a socket error: no busy loop until the deadline
            continue;
        }
        while (socket.hasPendingDatagrams()) {
            // pendingDatagramSize() gives -1 when it has nothing, which is clamped to an empty
            // buffer.
            QByteArray answer(static_cast<qsizetype>(qMax<qint64>(socket.pendingDatagramSize(), 0)), '\0');
            QHostAddress from;
            const qint64 size = socket.readDatagram(answer.data(), answer.size(), &from);
            // Datagrams from other hosts or too short for the three-byte header are skipped;
            // TolerantConversion lets an IPv4-mapped IPv6 sender equal the IPv4 address.
            if (size < 3 || !from.isEqual(address, QHostAddress::TolerantConversion)) continue;
            answer.resize(size);
            // The body length is little-endian in bytes 1 and 2: bytes 0x2A,0x00 give 42, so the
            // datagram must be 45 bytes long.
            const int length =
                static_cast<unsigned char>(answer[1]) | (static_cast<unsigned char>(answer[2]) << 8);
            if (answer[0] != kServerResponse || length != size - 3 || length > kMaxAnswerBytes) continue;
            const int port = tcpPortFromBrowserAnswer(answer.mid(3), instance);
            // A well-formed answer without our instance's port throws at once instead of waiting
            // out the deadline.
            if (port == 0) {
                throw Error(QStringLiteral("SQL Server Browser på %1 kjenner ingen TCP-port for instansen %2")
                                .arg(host, instance));
            }
            return port;
        }
    }
    // The timeout is reported in seconds with up to three significant digits: 1500 ms shows as
    // 1.5.
    throw Error(QStringLiteral("SQL Server Browser på %1 svarte ikke om instansen %2 innen %3 sekunder")
                    .arg(host, instance)
                    .arg(timeoutMs / 1000.0, 0, 'g', 3));
}

}  // namespace tamrik::sql
