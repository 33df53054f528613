// The main window on a fleet of 1,000 SQLite tills with 400 settings each,
// driven on the offscreen platform as a person drives it: fetch every till,
// drag "Seksjon" into the group panel, press "*" on every department, switch
// "Vis kun linjer med endringer", regroup from the menu, and so on. Each
// figure is one gesture until the view has laid out and painted again.
//
// The fleet is built once (outside the timings); TAMRIK_BENCH_TILLS makes it
// smaller, e.g. to watch how a gesture grows with the fleet.
#include "app/TfrmMain.h"
#include "fleet/DemoFleet.h"
#include "testsupport/FleetFixtures.h"
#include "testsupport/GeneratedFleet.h"
#include "testsupport/GridGestures.h"
#include "testsupport/WindowPart.h"
#include "ui/FileCompareTable.h"
#include "ui/GroupByPanel.h"
#include "ui/SettingsGrid.h"
#include "ui/SettingsGridModel.h"
#include "ui/SettingsGridView.h"
#include "ui/UpdateReviewDialog.h"

#include <benchmark/benchmark.h>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <ctime>
#include <functional>
#include <memory>

using namespace tamrik;
using namespace tamrik::testing;

namespace {

constexpr int kSettings = 400;

int tillCount() {
    const int n = qEnvironmentVariableIntValue("TAMRIK_BENCH_TILLS");
    return n > 0 ? n : 1000;
}

// Every question is answered Yes; failures go to standard error.
class YesPrompts : public Prompts {
public:
    bool askYesNo(const QString&, Tone, Default) override { return true; }
    void showError(const QString& text) override { QTextStream(stderr) << "error: " << text << '\n'; }
    void showMessage(const QString& text) override { QTextStream(stderr) << text << '\n'; }
};

struct WindowOnFleet {
    QTemporaryDir dir;
    tools::Fleet fleet;
    YesPrompts prompts;
    ScriptedTillChooser chooser;
    std::unique_ptr<TfrmMain> window;

    WindowOnFleet() {
        const auto generated = generateFleet(tillCount(), kSettings);
        tools::FleetOptions options;
        options.tills = tillCount();
        options.settingsFile = [&](int index) { return generated[size_t(index) % generated.size()].lines; };
        fleet = tools::buildDemoFleet(dir.filePath("fleet"), options);
        std::vector<TKasseItem> all;
        for (const tools::FleetTill& t : fleet.tills)
            if (t.tillCase != tools::TillCase::Inactive) all.push_back(kasseItemOf(t));
        chooser.answer = all;

        TfrmMainSetup setup;
        setup.programFileName = QCoreApplication::applicationFilePath();
        setup.applicationFolder = fleet.folder + "/";
        setup.prompts = &prompts;
        setup.tillChooser = &chooser;
        window = std::make_unique<TfrmMain>(setup);
        window->show();
        (void)QTest::qWaitForWindowExposed(window.get());
    }

