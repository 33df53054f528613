// Building every till's new settings file the way the window does it: the
// till filter on the table, the grid's sort by section and name, its display
// order, the file text, its bytes read back and checked. The till databases
// are left out, so the figure is the table and grid work alone.
#include "data/SettingsFileBytes.h"
#include "testsupport/GeneratedFleet.h"
#include "ui/SettingsGridModel.h"
#include "ui/SettingsGridRows.h"
#include "workbench/SettingsFileWriter.h"
#include "workbench/SettingsWorkbench.h"

#include <benchmark/benchmark.h>
#include <QItemSelectionModel>
#include <QTemporaryDir>

using namespace tamrik;
using namespace tamrik::testing;

namespace {

class NoLog : public ActivityLog {
public:
    void AddToLog(const QString&, bool) override {}
};

void BM_WriteEveryTillThroughTheGrid(benchmark::State& state) {
    const int tills = int(state.range(0));
    const auto fleet = generateFleet(tills, 400);
    SettingsWorkbench wb;
    wb.memKasse().empty();
    for (const GeneratedTill& g : fleet) (void)wb.memKasse().append(g.till);
    for (const GeneratedTill& g : fleet)
        wb.LoadSettingsRows(g.till.Ik_Avdelingsnummer, g.till.Ik_Kassenummer, g.lines);
    SettingsGridModel model(wb.memInnstilling());
    QItemSelectionModel selection(&model);
    SettingsGridRows grid(model, selection);
    QTemporaryDir dir;
    const QString codePage = QStringLiteral("windows-1252");
    NoLog log;
    SettingsFileWriter writer(wb, grid, log, dir.path() + "/");
    for (auto _ : state) {
        // As the update does it: one display suspension over all tills.
        DisplaySuspension suspension(wb.memInnstilling());
        TillList& list = wb.memKasse();
        for (list.first(); !list.eof(); list.next()) {
            const SettingsFileWriter::Outcome prepared = writer.prepare(list.current());
            if (!prepared.file) continue;
            // What the till link does before it stores.
            const QByteArray bytes = SettingsFileBytes::encode(prepared.file->lines(), codePage);
            prepared.file->checkReadBack(SettingsFileBytes::decode(bytes, codePage));
            benchmark::DoNotOptimize(bytes);
        }
    }
    state.SetItemsProcessed(state.iterations() * tills);
}
BENCHMARK(BM_WriteEveryTillThroughTheGrid)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
