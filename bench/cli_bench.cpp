// tamrikpos on a fleet of 1,000 SQLite tills with 400 settings each: fetch
// (with the table written as CSV), plan (a change file with every action,
// a diff per till) and apply (every till sent its new file). The fleet is
// built once, outside the timed part.
#include "cli/Tamrikpos.h"
#include "fleet/DemoFleet.h"
#include "testsupport/GeneratedFleet.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int kTills = 1000;
constexpr int kSettings = 400;

struct BenchFleet {
    QTemporaryDir dir;
    QString appFolder;
    QString changes;

    BenchFleet() {
        const auto generated = tamrik::testing::generateFleet(kTills, kSettings);
        tamrik::tools::FleetOptions options;
        options.tills = kTills;
        options.settingsFile = [&](int index) { return generated[size_t(index) % generated.size()].lines; };
        const auto fleet = tamrik::tools::buildDemoFleet(dir.filePath("fleet"), options);
        appFolder = fleet.folder + "/";
        // A setting every generated file holds, one some hold, and a new one.
        changes = dir.filePath("changes.csv");
        QFile f(changes);
        f.open(QIODevice::WriteOnly);
        // A new setting everywhere, one that some tills hold, a removal.
        f.write("till,section,setting,action,value\n"
                "*,Kasse,Skriverport,set,COM4\n"
                "*,Display,Aktiv0,set-existing,1\n"
                "*,Bank,Port1,remove,\n"
                "*,Kampanje,Tekst,set,V\xC3\xA5rsalg\n");
    }
};

BenchFleet& benchFleet() {
    static BenchFleet fleet;
    return fleet;
}

int runCli(const QStringList& args, const QString& input = {}) {
    QString out, err, in = input;
    QTextStream o(&out), e(&err), i(&in);
    tamrik::cli::Tamrikpos program(benchFleet().appFolder, o, e, i);
    return program.run(args);
}

void BM_Fetch(benchmark::State& state) {
    benchFleet();
    for (auto _ : state) benchmark::DoNotOptimize(runCli({"fetch"}));
    state.counters["tills/s"] = benchmark::Counter(double(kTills) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Plan(benchmark::State& state) {
    benchFleet();
    for (auto _ : state) benchmark::DoNotOptimize(runCli({"plan", benchFleet().changes}));
    state.counters["tills/s"] = benchmark::Counter(double(kTills) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Apply(benchmark::State& state) {
    benchFleet();
    for (auto _ : state) benchmark::DoNotOptimize(runCli({"apply", benchFleet().changes, "--yes"}));
    state.counters["tills/s"] = benchmark::Counter(double(kTills) * double(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_Fetch)->Unit(benchmark::kSecond)->Iterations(2);
BENCHMARK(BM_Plan)->Unit(benchmark::kSecond)->Iterations(2);
BENCHMARK(BM_Apply)->Unit(benchmark::kSecond)->Iterations(2);
