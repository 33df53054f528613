#include "TdsTestServer.h"

#include <gtest/gtest.h>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "data/sql/OdbcDriver.h"
#include "support/Error.h"
#if TAMRIK_TDS_TEST_SERVER
#include "tds/Certificates.h"
#endif

namespace tamrik::testing {

namespace {

#if TAMRIK_TDS_TEST_SERVER
// The tests' authority and the server certificate it issued, made once
// per test program in a folder of its own.
struct TestIdentity {
    QTemporaryDir folder;
    QString authority, chain, key;

    TestIdentity() {
        tds::CertificateRequest ca;
        ca.commonName = "Tamrik Test CA";
        ca.authority = true;
        const tds::Identity authorityIdentity = tds::makeIdentity(ca);
        tds::CertificateRequest server;
        server.commonName = "127.0.0.1";
        server.ipAddresses = {"127.0.0.1"};
        server.dnsNames = {"localhost"};
        const tds::Identity serverIdentity = tds::makeIdentity(server, &authorityIdentity);
        authority = folder.filePath(QStringLiteral("authority.pem"));
        chain = folder.filePath(QStringLiteral("server-chain.pem"));
        key = folder.filePath(QStringLiteral("server.key"));
        tds::writePem(authority.toStdString(), authorityIdentity.certificatePem);
        tds::writePem(chain.toStdString(), serverIdentity.certificatePem + authorityIdentity.certificatePem);
        tds::writePem(key.toStdString(), serverIdentity.keyPem, true);
    }
};

const TestIdentity& testIdentity() {
    static const TestIdentity identity;
    return identity;
}
#endif

}  // namespace

QString TdsTestServer::testAuthority() {
#if TAMRIK_TDS_TEST_SERVER
    return testIdentity().authority;
#else
    return {};
#endif
}

TdsTestServer::TdsTestServer(const QString& folder, const QStringList& knobs) {
    const QString program = QStringLiteral(TAMRIK_BINARY_DIR "/tools/tds/tds_test_server");
    if (!QFile::exists(program)) throw Error(QStringLiteral("%1 is not built").arg(program));
    QStringList arguments = knobs;
#if TAMRIK_TDS_TEST_SERVER
    if (arguments.removeAll(QLatin1String(kWithoutTls)) == 0 &&
        !arguments.contains(QStringLiteral("--tls")) && !arguments.contains(QStringLiteral("--tls-cert")))
        arguments << QStringLiteral("--tls-cert") << testIdentity().chain << QStringLiteral("--tls-key")
                  << testIdentity().key;
#endif
    process_.start(program,
                   QStringList{QStringLiteral("--folder"), folder, QStringLiteral("--user"),
                               QLatin1String(kUser), QStringLiteral("--password"), QLatin1String(kPassword)} +
                       arguments);
    QByteArray line;
    QDeadlineTimer deadline(10000);
    while (!line.contains('\n') && !deadline.hasExpired() && process_.state() != QProcess::NotRunning) {
        process_.waitForReadyRead(static_cast<int>(qMax<qint64>(deadline.remainingTime(), 1)));
        line += process_.readAllStandardOutput();
    }
    const QByteArray prefix = "listening on 127.0.0.1:";
    if (!line.startsWith(prefix)) {
        process_.kill();
        process_.waitForFinished(2000);
        throw Error(QStringLiteral("tds_test_server did not start: %1 %2")
                        .arg(QString::fromUtf8(line), QString::fromUtf8(process_.readAllStandardError())));
    }
    port_ = line.mid(prefix.size()).trimmed().toInt();
}

TdsTestServer::~TdsTestServer() {
    process_.closeWriteChannel();  // the server stops when its standard input closes
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(2000);
    }
    if (refusalsExpected_) return;
    const QStringList refused = refusedStatements();
    if (!refused.isEmpty()) {
        ADD_FAILURE() << "the TDS test server refused statements it does not know:\n"
                      << refused.join(QLatin1Char('\n')).toStdString();
    }
}

QStringList TdsTestServer::refusedStatements() {
    QStringList refused;
    for (const QString& line : errorOutput().split(QLatin1Char('\n'))) {
        const qsizetype at = line.indexOf(QLatin1String(kRefusedMarker));
        if (at >= 0) refused << line.mid(at + qsizetype(qstrlen(kRefusedMarker)));
    }
    return refused;
}

QString TdsTestServer::errorOutput() {
    // Without an event loop the pipe is read only while we wait on it.
    process_.setReadChannel(QProcess::StandardError);
    while (process_.waitForReadyRead(200)) {
    }
    process_.setReadChannel(QProcess::StandardOutput);
    stderr_ += QString::fromUtf8(process_.readAllStandardError());
    return stderr_;
}

bool TdsTestServer::available() {
#if TAMRIK_TDS_TEST_SERVER
    return sql::installedOdbcDrivers().contains(QLatin1String(sql::kFreeTdsDriver), Qt::CaseInsensitive);
#else
    return false;
#endif
}

}  // namespace tamrik::testing
