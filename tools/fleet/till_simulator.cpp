// Plays the tills of a demo fleet: every till takes up the file the head
// office left for it and publishes it as its current settings file.
//
// till_simulator <fleet folder> [--every DURATION] [--alter DEPT/TILL:SECTION/NAME=VALUE]...
//
// --every: plays the fleet over time until stopped: a till takes up a file
// left for it after its own random delay of up to DURATION (90s, 30m, 2h, or
// seconds). --alter: that till changes one setting of its own whenever it
// takes up a file (a till whose file diverges from what it was sent).
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTextStream>
#include <QThread>

#include "fleet/DemoFleet.h"
#include "fleet/TillSimulator.h"
#include "support/Error.h"
#include "support/Text.h"

namespace {

const char* const kUsage =
    "usage: till_simulator <fleet folder> [--every DURATION] [--alter DEPT/TILL:SECTION/NAME=VALUE]...\n";

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QString folder;
    qint64 every = -1;
    QHash<QString, tamrik::tools::TillSimulator::Alteration> alterations;
    static const QRegularExpression alter(QStringLiteral("^([^/]+)/([^:]+):([^/]+)/([^=]+)=(.*)$"));
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == u"--help" || arg == u"-h") {
            out << kUsage;
            return 0;
        }
        if ((arg == u"--every" || arg == u"--alter") && i + 1 < args.size()) {
            const QString value = args[++i];
            if (arg == u"--every") {
                const auto duration = tamrik::text::parseDuration(value);
                every = duration ? qint64(duration->count()) : -1;
                if (every <= 0) {
                    err << "till_simulator: --every " << value << " is not a duration (90s, 30m, 2h)\n";
                    return 2;
                }
                continue;
            }
            const QRegularExpressionMatch m = alter.match(value);
            if (!m.hasMatch()) {
                err << "till_simulator: --alter " << value << " is not DEPT/TILL:SECTION/NAME=VALUE\n";
                return 2;
            }
            alterations.insert(tamrik::tools::tillFileName(m.captured(1), m.captured(2)),
                               {m.captured(3), m.captured(4), m.captured(5)});
            continue;
        }
        if (arg.startsWith(u'-') || !folder.isEmpty()) {
            err << kUsage;
            return 2;
        }
        folder = arg;
    }
    if (folder.isEmpty()) {
        err << kUsage;
        return 2;
    }
    try {
        if (every < 0) {
            const QStringList tookUp = tamrik::tools::takeUpFleet(folder, alterations);
            for (const QString& file : tookUp) out << file << ": tok opp ny TamrikPOS.ini\n";
            out << tookUp.size() << " kasser tok opp en ny fil\n";
            return 0;
        }
        // Over time: each till with a file waiting takes it up once its own
        // random delay has passed, until the program is stopped.
        const QDir tills(QDir(folder).filePath(QLatin1String(tamrik::tools::kTillFolder)));
        QHash<QString, qint64> dueAt;  // till file -> when it takes up what waits
        for (;;) {
            const qint64 now = QDateTime::currentMSecsSinceEpoch();
            for (const QString& file : tills.entryList({QStringLiteral("*.db")}, QDir::Files, QDir::Name)) {
                if (!dueAt.contains(file))
                    dueAt.insert(file, now + QRandomGenerator::global()->bounded(every + 1));
                if (dueAt.value(file) > now) continue;
                if (tamrik::tools::takeUpFile(tills.absolutePath(), file, alterations.value(file),
                                              alterations.contains(file))) {
                    out << QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss")) << "  " << file
                        << ": tok opp ny TamrikPOS.ini\n";
                    out.flush();
                }
                dueAt.insert(file, now + QRandomGenerator::global()->bounded(every + 1));
            }
            QThread::msleep(200);
        }
    } catch (const tamrik::Error& e) {
        err << e.message() << "\n";
        return 1;
    }
}
