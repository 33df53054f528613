// tamrikpos fetch one till at a time against many at once (the default),
// in one run, on two demo fleets:
//   held:   100 tills, every tenth database held by another writer, so each
//           of those waits out its 6 s time-out;
//   unheld: 1,000 tills, none held.
// Each pair prints the ratio (one at a time / parallel) and whether both
// printed the same table. The fleets are built outside the timed part.
#include "cli/Tamrikpos.h"
#include "data/Configuration.h"
#include "fleet/DemoFleet.h"
#include "fleet/HeldTill.h"

#include <benchmark/benchmark.h>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace {

struct BenchFleet {
    QTemporaryDir dir;
    QString appFolder;
    std::vector<std::unique_ptr<tamrik::tools::HeldTill>> held;

    BenchFleet(int tills, int holdEvery) {
        const auto fleet = tamrik::tools::buildDemoFleet(dir.filePath("fleet"), {.tills = tills});
        appFolder = fleet.folder + "/";
        if (holdEvery <= 0) return;
        for (size_t i = 0; i < fleet.tills.size(); i += size_t(holdEvery))
            if (QFile::exists(fleet.tillFile(fleet.tills[i])))
                held.push_back(std::make_unique<tamrik::tools::HeldTill>(fleet.tillFile(fleet.tills[i])));
    }
};

BenchFleet& heldFleet() {
    static BenchFleet fleet(100, 10);
    return fleet;
}

BenchFleet& unheldFleet() {
    static BenchFleet fleet(1000, 0);
    return fleet;
}

struct Measured {
    double seconds = 0;
    QString table;
};

// Per fleet, per number of tills at once.
std::map<QString, std::map<int, Measured>>& measured() {
    static std::map<QString, std::map<int, Measured>> m;
    return m;
}

void fetchWith(benchmark::State& state, BenchFleet& fleet, const QString& name) {
    const int parallel = int(state.range(0));
    Measured m;
    for (auto _ : state) {
        QString out, err, in;
        QTextStream o(&out), e(&err), i(&in);
        tamrik::cli::Tamrikpos program(fleet.appFolder, o, e, i);
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(program.run({"fetch", "--parallel", QString::number(parallel)}));
        o.flush();
        m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        m.table = out;
    }
    state.counters["held"] = double(fleet.held.size());
    auto& runs = measured()[name];
    runs[parallel] = m;
    if (runs.size() == 2) {
        const Measured& one = runs.begin()->second;
        const Measured& many = runs.rbegin()->second;
        const double ratio = one.seconds / many.seconds;
        const bool same = one.table == many.table;
        state.counters["ratio"] = ratio;
        state.counters["same_table"] = same ? 1 : 0;
        std::fprintf(stderr, "%s: one at a time %.2f s, %d at once %.2f s, ratio %.1fx, same table: %s\n",
                     name.toUtf8().constData(), one.seconds, runs.rbegin()->first, many.seconds, ratio,
                     same ? "yes" : "NO");
    }
}

void BM_FetchHeldFleet(benchmark::State& state) {
    fetchWith(state, heldFleet(), "100 tills, every tenth held");
}
void BM_FetchUnheldFleet(benchmark::State& state) {
    fetchWith(state, unheldFleet(), "1,000 tills, none held");
}

}  // namespace

BENCHMARK(BM_FetchHeldFleet)
    ->Arg(1)
    ->Arg(tamrik::Configuration::kDefaultParallel)
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
BENCHMARK(BM_FetchUnheldFleet)
    ->Arg(1)
    ->Arg(tamrik::Configuration::kDefaultParallel)
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
