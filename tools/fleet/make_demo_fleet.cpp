// Builds the demo fleet:
//   make_demo_fleet <folder> [tills] [--deploy-to <program folder>]
//                   [--sqlserver HOST,PORT --user U --password P [--trusted-certificates PEM]]
// With --sqlserver the configuration and the catalogue point at that server
// (tds_test_server --folder <folder> serves the same files), and the
// configuration trusts the certificates in PEM (TrustedCertificates=, a
// path relative to <folder> or absolute): the server's own.
#include <QCoreApplication>
#include <QTextStream>
#include <algorithm>

#include "fleet/DemoFleet.h"
#include "support/Error.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QTextStream err(stderr);
    // Takes "--name value" out of the arguments; false when missing.
    const auto take = [&args](const char* name, QString& value) {
        const qsizetype at = args.indexOf(QLatin1String(name));
        if (at < 0 || at + 1 >= args.size()) return false;
        value = args.at(at + 1);
        args.remove(at, 2);
        return true;
    };
    const char* const usage =
        "usage: make_demo_fleet <folder> [tills] [--deploy-to <program folder>]\n"
        "                       [--sqlserver HOST,PORT --user U --password P [--trusted-certificates PEM]]\n";
    if (args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"))) {
        QTextStream(stdout) << usage;
        return 0;
    }
    QString deployTo, server, user, password, trusted;
    take("--deploy-to", deployTo);
    const bool trusts = take("--trusted-certificates", trusted);
    const bool sqlServer = take("--sqlserver", server);
    const bool login = take("--user", user) & take("--password", password);
    // An option it does not know is never taken for the name of a folder.
    const bool unknownOption =
        std::any_of(args.cbegin(), args.cend(), [](const QString& a) { return a.startsWith(u'-'); });
    if (args.isEmpty() || args.size() > 2 || unknownOption || sqlServer != login ||
        (sqlServer && user.isEmpty()) || (trusts && !sqlServer)) {
        err << usage;
        return 2;
    }
    tamrik::tools::FleetOptions options;
    if (sqlServer) options.sqlServer = tamrik::tools::SqlServerLogin{server, user, password, trusted};
    if (args.size() == 2) {
        bool ok = false;
        options.tills = args.at(1).toInt(&ok);
        if (!ok || options.tills < 1) {
            err << "tills must be a positive number\n";
            return 2;
        }
    }
    try {
        const auto fleet = tamrik::tools::buildDemoFleet(args.at(0), options);
        if (!deployTo.isEmpty()) tamrik::tools::writeDeployFile(deployTo, fleet.folder);
        QTextStream(stdout) << fleet.tills.size() << " kasser i " << fleet.folder << "\n";
    } catch (const tamrik::Error& e) {
        err << e.message() << "\n";
        return 1;
    }
    return 0;
}
