// The editing commands on a large fleet: 1,000 tills with 400 settings each.
#include "testsupport/GeneratedFleet.h"
#include "testsupport/ScriptedGridRows.h"
#include "workbench/EditingCommands.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace tamrik;
using namespace tamrik::testing;

namespace {

constexpr int kTills = 1000;
constexpr int kSettings = 400;

std::unique_ptr<SettingsWorkbench> loadedWorkbench() {
    static const auto fleet = generateFleet(kTills, kSettings);
    auto wb = std::make_unique<SettingsWorkbench>();
    wb->memKasse().empty();
    for (const GeneratedTill& g : fleet) (void)wb->memKasse().append(g.till);
    for (const GeneratedTill& g : fleet)
        wb->LoadSettingsRows(g.till.Ik_Avdelingsnummer, g.till.Ik_Kassenummer, g.lines);
    return wb;
}

// One workbench for all runs: a command over it changes values, not sizes,
// so every iteration does the same work.
SettingsWorkbench& workbench() {
    static auto wb = loadedWorkbench();
    return *wb;
}

// Stands on a row of the middle till, changed so the copies write its new value.
void standOnSource(SettingsWorkbench& wb) {
    SettingsTable& t = wb.memInnstilling();
    const int recId = t.rowAt(t.count() / 2 + 7).RecId;
    t.moveTo(recId);
    t.edit();
    t.setNyVerdi(QStringLiteral("kopiert verdi"));
    t.post();
    t.moveTo(recId);
}

// range(0): 1 with "Vis kun linjer med endringer" on.
void BM_CopyValueToAll(benchmark::State& state) {
    SettingsWorkbench& wb = workbench();
    wb.showOnlyChangedLines(false);
    standOnSource(wb);
    wb.showOnlyChangedLines(state.range(0) != 0);
    const int source = wb.memInnstilling().currentRecId();
    EditingCommands commands(wb);
    int resets = 0;
    const auto connection =
        QObject::connect(&wb.memInnstilling(), &SettingsTable::reset, [&resets] { ++resets; });
    for (auto _ : state) commands.copyValueToAll();
    QObject::disconnect(connection);
    state.counters["grid_refreshes_per_run"] = double(resets) / double(state.iterations());
    state.counters["rows"] = wb.memInnstilling().totalCount();
    if (wb.memInnstilling().currentRecId() != source) state.SkipWithError("the current row moved");
    wb.showOnlyChangedLines(false);
}
BENCHMARK(BM_CopyValueToAll)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_CopyValueToAllExisting(benchmark::State& state) {
    SettingsWorkbench& wb = workbench();
    wb.showOnlyChangedLines(false);
    standOnSource(wb);
    wb.showOnlyChangedLines(state.range(0) != 0);
    EditingCommands commands(wb);
    int resets = 0;
    const auto connection =
        QObject::connect(&wb.memInnstilling(), &SettingsTable::reset, [&resets] { ++resets; });
    for (auto _ : state) commands.copyValueToAllExisting();
    QObject::disconnect(connection);
    state.counters["grid_refreshes_per_run"] = double(resets) / double(state.iterations());
    wb.showOnlyChangedLines(false);
}
BENCHMARK(BM_CopyValueToAllExisting)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// "Slett" on 10,000 selected rows spread over the table.
void BM_DeleteSelected(benchmark::State& state) {
    SettingsWorkbench& wb = workbench();
    wb.showOnlyChangedLines(false);
    SettingsTable& t = wb.memInnstilling();
    ScriptedGridRows grid;
    const int step = t.count() / 10000;
    for (int i = 0; i < 10000; ++i) grid.selected.push_back(t.rowAt(i * step).RecId);
    t.first();
    EditingCommands commands(wb);
    for (auto _ : state) commands.deleteSelected(grid);
    state.SetItemsProcessed(state.iterations() * 10000);
    commands.doNotDeleteSelected(grid);
}
BENCHMARK(BM_DeleteSelected)->Unit(benchmark::kMillisecond);

}  // namespace
