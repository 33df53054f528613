// The settings grid's model on a large fleet: rebuilding the grouped order
// after a reset of the table, regrouping, sorting by a column and applying a
// header filter.
#include "testsupport/GeneratedFleet.h"
#include "ui/SettingsGridModel.h"
#include "workbench/SettingsWorkbench.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace tamrik;
using namespace tamrik::testing;

namespace {

constexpr int kTills = 1000;
constexpr int kSettings = 400;

struct Loaded {
    SettingsWorkbench wb;
    std::unique_ptr<SettingsGridModel> model;
};

Loaded& loaded() {
    static Loaded* l = [] {
        auto* result = new Loaded;
        const auto fleet = generateFleet(kTills, kSettings);
        result->wb.memKasse().empty();
        for (const GeneratedTill& g : fleet) (void)result->wb.memKasse().append(g.till);
        for (const GeneratedTill& g : fleet)
            result->wb.LoadSettingsRows(g.till.Ik_Avdelingsnummer, g.till.Ik_Kassenummer, g.lines);
        result->model = std::make_unique<SettingsGridModel>(result->wb.memInnstilling());
        return result;
    }();
    return *l;
}

// The standard grouping (department, till, type) after a display suspension.
void BM_GridRebuildAfterReset(benchmark::State& state) {
    Loaded& l = loaded();
    l.model->groupByDepartmentTillAndType();
    l.model->clearSorting();
    l.model->clearColumnFilters();
    for (auto _ : state) {
        l.wb.showOnlyChangedLines(false);  // the table announces one reset
        benchmark::DoNotOptimize(l.model->rowCount());
    }
    state.counters["rows"] = l.model->displayedRowCount();
}
BENCHMARK(BM_GridRebuildAfterReset)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_GridRegroup(benchmark::State& state) {
    Loaded& l = loaded();
    l.model->clearSorting();
    for (auto _ : state) {
        l.model->clearGrouping();
        l.model->groupByDepartmentTillAndType();
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_GridRegroup)->Unit(benchmark::kMillisecond)->Iterations(3);

// Sorting by a column of few values (Navn) and of many (GammelVerdi).
void BM_GridSortByColumn(benchmark::State& state) {
    Loaded& l = loaded();
    l.model->groupByDepartmentTillAndType();
    const SettingsField field = state.range(0) == 0 ? SettingsField::Navn : SettingsField::GammelVerdi;
    const int column = SettingsGridModel::columnOf(field);
    bool ascending = true;
    for (auto _ : state) {
        l.model->sort(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
        ascending = !ascending;
    }
    l.model->clearSorting();
}
BENCHMARK(BM_GridSortByColumn)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(4);

void BM_GridSortBySectionAndName(benchmark::State& state) {
    Loaded& l = loaded();
    l.model->groupByDepartmentTillAndType();
    for (auto _ : state) {
        l.model->clearSorting();
        l.model->sortBySectionAndName();
    }
}
BENCHMARK(BM_GridSortBySectionAndName)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_GridHeaderFilter(benchmark::State& state) {
    Loaded& l = loaded();
    l.model->groupByDepartmentTillAndType();
    for (auto _ : state) {
        l.model->setColumnFilter(SettingsField::Seksjon,
                                 {QStringLiteral("Kasse"), QStringLiteral("Skriver")});
        benchmark::DoNotOptimize(l.model->displayedRowCount());
        l.model->clearColumnFilters();
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_GridHeaderFilter)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_GridFilterValues(benchmark::State& state) {
    Loaded& l = loaded();
    for (auto _ : state) benchmark::DoNotOptimize(l.model->filterValues(SettingsField::Navn));
}
BENCHMARK(BM_GridFilterValues)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