    SettingsGrid& grid() const { return *part<SettingsGrid>(*window, "grMain"); }
    SettingsGridView& view() const { return *grid().viewMain(); }
    SettingsGridModel& model() const { return grid().model(); }
};

WindowOnFleet& onFleet() {
    static WindowOnFleet* w = new WindowOnFleet;
    return *w;
}

// Lets the window handle what the gesture queued, then paints the grid as
// the screen would show it (laying out the view first).
void settle() {
    QCoreApplication::processEvents();
    onFleet().view().viewport()->repaint();
}

double secondsFor(const std::function<void()>& gesture) {
    QElapsedTimer timer;
    timer.start();
    gesture();
    settle();
    return double(timer.nsecsElapsed()) / 1e9;
}

// The same, with the process's CPU time of the gesture in "cpu_ms" (the
// machine may be shared: the wall clock then shows the wait, the CPU time
// the work).
double timedWithCpu(benchmark::State& state, const std::function<void()>& gesture) {
    const std::clock_t cpu = std::clock();
    const double seconds = secondsFor(gesture);
    state.counters["cpu_ms"] = 1000.0 * double(std::clock() - cpu) / CLOCKS_PER_SEC;
    return seconds;
}

// "Åpne alle grupper", outside a timing.
void openEveryGroup() {
    onFleet().grid().pmiAapneAlleGrupper()->trigger();
    settle();
}

void reportGrid(benchmark::State& state) {
    state.counters["rows"] = onFleet().model().displayedRowCount();
    state.counters["persistent"] = onFleet().model().persistentIndexCount();
}

void dropSeksjonOnGroupPanel() {
    GroupByPanel* panel = onFleet().grid().groupPanel();
    dragHeaderIntoGroupPanel(onFleet().view(), *panel, SettingsField::Seksjon,
                             QPoint(panel->width() - 10, panel->height() / 2));
}

// A person focuses each department's row and presses "*"; returns the
// slowest press.
double starOnEveryDepartment() {
    WindowOnFleet& w = onFleet();
    double slowest = 0;
    for (int r = 0; r < w.model().rowCount(); ++r) {
        w.view().setCurrentIndex(w.model().index(r, 0));
        slowest = std::max(slowest, secondsFor([&] { QTest::keyClick(&w.view(), Qt::Key_Asterisk); }));
    }
    return slowest;
}

// The review has every till's outcome.
bool reviewComplete(const UpdateReviewDialog& review) { return review.planComplete(); }

// Runs the window's event loop until `done` (looked at every millisecond).
void runEventsUntil(const std::function<bool()>& done) {
    QEventLoop loop;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    look.start(1);
    if (!done()) loop.exec();
}

// The fetch goes on from the event loop after the click: until its end.
void untilTheRunHasEnded() {
    runEventsUntil([] { return !onFleet().window->running(); });
}

void BM_FetchAllTills(benchmark::State& state) {
    WindowOnFleet& w = onFleet();
    for (auto _ : state)
        state.SetIterationTime(secondsFor([&] {
            part<QAction>(*w.window, "actiHentInnstillinger")->trigger();
            untilTheRunHasEnded();
        }));
    reportGrid(state);
}
BENCHMARK(BM_FetchAllTills)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// "Seksjon" dragged into the group panel behind the three levels.
void BM_DragSeksjonIntoGroupPanel(benchmark::State& state) {
    WindowOnFleet& w = onFleet();
    for (auto _ : state) {
        state.SetIterationTime(secondsFor(dropSeksjonOnGroupPanel));
        state.PauseTiming();
        w.grid().pmiAvdnrKassenrType()->trigger();
        settle();
        state.ResumeTiming();
    }
    reportGrid(state);
}
BENCHMARK(BM_DragSeksjonIntoGroupPanel)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// "*" on each department in turn, grouped in four levels: the time of all
// presses, the slowest one and the persistent indexes afterwards.
void BM_StarOnEveryDepartment(benchmark::State& state) {
    dropSeksjonOnGroupPanel();
    settle();
    double slowest = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        slowest = starOnEveryDepartment();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    state.counters["slowest_press_ms"] = slowest * 1000;
    reportGrid(state);
}
BENCHMARK(BM_StarOnEveryDepartment)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// "Gruppering" → "Avd.nr , kassenr, type" from four levels with every group open.
void BM_RegroupFromTheMenuAllOpen(benchmark::State& state) {
    WindowOnFleet& w = onFleet();
    for (auto _ : state)
        state.SetIterationTime(secondsFor([&] { w.grid().pmiAvdnrKassenrType()->trigger(); }));
    reportGrid(state);
}
BENCHMARK(BM_RegroupFromTheMenuAllOpen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// "Kopier eller legg til verdi til alle" from the grid's context menu on a
// settings row, every department open: a changed row on every till.
void BM_CopyValueToAllAllOpen(benchmark::State& state) {
    WindowOnFleet& w = onFleet();
    const QModelIndex department = w.model().index(0, 0);
    const QModelIndex till = w.model().index(0, 0, department);
    const QModelIndex type = w.model().index(0, 0, till);
    w.view().setCurrentIndex(w.model().index(0, SettingsGridModel::columnOf(SettingsField::Navn), type));
    settle();
    for (auto _ : state)
        state.SetIterationTime(
            timedWithCpu(state, [&] { w.grid().pmiKopierEllerLeggTilVerdiTilAlle()->trigger(); }));
    reportGrid(state);
}
BENCHMARK(BM_CopyValueToAllAllOpen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// "Seksjon" dragged into the group panel with every group of the three
// levels open; back to them and every group open again outside the timing.
void BM_DragSeksjonIntoGroupPanelAllOpen(benchmark::State& state) {
    WindowOnFleet& w = onFleet();
    for (auto _ : state) {
        state.PauseTiming();
        openEveryGroup();
        state.counters["persistent_before"] = double(w.model().persistentIndexCount());
        state.ResumeTiming();
        state.SetIterationTime(timedWithCpu(state, dropSeksjonOnGroupPanel));
        state.PauseTiming();
        w.grid().pmiAvdnrKassenrType()->trigger();
        settle();
        state.ResumeTiming();
    }
    reportGrid(state);
}
BENCHMARK(BM_DragSeksjonIntoGroupPanelAllOpen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// "Forhåndsvis endringer..." (after the copy above: a changed row on every
// till): how long until the first till's diff shows ("first_diff_ms"), and
// until the whole plan is in (the iteration time), with the longest time the
// window's event loop was kept from its events meanwhile ("longest_block_ms",
// looked at every 5 ms).
// The review is closed again outside the timing.
void BM_ReviewWindow(benchmark::State& state) {
    WindowOnFleet& w = onFleet();
    for (auto _ : state) {
        QElapsedTimer timer;
        QElapsedTimer sinceTick;
        double firstDiff = 0;
        double longestBlock = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            longestBlock = std::max(longestBlock, double(sinceTick.nsecsElapsed()) / 1e9);
            sinceTick.restart();
        });
        tick.start(5);  // often enough to see a block, seldom enough not to take the machine
        timer.start();
        sinceTick.start();
        part<QAction>(*w.window, "actiForhandsvisEndringer")->trigger();
        longestBlock = std::max(longestBlock, double(sinceTick.nsecsElapsed()) / 1e9);
        runEventsUntil([&] {
            UpdateReviewDialog* review = w.window->review();
            if (review == nullptr) return false;
            if (firstDiff == 0 && review->fileTable()->rowCount() > 0)
                firstDiff = double(timer.nsecsElapsed()) / 1e9;
            return firstDiff > 0 && reviewComplete(*review);
        });
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        tick.stop();
        state.counters["first_diff_ms"] = firstDiff * 1000;
        state.counters["longest_block_ms"] = longestBlock * 1000;
        state.counters["tills"] = w.window->review()->tillTable()->rowCount();
        state.PauseTiming();
        w.window->review()->close();
        settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReviewWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// "Åpne alle grupper" from the grid's context menu, grouped in three levels.
void BM_OpenAllGroups(benchmark::State& state) {
    WindowOnFleet& w = onFleet();
    for (auto _ : state) {
        state.PauseTiming();
        w.grid().pmiLukkAlleGrupper()->trigger();
        settle();
        state.ResumeTiming();
        state.SetIterationTime(timedWithCpu(state, [&] { w.grid().pmiAapneAlleGrupper()->trigger(); }));
    }
    reportGrid(state);
}
BENCHMARK(BM_OpenAllGroups)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Ten steps of the mouse wheel over the rows, every group open.
void BM_TenWheelStepsAllOpen(benchmark::State& state) {
    WindowOnFleet& w = onFleet();
    QWidget* rows = w.view().viewport();
    const QPoint at(rows->width() / 2, rows->height() / 2);
    openEveryGroup();
    const auto wheel = [&] {
        for (int step = 0; step < 10; ++step) {
            QWheelEvent event(at, rows->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(rows, &event);
            settle();
        }
    };
    for (auto _ : state) state.SetIterationTime(timedWithCpu(state, wheel));
    reportGrid(state);
}
BENCHMARK(BM_TenWheelStepsAllOpen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// "Lukk alle grupper" from the grid's context menu, every group open.
void BM_CloseAllGroups(benchmark::State& state) {
    WindowOnFleet& w = onFleet();
    for (auto _ : state) {
        state.PauseTiming();
        openEveryGroup();
        state.ResumeTiming();
        state.SetIterationTime(timedWithCpu(state, [&] { w.grid().pmiLukkAlleGrupper()->trigger(); }));
    }
    reportGrid(state);
}
BENCHMARK(BM_CloseAllGroups)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// "Gruppering" → "Ingen gruppering" from three levels, every group open;
// back to them outside the timing.
void BM_NoGroupingFromTheMenuAllOpen(benchmark::State& state) {
    WindowOnFleet& w = onFleet();
    for (auto _ : state) {
        state.PauseTiming();
        w.grid().pmiAvdnrKassenrType()->trigger();
        openEveryGroup();
        state.ResumeTiming();
        state.SetIterationTime(timedWithCpu(state, [&] { w.grid().pmiIngengruppering()->trigger(); }));
    }
    reportGrid(state);
    w.grid().pmiAvdnrKassenrType()->trigger();
    settle();
}
BENCHMARK(BM_NoGroupingFromTheMenuAllOpen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// "Vis kun linjer med endringer" clicked on, every group open; off again in "off_ms".
void BM_ChangedLinesViewOnAndOffAllOpen(benchmark::State& state) {
    WindowOnFleet& w = onFleet();
    openEveryGroup();
    QCheckBox* box = part<QCheckBox>(*w.window, "cbVisKunEndredeLinjer");
    const auto click = [box] { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2)); };
    double off = 0;
    for (auto _ : state) {
        state.SetIterationTime(timedWithCpu(state, click));
        state.counters["rows_shown"] = w.model().displayedRowCount();
        const std::clock_t cpu = std::clock();
        off = secondsFor(click);
        state.counters["off_cpu_ms"] = 1000.0 * double(std::clock() - cpu) / CLOCKS_PER_SEC;
    }
    state.counters["off_ms"] = off * 1000;
    reportGrid(state);
}
BENCHMARK(BM_ChangedLinesViewOnAndOffAllOpen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// "Oppdater endringer..." with every department open: how long until the
// first till has its new file, then how long closing (answered Yes: stop
// the update) takes until the window has closed. Runs last: it closes the window.
void BM_UpdateUntilFirstTillThenClose(benchmark::State& state) {
    WindowOnFleet& w = onFleet();
    starOnEveryDepartment();
    for (auto _ : state) {
        QElapsedTimer timer;
        double firstTill = 0;
        double closing = 0;
        bool closed = false;
        const auto connection = QObject::connect(
            part<QPlainTextEdit>(*w.window, "memLog"), &QPlainTextEdit::textChanged, w.window.get(), [&] {
                if (closed ||
                    !w.window->logLines().first().contains(QStringLiteral("Sendt ny TamrikPOS.ini")))
                    return;
                firstTill = double(timer.nsecsElapsed()) / 1e9;
                closed = true;
                timer.restart();
                w.window->close();
            });
        timer.start();
        part<QAction>(*w.window, "actiOppdaterEndringer")->trigger();
        runEventsUntil([&] { return closed && !w.window->isVisible(); });
        closing = double(timer.nsecsElapsed()) / 1e9;
        QObject::disconnect(connection);
        state.SetIterationTime(firstTill);
        state.counters["close_until_closed_ms"] = closing * 1000;
        state.counters["window_closed"] = w.window->isVisible() ? 0 : 1;
    }
}
BENCHMARK(BM_UpdateUntilFirstTillThenClose)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
