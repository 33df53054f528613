// Loading, searching and filtering the settings table of a large fleet.
#include "testsupport/GeneratedFleet.h"
#include "workbench/SettingsWorkbench.h"

#include <benchmark/benchmark.h>
#include <QtGlobal>

#include <memory>
// The memory figures come from glibc and the kernel; elsewhere they read 0.
#ifdef Q_OS_LINUX
#include <malloc.h>
#include <sys/resource.h>
#endif

using namespace tamrik;
using namespace tamrik::testing;

namespace {

constexpr int kTills = 1000;
constexpr int kSettings = 400;

const std::vector<GeneratedTill>& fleet() {
    static const auto f = generateFleet(kTills, kSettings);
    return f;
}

// Bytes handed out by malloc right now, small and large blocks alike.
double heapInUse() {
#ifdef Q_OS_LINUX
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd);
#else
    return 0;
#endif
}

double peakResidentMiB() {
#ifdef Q_OS_LINUX
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
#else
    return 0;
#endif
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
        state.PauseTiming();
        const double before = heapInUse();
        state.ResumeTiming();
        auto wb = loadedWorkbench();
        state.PauseTiming();
        // On Linux the rows themselves live in chunks mapped outside malloc.
        const double rows = wb->memInnstilling().totalCount();
        rowBytes = (heapInUse() - before) / rows + double(sizeof(SettingsRow));
        state.counters["rows"] = rows;
        wb.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["bytes_per_row"] = rowBytes;
    state.counters["text_MiB"] = double(bytes) / (1 << 20);
    state.counters["peak_RSS_MiB"] = peakResidentMiB();
}
BENCHMARK(BM_LoadFleet)->Unit(benchmark::kMillisecond)->Iterations(3);

// The end of an update that sent every till a file: each till's rows give
// way to the rows of the file it was sent.
void BM_ShowSentFilesOfEveryTill(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto wb = loadedWorkbench();
        std::vector<SettingsWorkbench::SentFile> sent;
        for (const GeneratedTill& g : fleet()) sent.push_back({g.till, PackedLines(g.lines)});
        state.ResumeTiming();
        wb->showSentFiles(sent);
        state.PauseTiming();
        wb.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ShowSentFilesOfEveryTill)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SettingExists(benchmark::State& state) {
    static auto wb = loadedWorkbench();
    SettingsTable& t = wb->memInnstilling();
    t.first();
    const SettingsRow& sample = t.rowAt(t.count() / 2);
    t.moveTo(sample.RecId);
    const QString seksjon = sample.Seksjon.toUpper(), navn = sample.Navn.toLower();
    for (auto _ : state) {
        benchmark::DoNotOptimize(wb->SettingExists(typeTamrikPosIni(), seksjon, navn));
        benchmark::DoNotOptimize(
            wb->SettingExists(typeTamrikPosIni(), seksjon, QStringLiteral("Finnes ikke")));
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
