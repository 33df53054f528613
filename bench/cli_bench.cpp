// tamrikpos on a fleet of 1,000 SQLite tills with 400 settings each: fetch
// (with the table written as CSV), plan (a change file with every action,
// a diff per till) and apply (every till sent its new file). The fleet is
// built once, outside the timed part. The *OverTds runs do the same on the
// same kind of fleet served by the TDS test server through ODBC and
// FreeTDS: one login per till, as against a till's SQL Server.
#include "GeneratedDemoFleet.h"
#include "cli/Tamrikpos.h"
#include "fleet/DemoFleet.h"
#include "testsupport/GeneratedFleet.h"
#include "testsupport/TdsTestServer.h"

#include <QDir>
#include <memory>

#include <benchmark/benchmark.h>
#include <QFile>
#include <QTemporaryDir>

namespace {

constexpr int kTills = 1000;
constexpr int kSettings = 400;

struct BenchFleet {
    tamrik::bench::GeneratedDemoFleet generated;
    QTemporaryDir& dir = generated.dir;
    QString appFolder;
    QString changes;

    explicit BenchFleet(bool overTds) : generated(kTills, kSettings, overTds) {
        appFolder = generated.appFolder();
        // A setting every generated file holds, one some hold, and a new one.
        changes = dir.filePath("changes.csv");
        QFile f(changes);
        f.open(QIODevice::WriteOnly);
        // A new setting everywhere, one that some tills hold, a removal.
        f.write(
            "till,section,setting,action,value\n"
            "*,Kasse,Skriverport,set,COM4\n"
            "*,Display,Aktiv0,set-existing,1\n"
            "*,Bank,Port1,remove,\n"
            "*,Kampanje,Tekst,set,V\xC3\xA5rsalg\n");
    }
};

BenchFleet& sqliteFleet() {
    static BenchFleet fleet(false);
    return fleet;
}

BenchFleet& tdsFleet() {
    static BenchFleet fleet(true);
    return fleet;
}

int runCli(const BenchFleet& fleet, const QStringList& args) {
    QString out, err, in;
    QTextStream o(&out), e(&err), i(&in);
    tamrik::cli::Tamrikpos program(fleet.appFolder, o, e, i);
    return program.run(args);
}

int runCli(const QStringList& args) { return runCli(sqliteFleet(), args); }

BenchFleet& benchFleet() { return sqliteFleet(); }

void BM_FetchOverTds(benchmark::State& state) {
    tdsFleet();
    for (auto _ : state) benchmark::DoNotOptimize(runCli(tdsFleet(), {"fetch"}));
    state.counters["tills/s"] =
        benchmark::Counter(double(kTills) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ApplyOverTds(benchmark::State& state) {
    tdsFleet();
    for (auto _ : state) benchmark::DoNotOptimize(runCli(tdsFleet(), {"apply", tdsFleet().changes, "--yes"}));
    state.counters["tills/s"] =
        benchmark::Counter(double(kTills) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Fetch(benchmark::State& state) {
    benchFleet();
    for (auto _ : state) benchmark::DoNotOptimize(runCli({"fetch"}));
    state.counters["tills/s"] =
        benchmark::Counter(double(kTills) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Plan(benchmark::State& state) {
    benchFleet();
    for (auto _ : state) benchmark::DoNotOptimize(runCli({"plan", benchFleet().changes}));
    state.counters["tills/s"] =
        benchmark::Counter(double(kTills) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Apply(benchmark::State& state) {
    benchFleet();
    for (auto _ : state) benchmark::DoNotOptimize(runCli({"apply", benchFleet().changes, "--yes"}));
    state.counters["tills/s"] =
        benchmark::Counter(double(kTills) * double(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_Fetch)->Unit(benchmark::kSecond)->Iterations(2);
BENCHMARK(BM_Plan)->Unit(benchmark::kSecond)->Iterations(2);
BENCHMARK(BM_Apply)->Unit(benchmark::kSecond)->Iterations(2);
BENCHMARK(BM_FetchOverTds)->Unit(benchmark::kSecond)->Iterations(2);
BENCHMARK(BM_ApplyOverTds)->Unit(benchmark::kSecond)->Iterations(2);
