// tamrikpos check on a fleet of 1,000 SQLite tills with 400 settings each
// against 50 rules of every kind, beside a plain fetch of the same fleet:
// the difference is what judging costs. The fleet is built once, outside the
// timed part. Each check also appends its counts to the compliance log.
#include "GeneratedDemoFleet.h"
#include "cli/Tamrikpos.h"

#include <benchmark/benchmark.h>
#include <QFile>

namespace {

constexpr int kTills = 1000;
constexpr int kSettings = 400;
constexpr int kRules = 50;

struct PolicyBenchFleet {
    tamrik::bench::GeneratedDemoFleet generated{kTills, kSettings, false};
    QString appFolder = generated.appFolder();
    QString policy = generated.dir.filePath("regler.csv");

    PolicyBenchFleet() {
        const char* const sections[] = {"Kasse",   "POS",  "Skriver",  "Skuff", "Bank",   "Terminal",
                                        "Display", "Vekt", "Database", "Logg",  "Rabatt", "Kunde"};
        const char* const scopes[] = {"*", "1*/*", "10*", "*/1", "120/3"};
        QByteArray csv = "scope,section,setting,rule,value,fix\n";
        for (int r = 0; r < kRules; ++r) {
            const QByteArray section = sections[r % std::size(sections)];
            const QByteArray scope = scopes[r % std::size(scopes)];
            const QByteArray setting = "Aktiv" + QByteArray::number(r % 17);
            switch (r % 5) {
                case 0:
                    csv += scope + ',' + section + ',' + setting + ",equals,1,\n";
                    break;
                case 1:
                    csv += scope + ',' + section + ',' + setting + ",one-of,1|2|3,1\n";
                    break;
                case 2:
                    csv += scope + ',' + section + ',' + setting + ",matches,[0-9]+,\n";
                    break;
                case 3:
                    csv += scope + ',' + section + ',' + setting + ",present,,1\n";
                    break;
                default:
                    csv += scope + ',' + section + ",Debug" + QByteArray::number(r) + ",absent,,\n";
                    break;
            }
        }
        QFile f(policy);
        f.open(QIODevice::WriteOnly);
        f.write(csv);
    }
};

PolicyBenchFleet& fleet() {
    static PolicyBenchFleet built;
    return built;
}

int runCli(const QStringList& args) {
    QString out, err, in;
    QTextStream o(&out), e(&err), i(&in);
    tamrik::cli::Tamrikpos program(fleet().appFolder, o, e, i);
    return program.run(args);
}

void BM_FetchForComparison(benchmark::State& state) {
    fleet();
    for (auto _ : state) benchmark::DoNotOptimize(runCli({"fetch"}));
    state.counters["tills/s"] =
        benchmark::Counter(double(kTills) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Check(benchmark::State& state) {
    fleet();
    for (auto _ : state) benchmark::DoNotOptimize(runCli({"check", fleet().policy}));
    state.counters["tills/s"] =
        benchmark::Counter(double(kTills) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_CheckJson(benchmark::State& state) {
    fleet();
    for (auto _ : state) benchmark::DoNotOptimize(runCli({"check", fleet().policy, "--format", "json"}));
    state.counters["tills/s"] =
        benchmark::Counter(double(kTills) * double(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_FetchForComparison)->Unit(benchmark::kSecond)->Iterations(2);
BENCHMARK(BM_Check)->Unit(benchmark::kSecond)->Iterations(2);
BENCHMARK(BM_CheckJson)->Unit(benchmark::kSecond)->Iterations(2);
