// Builds the demo fleet: make_demo_fleet <folder> [tills] [--deploy-to <program folder>]
#include <QCoreApplication>
#include <QTextStream>

#include "fleet/DemoFleet.h"
#include "support/Error.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QTextStream err(stderr);
    QString deployTo;
    const qsizetype deploy = args.indexOf(QStringLiteral("--deploy-to"));
    if (deploy >= 0 && deploy + 1 < args.size()) {
        deployTo = args.at(deploy + 1);
        args.remove(deploy, 2);
    }
    if (args.isEmpty() || args.size() > 2) {
        err << "usage: make_demo_fleet <folder> [tills] [--deploy-to <program folder>]\n";
        return 2;
    }
    tamrik::tools::FleetOptions options;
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
