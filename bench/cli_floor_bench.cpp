// The tool's own cost on 1,000 SQLite tills with 400 settings each:
//
// - BM_Floor: only the database and file work an update cannot do without,
//   one till after another: open the till, take the write lock, read the
//   published file, insert one row with it, commit, write one synced copy.
// - BM_ApplyEmpty: `tamrikpos apply` of a change file without lines on the
//   same fleet (fetch, build, read back, store, local copy, history).
// - BM_ChangeFileOnOneTill: `tamrikpos apply` of a change file of 100,000
//   lines, all on one till, on a small fleet.
//
// Each reports peak_MiB: the highest resident memory while it ran (the
// process's peak is reset before each run; the fleet built beforehand is
// counted as it stays resident).
#include "GeneratedDemoFleet.h"
#include "cli/Tamrikpos.h"
#include "support/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>
#include <stdexcept>

#if defined(Q_OS_LINUX) && defined(__GLIBC__)
#include <malloc.h>
#endif

#include <benchmark/benchmark.h>

namespace {

constexpr int kTills = 1000;
constexpr int kSettings = 400;
// TAMRIK_BENCH_LINES sets another length of the long change file.
int changeLines() {
    return qEnvironmentVariableIntValue("TAMRIK_BENCH_LINES") > 0
               ? qEnvironmentVariableIntValue("TAMRIK_BENCH_LINES")
               : 100000;
}

// Linux keeps the process's peak resident size; writing 5 to clear_refs
// starts it again from the present size. Elsewhere the peak reads 0. What
// building the fleet freed is given back first, so that the peak is the
// run's own, as the program alone would have it.
void resetPeakMemory() {
#ifdef Q_OS_LINUX
#ifdef __GLIBC__
    malloc_trim(0);
#endif
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
#endif
}

double peakMiB() {
#ifdef Q_OS_LINUX
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').front().toDouble() / 1024.0;
    }
#endif
    return 0;
}

int runCli(const QString& appFolder, const QStringList& args) {
    QString out, err, in;
    QTextStream o(&out), e(&err), i(&in);
    tamrik::cli::Tamrikpos program(appFolder, o, e, i);
    const int code = program.run(args);
    // The demo fleet's database that is missing on purpose fails its till (1).
    if (code > 1) throw std::runtime_error(("tamrikpos failed: " + err).toStdString());
    return code;
}

struct FloorFleet {
    tamrik::bench::GeneratedDemoFleet generated{kTills, kSettings, false};
    QString emptyChanges = generated.dir.filePath("empty.csv");
    QString copies = generated.dir.filePath("floor-copies");

    FloorFleet() {
        // TAMRIK_BENCH_KEEP=1 keeps the fleet for runs of the program itself.
        if (qEnvironmentVariableIsSet("TAMRIK_BENCH_KEEP")) {
            generated.dir.setAutoRemove(false);
            qInfo("fleet kept in %s", qPrintable(generated.appFolder()));
        }
        QFile f(emptyChanges);
        f.open(QIODevice::WriteOnly);
        f.write("till,section,setting,action,value\n");
        QDir().mkpath(copies);
    }
};

FloorFleet& floorFleet() {
    static FloorFleet fleet;
    return fleet;
}

void check(bool ok, const QSqlQuery& query) {
    if (!ok) throw std::runtime_error(query.lastError().text().toStdString());
}

