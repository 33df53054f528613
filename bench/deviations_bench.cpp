// "Avvik" on a fleet of 1,000 tills with 400 settings each: the deviations
// worked out from the loaded settings table, and the same written as the
// command line's CSV. The table is loaded once, outside the timed part.
#include "testsupport/GeneratedFleet.h"
#include "workbench/Deviations.h"
#include "workbench/SettingsWorkbench.h"
#include "workbench/TableExport.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace tamrik;
using namespace tamrik::testing;

namespace {

constexpr int kTills = 1000;
constexpr int kSettings = 400;

struct Loaded {
    SettingsWorkbench wb;
    std::vector<TillKey> tills;
    QStringList names;

    Loaded() {
        const auto fleet = generateFleet(kTills, kSettings);
        wb.memKasse().empty();
        for (const GeneratedTill& g : fleet) (void)wb.memKasse().append(g.till);
        for (const GeneratedTill& g : fleet) {
            wb.LoadSettingsRows(g.till.Ik_Avdelingsnummer, g.till.Ik_Kassenummer, g.lines);
            tills.push_back({g.till.Ik_Ku_Id, g.till.tillForMessages()});
            names << g.till.departmentForMessages() + u'/' + g.till.tillForMessages();
        }
    }
};

Loaded& loaded() {
    static Loaded l;
    return l;
}

void BM_FindDeviations(benchmark::State& state) {
    Loaded& l = loaded();
    size_t settings = 0;
    for (auto _ : state) {
        const FleetDeviations found = findDeviations(l.wb.memInnstilling(), l.tills);
        settings = found.settings.size();
        benchmark::DoNotOptimize(settings);
    }
    state.counters["rows"] = double(l.wb.memInnstilling().totalCount());
    state.counters["settings"] = double(settings);
}

void BM_DeviationsAsCsv(benchmark::State& state) {
    Loaded& l = loaded();
    qsizetype bytes = 0;
    for (auto _ : state) {
        const FleetDeviations found = findDeviations(l.wb.memInnstilling(), l.tills);
        QString text;
        QTextStream out(&text);
        writeRecords(deviationHeader(), deviationRecords(found, [&](int t) { return l.names[t]; }),
                     ExportFormat::Csv, out);
        out.flush();
        bytes = text.size();
    }
    state.counters["chars"] = double(bytes);
}

}  // namespace

BENCHMARK(BM_FindDeviations)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DeviationsAsCsv)->Unit(benchmark::kMillisecond)->Iterations(3);
