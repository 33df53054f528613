// Loading, searching and filtering the settings table of a large fleet.
#include "testsupport/GeneratedFleet.h"
#include "workbench/SettingsWorkbench.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <memory>

using namespace tamrik;
using namespace tamrik::testing;

namespace {

constexpr int kTills = 1000;
constexpr int kSettings = 400;

const std::vector<GeneratedTill>& fleet() {
    static const auto f = generateFleet(kTills, kSettings);
    return f;
}

long residentKiB() {
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

std::unique_ptr<SettingsWorkbench> loadedWorkbench() {
    auto wb = std::make_unique<SettingsWorkbench>();
    wb->memKasse().empty();
    for (const GeneratedTill& g : fleet()) (void)wb->memKasse().append(g.till);
    for (const GeneratedTill& g : fleet())
        wb->LoadSettingsRows(g.till.Ik_Avdelingsnummer, g.till.Ik_Kassenummer, g.lines);
    return wb;
}

void BM_LoadFleet(benchmark::State& state) {
    const qint64 bytes = textBytes(fleet());
    double rowBytes = 0;
    for (auto _ : state) {
        const long before = residentKiB();
        auto wb = loadedWorkbench();
        const long after = residentKiB();
        rowBytes = double(after - before) * 1024.0 / wb->memInnstilling().totalCount();
        state.counters["rows"] = wb->memInnstilling().totalCount();
        state.PauseTiming();
        wb.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["bytes_per_row"] = rowBytes;
    state.counters["text_MiB"] = double(bytes) / (1 << 20);
}
BENCHMARK(BM_LoadFleet)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SettingExists(benchmark::State& state) {
    static auto wb = loadedWorkbench();
    SettingsTable& t = wb->memInnstilling();
    t.first();
    const SettingsRow& sample = t.rowAt(t.count() / 2);
    t.moveTo(sample.RecId);
    const QString seksjon = sample.Seksjon.toUpper(), navn = sample.Navn.toLower();
    for (auto _ : state) {
        benchmark::DoNotOptimize(wb->SettingExists(typeTamrikPosIni(), seksjon, navn));
        benchmark::DoNotOptimize(wb->SettingExists(typeTamrikPosIni(), seksjon, QStringLiteral("Finnes ikke")));
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_SettingExists)->Unit(benchmark::kNanosecond);

void BM_TillFilterOn(benchmark::State& state) {
    static auto wb = loadedWorkbench();
    wb->memKasse().moveTo(kTills / 2);
    wb->setInnstillingFiltered(true);
    for (auto _ : state) {
        wb->memInnstilling().setFiltered(true);
        benchmark::DoNotOptimize(wb->memInnstilling().count());
        state.PauseTiming();
        wb->memInnstilling().setFiltered(false);
        state.ResumeTiming();
    }
    wb->setInnstillingFiltered(false);
}
BENCHMARK(BM_TillFilterOn)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