// The bare database and file work of one till's update.
void floorUpdate(const QString& databaseFile, const QString& copyFile) {
    const QString name = QStringLiteral("floor");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(databaseFile);
        if (!db.open()) throw std::runtime_error(db.lastError().text().toStdString());
        QSqlQuery q(db);
        check(q.exec(QStringLiteral("BEGIN IMMEDIATE")), q);
        check(q.exec(QStringLiteral("SELECT BO_OBJECT FROM BinaryObject WHERE BO_TYPE = 'TAMRIKPOS.INI' AND "
                                    "BO_DIRECTION = 1 AND BO_STATUS = 0")),
              q);
        const QByteArray published = q.next() ? q.value(0).toByteArray() : QByteArray();
        check(q.exec(QStringLiteral("SELECT MAX(BO_ID) FROM BinaryObject")), q);
        const qint64 id = q.next() ? q.value(0).toLongLong() + 1 : 1;
        check(q.prepare(QStringLiteral("INSERT INTO BinaryObject (BO_ID, BO_TYPE, BO_DIRECTION, BO_STATUS, "
                                       "BO_DATETIME, BO_OBJECT) VALUES (?, 'TAMRIKPOS.INI', 0, 0, "
                                       "CURRENT_TIMESTAMP, ?)")),
              q);
        q.addBindValue(id);
        q.addBindValue(published);
        check(q.exec(), q);
        check(q.exec(QStringLiteral("COMMIT")), q);
        q.finish();
        tamrik::writeFileAtomically(copyFile, published);
    }
    QSqlDatabase::removeDatabase(name);
}

void BM_Floor(benchmark::State& state) {
    FloorFleet& fleet = floorFleet();
    const auto& f = fleet.generated.fleet;
    double peak = 0;
    for (auto _ : state) {
        resetPeakMemory();
        int n = 0;
        for (const auto& till : f.tills) {
            const QString file = f.tillFile(till);
            if (!QFile::exists(file)) continue;
            floorUpdate(file, fleet.copies + QStringLiteral("/%1.ini").arg(n++));
        }
        peak = std::max(peak, peakMiB());
    }
    state.counters["peak_MiB"] = peak;
}

void BM_ApplyEmpty(benchmark::State& state) {
    FloorFleet& fleet = floorFleet();
    double peak = 0;
    for (auto _ : state) {
        resetPeakMemory();
        runCli(fleet.generated.appFolder(), {"apply", fleet.emptyChanges, "--yes"});
        peak = std::max(peak, peakMiB());
    }
    state.counters["peak_MiB"] = peak;
}

// A small fleet and a long change file for one of its ordinary tills: new
// settings in many sections, values changed again, settings removed and kept
// again, each as a line of its own.
struct LongChangeFleet {
    tamrik::bench::GeneratedDemoFleet generated{20, kSettings, false};
    QString changes = generated.dir.filePath("long.csv");
    QString till;

    LongChangeFleet() {
        const auto& t = generated.fleet.tills.back();
        till = t.avdelingsnummer.trimmed() + u'/' + t.kassenummer.trimmed();
        QFile f(changes);
        f.open(QIODevice::WriteOnly);
        QByteArray text = "till,section,setting,action,value\n";
        const QByteArray who = till.toUtf8();
        for (int i = 0; i < changeLines(); ++i) {
            // Lines 2-4 of each five come back to the setting added by the first.
            const int setting = i % 5 == 1 ? i : i - i % 5;
            const QByteArray head =
                who + ",Sek" + QByteArray::number(setting % 200) + ",Ny" + QByteArray::number(setting);
            switch (i % 5) {
                case 0:
                case 1:
                    text += head + ",set,verdi " + QByteArray::number(i) + '\n';
                    break;
                case 2:
                    text += head + ",set-existing,igjen\n";
                    break;
                case 3:
                    text += head + ",remove,\n";
                    break;
                default:
                    text += head + ",keep,\n";
                    break;
            }
        }
        f.write(text);
    }
};

void BM_ChangeFileOnOneTill(benchmark::State& state) {
    static LongChangeFleet fleet;
    double peak = 0;
    for (auto _ : state) {
        resetPeakMemory();
        runCli(fleet.generated.appFolder(), {"apply", fleet.changes, "--till", fleet.till, "--yes"});
        peak = std::max(peak, peakMiB());
    }
    state.counters["peak_MiB"] = peak;
}

}  // namespace

BENCHMARK(BM_Floor)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_ApplyEmpty)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_ChangeFileOnOneTill)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
