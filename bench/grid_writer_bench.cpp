// Building every till's new settings file the way the window does it: the
// till filter on the table, the grid's sort by section and name, its display
// order, the file text. The till databases are left out (a store that only
// encodes), so the figure is the table and grid work alone.
#include "data/SettingsFileBytes.h"
#include "testsupport/GeneratedFleet.h"
#include "ui/SettingsGridModel.h"
#include "ui/SettingsGridOrder.h"
#include "workbench/SettingsFileWriter.h"
#include "workbench/SettingsWorkbench.h"

#include <benchmark/benchmark.h>
#include <QItemSelectionModel>
#include <QTemporaryDir>

using namespace tamrik;
using namespace tamrik::testing;

namespace {

class EncodeOnly : public TillFileStore {
public:
    QByteArray encode(const QStringList& lines) const override {
        return SettingsFileBytes::encode(lines, codePage());
    }
    QString codePage() const override { return QStringLiteral("windows-1252"); }
    void StoreSettingsFile(const QByteArray&) override {}
};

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
    SettingsGridOrder grid(model, selection);
    QTemporaryDir dir;
    EncodeOnly store;
    NoLog log;
    SettingsFileWriter writer(wb, grid, log, dir.path() + "/");
    for (auto _ : state) {
        // As the update does it: one display suspension over all tills.
        DisplaySuspension suspension(wb.memInnstilling());
        TillList& list = wb.memKasse();
        for (list.first(); !list.eof(); list.next()) writer.WriteTillSettings(store);
    }
    state.SetItemsProcessed(state.iterations() * tills);
}
BENCHMARK(BM_WriteEveryTillThroughTheGrid)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
