#include "RunWaits.h"
#include "app/TfrmMain.h"
#include "app/WindowRuns.h"
#include "data/sql/Connection.h"
#include "data/sql/Query.h"
#include "fleet/DemoFleet.h"
#include "fleet/HeldTill.h"
#include "fleet/TillSimulator.h"
#include "testsupport/FleetFixtures.h"
#include "testsupport/ScriptedNewValuePrompt.h"
#include "testsupport/ScriptedPrompts.h"
#include "testsupport/ScriptedWindowSetup.h"
#include "testsupport/WindowPart.h"

#include <QLabel>
#include "ui/HeaderFilterPopup.h"
#include "ui/SettingsGrid.h"
#include "ui/SettingsGridHeader.h"
#include "ui/SettingsGridModel.h"
#include "ui/SettingsGridView.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QCheckBox>
#include <QClipboard>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

namespace tamrik::testing {
namespace {

// The main window started on a demo fleet, the fleet folder being its
// application folder.
class WorkflowWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        fleet = tools::buildDemoFleet(dir.path(), {.tills = 12});
        startWindow();
    }

    // Gives each fetched till's first setting a new value, so that every till
    // has a change to send.
    void changeEveryTill() {
        SettingsTable& table = window->workbench().memInnstilling();
        const TillList& tills = window->workbench().memKasse();
        for (int i = 0; i < tills.count(); ++i) {
            const std::vector<int> rows = table.rowsOfTill(tills.at(i).key());
            if (rows.empty()) continue;
            table.moveTo(rows.front());
            table.edit();
            table.setNyVerdi(QStringLiteral("endret"));
            table.post();
        }
    }

    // The second till busy until a moment after the first is in: whatever
    // happens then finds it under way and the third not yet started.
    void holdTheSecondTillAWhileAfterTheFirst(const QString& firstLogged) {
        held = std::make_unique<tools::HeldTill>(fleet.tillFile(ordinary(1)));
        whenLogged(firstLogged, [this] { QTimer::singleShot(300, window.get(), [this] { held.reset(); }); });
    }

    // One till at a time.
    void oneTillAtATime() {
        window.reset();
        QFile ini(dir.path() + "/TamrikPosManager.ini");
        ASSERT_TRUE(ini.open(QIODevice::Append));
        ini.write("Parallel=1\n");
        ini.close();
        startWindow();
    }

    void startWindow() {
        TfrmMainSetup s = scriptedWindowSetup(dir.path() + "/", prompts, newValuePrompt);
        s.tillChooser = &chooser;
        s.rolloutPoll = std::chrono::milliseconds(20);  // a staged rollout looks again at once
        window = std::make_unique<TfrmMain>(s);
        ASSERT_TRUE(window->startedUp()) << prompts.messages.join('\n').toStdString();
    }

    const tools::FleetTill& ordinary(int nth) const {
        return fleetTill(fleet, tools::TillCase::Ordinary, nth);
    }

    std::vector<TKasseItem> ordinaryTills(int count) const {
        std::vector<TKasseItem> items;
        for (int i = 0; i < count; ++i) items.push_back(kasseItemOf(ordinary(i)));
        return items;
    }

    // The window shown, then "Hent innstillinger" of these tills run to its end.
    void fetchShown(std::vector<TKasseItem> tills) {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        chooser.answer = std::move(tills);
        part<QAction>(*window, "actiHentInnstillinger")->trigger();
        ASSERT_TRUE(waitForRunEnd(*window));
    }

    // Runs `act` once, when the log first gets a line holding `text` (the
    // run applies its tills' results from the event loop, so this is a
    // person acting while they arrive).
    void whenLogged(const QString& text, std::function<void()> act) {
        QObject::connect(
            part<QPlainTextEdit>(*window, "memLog"), &QPlainTextEdit::textChanged, window.get(),
            [this, text, act, done = false]() mutable {
                if (done || window->logLines().isEmpty() || !window->logLines().first().contains(text))
                    return;
                done = true;
                act();
            });
    }

    // The window shown; a fetch of three tills during which the person
    // closes the window after the first and answers the question.
    void fetchThreeTillsClosingAfterTheFirst(bool answer) {
        oneTillAtATime();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        chooser.answer = ordinaryTills(3);
        prompts.answers = {answer};
        holdTheSecondTillAWhileAfterTheFirst("Hentet TamrikPOS.ini");
        whenLogged("Hentet TamrikPOS.ini", [this] { window->close(); });
        whenLogged("avbrutt", [this] { visibleAtTheRunsLastLine = window->isVisible(); });
        part<QAction>(*window, "actiHentInnstillinger")->trigger();
        ASSERT_TRUE(waitForRunEnd(*window));
    }

    // The window, asked to close during a run and answered Yes, closes after
    // the run's end; true once it has.
    bool closesSoon() const {
        return QTest::qWaitFor([this] { return !window->isVisible(); }, 5000);
    }

    // The "Ny verdi" cell of a row opened for typing, as the grid opens it;
    // nullptr when no editor came up.
    QLineEdit* editNewValue(int recId) {
        auto& grid = *part<SettingsGrid>(*window, "grMain");
        const QModelIndex cell =
            grid.model().indexOfRecId(recId, SettingsGridModel::columnOf(SettingsField::NyVerdi));
        auto* view = grid.viewMain();
        view->setCurrentIndex(cell);
        view->edit(cell);
        return view->findChild<QLineEdit*>("NyVerdiEditor");
    }

    // The first row of a till with a value, typed a new value into as a
    // person does; its key, for finding it again once the rows are renumbered.
    struct TypedRow {
        int recId = 0;
        QString seksjon, navn;
    };
    TypedRow typeIntoTheFirstRowOf(const tools::FleetTill& till, const QString& value) {
        SettingsTable& table = window->workbench().memInnstilling();
        for (int recId : table.rowsOfTill(TillKey::of(till.kuId, till.kassenummer))) {
            const SettingsRow& row = *table.findByRecId(recId);
            if (row.GammelVerdi.isEmpty() || row.inRepeatedSection) continue;
            const TypedRow typed{recId, row.Seksjon, row.Navn};
            QLineEdit* editor = editNewValue(recId);
            EXPECT_NE(editor, nullptr);
            if (!editor) return typed;
            QTest::keyClicks(editor, value);
            QTest::keyClick(editor, Qt::Key_Return);
            EXPECT_TRUE(QTest::qWaitFor([&] { return table.findByRecId(recId)->NyVerdi == value; }, 2000));
            return typed;
        }
        ADD_FAILURE() << "no row with a value";
        return {};
    }

    // The till changes a setting itself and publishes its file again.
    void changedAtTheTill(const tools::FleetTill& till, const TypedRow& setting, const QString& value) {
        sql::Connection db(tillDatabase(fleet, till));
        db.open();
        QByteArray published;
        {
            sql::Query q(db, "SELECT BO_OBJECT FROM BinaryObject WHERE BO_DIRECTION = 1 AND BO_STATUS = 0");
            q.open();
            published = q.bytes("BO_OBJECT");
        }
        tools::TillSimulator(db).publish(
            tools::TillSimulator::altered(published, {setting.seksjon, setting.navn, value}));
    }

    int logLinesHolding(const QString& text) const {
        int n = 0;
        for (const QString& line : window->logLines()) n += line.contains(text) ? 1 : 0;
        return n;
    }

    QTemporaryDir dir;
    tools::Fleet fleet;
    ScriptedPrompts prompts;
    ScriptedNewValuePrompt newValuePrompt;
    ScriptedTillChooser chooser;
    std::unique_ptr<TfrmMain> window;
    std::unique_ptr<tools::HeldTill> held;
    bool visibleAtTheRunsLastLine = false;
};

}  // namespace

TEST_F(WorkflowWindowTest, FetchFillsTheGridAndEnablesTheUpdate) {
    chooser.answer = std::vector{kasseItemOf(ordinary(0)), kasseItemOf(ordinary(1))};
    ASSERT_FALSE(part<QAction>(*window, "actiOppdaterEndringer")->isEnabled());
    part<QAction>(*window, "actiHentInnstillinger")->trigger();
    ASSERT_TRUE(waitForRunEnd(*window));

    EXPECT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join('\n').toStdString();
    const QStringList log = window->logLines();
    ASSERT_EQ(log.size(), 4);
    EXPECT_TRUE(log[0].endsWith("Fullført henting av TamrikPOS.ini fra kasser."));
    EXPECT_TRUE(log[3].endsWith("Starter henting av TamrikPOS.ini fra kasser."));
    EXPECT_GT(window->workbench().memInnstilling().count(), 0);
    EXPECT_TRUE(part<QAction>(*window, "actiOppdaterEndringer")->isEnabled());
    EXPECT_TRUE(window->centralWidget()->isEnabled());
    EXPECT_EQ(part<QLabel>(*window, "statusPanel0")->text(), "");
    EXPECT_FALSE(window->IsDirty());
}

TEST_F(WorkflowWindowTest, UpdateAsksSendsAndGivesTheCommandsBack) {
    chooser.answer = std::vector{kasseItemOf(ordinary(0))};
    part<QAction>(*window, "actiHentInnstillinger")->trigger();
    ASSERT_TRUE(waitForRunEnd(*window));
    changeEveryTill();
    part<QCheckBox>(*window, "cbVisKunEndredeLinjer")->setChecked(true);
    prompts.answers = {true};
    part<QAction>(*window, "actiOppdaterEndringer")->trigger();
    ASSERT_TRUE(waitForRunEnd(*window));

    EXPECT_EQ(prompts.questions,
              QStringList({"Vil du oppdatere TamrikPOS.ini filen på kassene?\n\n1 av 1 kasser får ny fil."}));
    EXPECT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join('\n').toStdString();
    EXPECT_TRUE(window->logLines().first().endsWith(
        "Oppdatering av endringer til kasser fullført: 1 sendt, 0 uendret, 0 ikke sendt, 0 feilet."));
    EXPECT_TRUE(window->logLines().value(1).contains("Sendt ny TamrikPOS.ini fil avd. " +
                                                     ordinary(0).avdelingsnummer));
    EXPECT_FALSE(part<QCheckBox>(*window, "cbVisKunEndredeLinjer")->isChecked());
    EXPECT_TRUE(part<QAction>(*window, "actiHentInnstillinger")->isEnabled());
    EXPECT_TRUE(part<SettingsGrid>(*window, "grMain")->isEnabled());
    EXPECT_TRUE(part<QAction>(*window, "actiNewValue")->isEnabled());
}

TEST_F(WorkflowWindowTest, AnUnreachableTillDuringTheUpdateShowsItsError) {
    chooser.answer = std::vector{kasseItemOf(ordinary(0)), kasseItemOf(ordinary(1))};
    part<QAction>(*window, "actiHentInnstillinger")->trigger();
    ASSERT_TRUE(waitForRunEnd(*window));
    const QString file = fleet.tillFile(ordinary(1));
    ASSERT_TRUE(QFile::rename(file, file + ".away"));
    changeEveryTill();
    prompts.answers = {true};
    part<QAction>(*window, "actiOppdaterEndringer")->trigger();
    ASSERT_TRUE(waitForRunEnd(*window));
    EXPECT_EQ(prompts.errors.size(), 1);
    QStringList log = window->logLines();
    ASSERT_GE(log.size(), 4);
    EXPECT_TRUE(log.takeFirst().endsWith(
        "Oppdatering av endringer til kasser stoppet: 1 sendt, 0 uendret, 0 ikke sendt, 1 feilet."));
    EXPECT_TRUE(log[0].contains("Ikke sendt ny TamrikPOS.ini fil avd. " + ordinary(1).avdelingsnummer) &&
                log[0].endsWith(": oppdateringen stoppet"))
        << log[0].toStdString();
    EXPECT_TRUE(log[1].startsWith("!! ") &&
                log[1].contains("Oppdateringen stoppet ved avd. " + ordinary(1).avdelingsnummer))
        << log[1].toStdString();
    EXPECT_TRUE(log[2].contains("Sendt ny TamrikPOS.ini fil avd. " + ordinary(0).avdelingsnummer));
    EXPECT_TRUE(part<QAction>(*window, "actiOppdaterEndringer")->isEnabled());
}

TEST_F(WorkflowWindowTest, ClosingDuringAFetchAsksThenStopsTheFetchAndCloses) {
    fetchThreeTillsClosingAfterTheFirst(true);

    EXPECT_EQ(prompts.questions, QStringList({WindowRuns::kCloseDuringFetchQuestion}));
    EXPECT_EQ(prompts.tones, std::vector({Prompts::Tone::Warning}));
    // No till is started after the question; the one under way (if the
    // worker had taken it up already) finishes.
    const int fetched = logLinesHolding("Hentet TamrikPOS.ini");
    EXPECT_GE(fetched, 1);
    EXPECT_LE(fetched, 2);
    EXPECT_TRUE(
        window->logLines().first().endsWith(QString("avbrutt; %1 kasser ble ikke hentet.").arg(3 - fetched)));
    EXPECT_TRUE(visibleAtTheRunsLastLine) << "the window closes once the run has ended, not during it";
    EXPECT_TRUE(closesSoon());
}

TEST_F(WorkflowWindowTest, ClosingDuringAFetchAnsweredNoLetsTheFetchGoOn) {
    fetchThreeTillsClosingAfterTheFirst(false);
    QCoreApplication::processEvents();  // what the run's end queued (a close owed to a Yes) is done

    EXPECT_EQ(prompts.questions, QStringList({WindowRuns::kCloseDuringFetchQuestion}));
    EXPECT_EQ(logLinesHolding("Hentet TamrikPOS.ini"), 3);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(WorkflowWindowTest, ClosingDuringAnUpdateAsksOnceStopsSendingAndCloses) {
    oneTillAtATime();
    ASSERT_NO_FATAL_FAILURE(fetchShown(ordinaryTills(3)));
    window->workbench().memInnstilling().first();
    part<QAction>(*window, "actiDelete")->trigger();  // unsent changes: the update is what sends them
    ASSERT_TRUE(window->IsDirty());

    bool groupingBlocked = false;
    holdTheSecondTillAWhileAfterTheFirst("Sendt ny TamrikPOS.ini");
    whenLogged("Sendt ny TamrikPOS.ini", [this, &groupingBlocked] {
        groupingBlocked = !part<QToolButton>(*window, "btnGroup")->isEnabled();
        window->close();
    });
    changeEveryTill();
    prompts.answers = {true, true};  // the update's question, then the close question
    part<QAction>(*window, "actiOppdaterEndringer")->trigger();
    ASSERT_TRUE(waitForRunEnd(*window));

    EXPECT_TRUE(groupingBlocked) << "\"Gruppering\" is blocked while the update writes";
    EXPECT_EQ(prompts.questions,
              QStringList({"Vil du oppdatere TamrikPOS.ini filen på kassene?\n\n3 av 3 kasser får ny fil.",
                           WindowRuns::kCloseDuringUpdateQuestion}));
    const int sent = logLinesHolding("Sendt ny TamrikPOS.ini");
    EXPECT_GE(sent, 1);
    EXPECT_LE(sent, 2);
    EXPECT_TRUE(window->logLines().first().endsWith(
        QString("avbrutt; %1 kasser fikk ikke ny TamrikPOS.ini fil.").arg(3 - sent)));
    // Closed without asking about the unsent changes again.
    EXPECT_TRUE(closesSoon());
    EXPECT_EQ(prompts.questions.size(), 2);
}

// A person closes the window (twice, impatiently) while the fetch waits for a
// busy till: one question, the fetch stops, and the window closes once the
// run has ended.
TEST_F(WorkflowWindowTest, ClosingWhileTheFetchWaitsForABusyTillClosesAfterTheRun) {
    oneTillAtATime();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    chooser.answer = ordinaryTills(3);
    prompts.answers = {true};
    held = std::make_unique<tools::HeldTill>(fleet.tillFile(ordinary(1)));
    bool openAfterSecondClose = false;
    whenLogged("Hentet TamrikPOS.ini", [this, &openAfterSecondClose] {
        QTimer::singleShot(50, window.get(), [this] { window->close(); });
        QTimer::singleShot(100, window.get(), [this, &openAfterSecondClose] {
            window->close();
            openAfterSecondClose = window->isVisible();
        });
        QTimer::singleShot(300, window.get(), [this] { held.reset(); });
    });
    part<QAction>(*window, "actiHentInnstillinger")->trigger();
    EXPECT_TRUE(window->running()) << "the click returns while the run goes on";
    ASSERT_TRUE(waitForRunEnd(*window));

    EXPECT_TRUE(openAfterSecondClose) << "the window never closes while a run goes on";
    EXPECT_EQ(prompts.questions, QStringList({WindowRuns::kCloseDuringFetchQuestion}));
    EXPECT_EQ(logLinesHolding("Hentet TamrikPOS.ini"), 2);
    EXPECT_TRUE(window->logLines().first().endsWith("avbrutt; 1 kasser ble ikke hentet."));
    EXPECT_TRUE(closesSoon());
    EXPECT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join('\n').toStdString();
}

// While an update's results arrive, a person clicks the commands that would
// change the table or start another run, and presses Delete in the grid:
// none of them acts, and the update ends as it would have.
TEST_F(WorkflowWindowTest, CommandsClickedWhileAnUpdatesResultsArriveDoNothing) {
    oneTillAtATime();
    ASSERT_NO_FATAL_FAILURE(fetchShown(ordinaryTills(3)));
    SettingsTable& table = window->workbench().memInnstilling();
    table.first();
    part<QAction>(*window, "actiDelete")->trigger();  // a change for the update to send
    const QStringList questionsBefore = prompts.questions;

    int clicks = 0;
    holdTheSecondTillAWhileAfterTheFirst("Sendt ny TamrikPOS.ini");
    whenLogged("Sendt ny TamrikPOS.ini", [this, &clicks] {
        for (const char* name : {"btnHentInnstillinger", "btnOppdaterEndringer", "btnForhandsvis",
                                 "btnNewValue", "btnSlett", "btnIkkeSlett"}) {
            QTest::mouseClick(part<QToolButton>(*window, name), Qt::LeftButton);
            ++clicks;
        }
        QTest::keyClick(part<SettingsGrid>(*window, "grMain")->viewMain(), Qt::Key_Delete);
        QTest::keyClick(part<SettingsGrid>(*window, "grMain")->viewMain(), Qt::Key_Insert);
    });
    changeEveryTill();
    prompts.answers = {true};
    part<QAction>(*window, "actiOppdaterEndringer")->trigger();
    ASSERT_TRUE(waitForRunEnd(*window));

    EXPECT_EQ(clicks, 6);
    EXPECT_EQ(
        prompts.questions,
        questionsBefore +
            QStringList{"Vil du oppdatere TamrikPOS.ini filen på kassene?\n\n3 av 3 kasser får ny fil."});
    EXPECT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join('\n').toStdString();
    EXPECT_TRUE(newValuePrompt.requests.empty());
    EXPECT_EQ(logLinesHolding("Sendt ny TamrikPOS.ini"), 3);
    EXPECT_EQ(logLinesHolding("Starter oppdatering"), 1);
    EXPECT_EQ(logLinesHolding("Starter henting"), 1);
    EXPECT_EQ(window->review(), nullptr);
    EXPECT_FALSE(window->IsDirty()) << "Delete marked nothing once the files were built";
}

TEST_F(WorkflowWindowTest, AHeaderFilterThatShowsTillsOnlyInPartSendsThemNothing) {
    chooser.answer = std::vector{kasseItemOf(ordinary(0)), kasseItemOf(ordinary(1))};
    part<QAction>(*window, "actiHentInnstillinger")->trigger();
    ASSERT_TRUE(waitForRunEnd(*window));
    SettingsGridView& view = *part<SettingsGrid>(*window, "grMain")->viewMain();
    SettingsGridHeader& header = *view.gridHeader();

    // Seksjon = Printer, chosen in the header's filter drop-down.
    const int seksjon = SettingsGridModel::columnOf(SettingsField::Seksjon);
    QTest::mouseClick(header.viewport(), Qt::LeftButton, {}, header.filterButtonRect(seksjon).center());
    auto* popup = view.findChild<HeaderFilterPopup*>();
    ASSERT_NE(popup, nullptr);
    QListWidget* values = popup->list();
    values->setCurrentRow(0);
    QTest::keyClick(values, Qt::Key_Space);  // "(Alle)" off
    const auto printer = values->findItems("Printer", Qt::MatchExactly);
    ASSERT_EQ(printer.size(), 1);
    values->setCurrentItem(printer.front());
    QTest::keyClick(values, Qt::Key_Space);
    QPushButton* ok = popup->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    QTest::mouseClick(ok, Qt::LeftButton);
    ASSERT_TRUE(part<SettingsGrid>(*window, "grMain")->columnFilterActive());

    prompts.answers = {true, true};
    QTest::mouseClick(part<QToolButton>(*window, "btnOppdaterEndringer"), Qt::LeftButton);
    ASSERT_TRUE(waitForRunEnd(*window));
    ASSERT_EQ(prompts.questions.size(), 2);
    EXPECT_TRUE(prompts.questions[1].contains("0 kasser får ny fil, 2 kasser hoppes over"))
        << prompts.questions[1].toStdString();
    EXPECT_EQ(prompts.defaults[1], Prompts::Default::No);
    const QStringList log = window->logLines();
    EXPECT_TRUE(log[0].endsWith(
        "Oppdatering av endringer til kasser fullført: 0 sendt, 0 uendret, 2 ikke sendt, 0 feilet."));
    for (int i : {1, 2})
        EXPECT_TRUE(log[i].endsWith("autofilteret viser bare en del av kassens linjer"))
            << log[i].toStdString();
    // No local copy: only the history of what was fetched.
    EXPECT_TRUE(QDir(dir.path() + "/IniFiles").entryList({"*.ini"}, QDir::Files).isEmpty())
        << "no till was sent a partial file";
    EXPECT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join('\n').toStdString();
}

TEST_F(WorkflowWindowTest, AvbrytAnswersWhileATillIsBusyAndTheFetchStartsNoFurtherTill) {
    oneTillAtATime();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    chooser.answer = ordinaryTills(4);
    ASSERT_FALSE(part<QProgressBar>(*window, "prgRun")->isVisible());

    // The second till is busy; while the window waits for it, a person
    // clicks "Avbryt". The busy till is let go a while later.
    held = std::make_unique<tools::HeldTill>(fleet.tillFile(ordinary(1)));
    QString progressAtClick, statusAfterClick;
    bool buttonUsable = false;
    whenLogged("Hentet TamrikPOS.ini", [&] {
        QTimer::singleShot(100, window.get(), [&] {
            progressAtClick = part<QProgressBar>(*window, "prgRun")->text();
            buttonUsable = part<QPushButton>(*window, "btnAvbryt")->isVisible() &&
                           part<QPushButton>(*window, "btnAvbryt")->isEnabled();
            QTest::mouseClick(part<QPushButton>(*window, "btnAvbryt"), Qt::LeftButton);
            statusAfterClick = part<QLabel>(*window, "statusPanel0")->text();
            QTimer::singleShot(300, window.get(), [this] { held.reset(); });
        });
    });
    part<QAction>(*window, "actiHentInnstillinger")->trigger();
    ASSERT_TRUE(waitForRunEnd(*window));

    EXPECT_TRUE(buttonUsable) << "the fetch disables the window, not \"Avbryt\"";
    EXPECT_EQ(progressAtClick, "1 av 4 kasser, 0 feil");
    EXPECT_TRUE(statusAfterClick.startsWith("Avbryter")) << statusAfterClick.toStdString();
    // The busy till was under way and finishes; the two after it never start.
    EXPECT_EQ(logLinesHolding("Hentet TamrikPOS.ini"), 2);
    EXPECT_TRUE(window->logLines().first().endsWith("avbrutt; 2 kasser ble ikke hentet."));
    EXPECT_FALSE(part<QProgressBar>(*window, "prgRun")->isVisible());
    EXPECT_FALSE(part<QPushButton>(*window, "btnAvbryt")->isVisible());
    EXPECT_TRUE(window->centralWidget()->isEnabled());
    EXPECT_TRUE(prompts.errors.isEmpty());
}

TEST_F(WorkflowWindowTest, TheUpdateShowsItsProgressAndKeepsTheTableCommandsBlocked) {
    chooser.answer = ordinaryTills(3);
    part<QAction>(*window, "actiHentInnstillinger")->trigger();
    ASSERT_TRUE(waitForRunEnd(*window));
    QStringList progress;
    bool blocked = false;
    QObject::connect(part<QPlainTextEdit>(*window, "memLog"), &QPlainTextEdit::textChanged, window.get(),
                     [&] {
                         if (!window->logLines().first().contains("Sendt ny")) return;
                         progress << part<QProgressBar>(*window, "prgRun")->text();
                         blocked = !part<QAction>(*window, "actiHentInnstillinger")->isEnabled() &&
                                   !part<SettingsGrid>(*window, "grMain")->isEnabled() &&
                                   !part<QAction>(*window, "actiKopierVerdiTilAlle")->isEnabled() &&
                                   part<QPushButton>(*window, "btnAvbryt")->isEnabled();
                     });
    changeEveryTill();
    prompts.answers = {true};
    part<QAction>(*window, "actiOppdaterEndringer")->trigger();
    ASSERT_TRUE(waitForRunEnd(*window));

    // The bar counts the tills as the workers bring them back, so it may be
    // ahead of the log, never behind it.
    ASSERT_EQ(progress.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const int done = progress[i].section(' ', 0, 0).toInt();
        EXPECT_GE(done, i) << progress[i].toStdString();
        EXPECT_EQ(progress[i], QString("%1 av 3 kasser, 0 feil").arg(done));
        if (i > 0) {
            EXPECT_GE(done, progress[i - 1].section(' ', 0, 0).toInt());
        }
    }
    EXPECT_TRUE(blocked);
    EXPECT_TRUE(part<QAction>(*window, "actiHentInnstillinger")->isEnabled());
    EXPECT_FALSE(part<QProgressBar>(*window, "prgRun")->isVisible());
}

// What a person can reach while a run is under way: for each of the
// window's command controls whether it is usable, and "Avbryt".
struct ControlsDuringRun {
    QStringList usable;
    bool avbrytUsable = false;
};

// The controls that change the table, the grid's order or the run's
// choices, or start another run.
const char* const kCommandControls[] = {
    "btnHentInnstillinger",
    "btnOppdaterEndringer",
    "btnForhandsvis",
    "cbImmediateUpgrade",
    "cbVisKunEndredeLinjer",
    "btnNewValue",
    "btnSlett",
    "btnIkkeSlett",
    "btnGroup",
    "grMain",
};

TEST_F(WorkflowWindowTest, WhileAFetchOrAnUpdateRunsItsCommandsAreBlockedAndAvbrytIsUsable) {
    const auto controlsNow = [this] {
        ControlsDuringRun seen;
        for (const char* name : kCommandControls) {
            auto* control = window->findChild<QWidget*>(name);
            if (control == nullptr) {
                ADD_FAILURE() << "no control " << name;
                continue;
            }
            if (control->isEnabled()) seen.usable << name;
        }
        auto* avbryt = window->findChild<QPushButton*>("btnAvbryt");
        seen.avbrytUsable = avbryt != nullptr && avbryt->isVisible() && avbryt->isEnabled();
        return seen;
    };
    oneTillAtATime();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    chooser.answer = ordinaryTills(3);

    // The second till is busy until a moment after the first is in: the
    // controls are looked at while the run waits for it.
    ControlsDuringRun duringFetch;
    holdTheSecondTillAWhileAfterTheFirst("Hentet TamrikPOS.ini");
    whenLogged("Hentet TamrikPOS.ini", [&] { duringFetch = controlsNow(); });
    part<QAction>(*window, "actiHentInnstillinger")->trigger();
    ASSERT_TRUE(waitForRunEnd(*window));
    ASSERT_EQ(logLinesHolding("Hentet TamrikPOS.ini"), 3);

    window->workbench().memInnstilling().first();
    part<QAction>(*window, "actiDelete")->trigger();  // a change for the update to send
    ControlsDuringRun duringUpdate;
    holdTheSecondTillAWhileAfterTheFirst("Sendt ny TamrikPOS.ini");
    whenLogged("Sendt ny TamrikPOS.ini", [&] { duringUpdate = controlsNow(); });
    changeEveryTill();
    prompts.answers = {true};
    part<QAction>(*window, "actiOppdaterEndringer")->trigger();
    ASSERT_TRUE(waitForRunEnd(*window));
    ASSERT_EQ(logLinesHolding("Sendt ny TamrikPOS.ini"), 3);

    EXPECT_EQ(duringFetch.usable, QStringList());
    EXPECT_TRUE(duringFetch.avbrytUsable);
    EXPECT_EQ(duringUpdate.usable, QStringList());
    EXPECT_TRUE(duringUpdate.avbrytUsable);
    // Given back once the run has ended.
    const ControlsDuringRun after = controlsNow();
    EXPECT_FALSE(after.avbrytUsable);
    EXPECT_TRUE(after.usable.contains("btnHentInnstillinger") && after.usable.contains("grMain"))
        << after.usable.join(", ").toStdString();
}

// The "Status" tab after a fetch counts the tills per state; after a send and
// "Les status på nytt" the sent tills wait, and the next fetch marks their
// group rows with the file that waits.
TEST_F(WorkflowWindowTest, TheStatusTabCountsTheStatesAndTheTillRowShowsAWaitingFile) {
    const auto& missing = fleetTill(fleet, tools::TillCase::MissingDatabase);
    ASSERT_NO_FATAL_FAILURE(
        fetchShown(std::vector{kasseItemOf(ordinary(0)), kasseItemOf(ordinary(1)), kasseItemOf(missing)}));

    auto* tabs = part<QTabWidget>(*window, "pgMain");
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(3).center());
    ASSERT_EQ(tabs->currentWidget(), part<QWidget>(*window, "tsStatus"));
    EXPECT_EQ(part<QLabel>(*window, "lblTilstander")->text(),
              "venter: 0 · tatt i bruk: 0 · avviker: 0 · ikke sendt: 2 · feil: 1");
    auto* list = part<QTreeWidget>(*window, "lstTilstander");
    ASSERT_EQ(list->topLevelItemCount(), 3);
    EXPECT_EQ(list->topLevelItem(2)->text(2), "feil");

    // Both tills that were read get a new file.
    window->workbench().memInnstilling().first();
    window->workbench().memInnstilling().edit();
    window->workbench().memInnstilling().setNyVerdi(QString("Ny"));
    window->workbench().memInnstilling().post();
    changeEveryTill();
    prompts.answers = {true};
    part<QAction>(*window, "actiOppdaterEndringer")->trigger();
    ASSERT_TRUE(waitForRunEnd(*window));
    ASSERT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join('\n').toStdString();
    QTest::mouseClick(part<QPushButton>(*window, "btnLesStatus"), Qt::LeftButton);
    ASSERT_TRUE(waitForRunEnd(*window));
    EXPECT_EQ(part<QLabel>(*window, "lblTilstander")->text(),
              "venter: 2 · tatt i bruk: 0 · avviker: 0 · ikke sendt: 0 · feil: 1");
    EXPECT_EQ(list->findItems("venter", Qt::MatchExactly, 2).size(), 2);

    part<QAction>(*window, "actiHentInnstillinger")->trigger();
    ASSERT_TRUE(waitForRunEnd(*window));
    const SettingsGridModel& model = part<SettingsGrid>(*window, "grMain")->model();
    QStringList tillCaptions;
    for (int d = 0; d < model.rowCount(); ++d)
        for (int t = 0; t < model.rowCount(model.index(d, 0)); ++t)
            tillCaptions << model.index(t, 0, model.index(d, 0)).data().toString();
    EXPECT_EQ(tillCaptions.filter("venter siden ").size(), 2) << tillCaptions.join('\n').toStdString();
    EXPECT_TRUE(window->logLines().join('\n').contains("venter siden "));
}

// With CodePage=65001 a till whose file is in Windows-1252 is shown, marked
// on its group row, and never sent a file built from the text that could not
// be read: the update names it on a "!!" line and sends the others.
TEST_F(WorkflowWindowTest, ATillWhoseFileTheCodePageCannotReadIsMarkedAndNotSent) {
    window.reset();
    {
        QFile ini(dir.path() + "/TamrikPosManager.ini");
        ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(ini.readAll());
        ini.close();
        text.replace(QRegularExpression("CodePage=[^\\n]*"), "CodePage=65001");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(text.toUtf8());
    }
    startWindow();
    {
        sql::Connection db(tillDatabase(fleet, ordinary(0)));
        db.open();
        tools::TillSimulator(db).publish("[Kasse]\r\nNavn=Bj\xf8rn \xc6rlig\r\n");
    }
    const auto& readable = fleetTill(fleet, tools::TillCase::Utf8Bom);  // its mark names UTF-8
    chooser.answer = std::vector{kasseItemOf(ordinary(0)), kasseItemOf(readable)};
    part<QAction>(*window, "actiHentInnstillinger")->trigger();
    ASSERT_TRUE(waitForRunEnd(*window));
    const SettingsGridModel& model = part<SettingsGrid>(*window, "grMain")->model();
    const QString caption = model.index(0, 0, model.index(0, 0)).data().toString();
    EXPECT_TRUE(caption.contains("kan ikke leses som kodeside 65001: linje 2")) << caption.toStdString();

    changeEveryTill();
    prompts.answers = {true};
    part<QAction>(*window, "actiOppdaterEndringer")->trigger();
    ASSERT_TRUE(waitForRunEnd(*window));
    const QStringList log = window->logLines();
    const QStringList heldBack =
        log.filter("Ikke sendt ny TamrikPOS.ini fil avd. " + ordinary(0).avdelingsnummer);
    ASSERT_EQ(heldBack.size(), 1) << log.join('\n').toStdString();
    EXPECT_TRUE(heldBack.front().startsWith("!!"));
    EXPECT_TRUE(heldBack.front().endsWith("filen den har kan ikke leses som kodeside 65001: linje 2"));
    EXPECT_EQ(log.filter("Sendt ny TamrikPOS.ini fil avd. " + readable.avdelingsnummer).size(), 1)
        << log.join('\n').toStdString();
    sql::Connection db(tillDatabase(fleet, ordinary(0)));
    db.open();
    sql::Query left(db, "SELECT BO_ID FROM BinaryObject WHERE BO_DIRECTION = 0 AND BO_STATUS IN (0, 2)");
    left.open();
    EXPECT_TRUE(left.isEmpty());
}

// "Send først til" 1 kasse: the first till is sent, the window waits without
// blocking (the progress bar shows the wave) until the till simulator has
// taken its file up, then sends the other two. A second rollout stopped
// with "Avbryt" while it waits sends nothing more.
TEST_F(WorkflowWindowTest, AStagedRolloutWaitsForTheFirstWaveAndAvbrytStopsIt) {
    ASSERT_NO_FATAL_FAILURE(fetchShown(ordinaryTills(3)));
    QTest::mouseClick(part<QCheckBox>(*window, "cbFoersteBoelge"), Qt::LeftButton);
    auto* count = part<QSpinBox>(*window, "edFoersteBoelge");
    ASSERT_TRUE(count->isEnabled());
    count->setFocus();
    QTest::keyClick(count, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(count, "1");
    ASSERT_EQ(count->value(), 1);
    const auto sentTo = [&](int nth) {
        return int(window->logLines()
                       .filter("Sendt ny TamrikPOS.ini fil avd. " + ordinary(nth).avdelingsnummer +
                               " kasse " + ordinary(nth).kassenummer)
                       .size());
    };

    changeEveryTill();
    prompts.answers = {true};
    part<QAction>(*window, "actiOppdaterEndringer")->trigger();
    ASSERT_TRUE(waitForRunEnd(*window));
    ASSERT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join('\n').toStdString();
    EXPECT_EQ(sentTo(0), 1);
    EXPECT_EQ(sentTo(1), 0);
    auto* progress = part<QProgressBar>(*window, "prgRun");
    EXPECT_TRUE(progress->isVisible());
    EXPECT_TRUE(progress->format().startsWith("bølge 1: 0 av 1 har tatt i bruk, venter inntil "))
        << progress->format().toStdString();
    EXPECT_FALSE(part<QAction>(*window, "actiHentInnstillinger")->isEnabled());
    EXPECT_FALSE(part<QAction>(*window, "pmiHistorikk")->isEnabled()) << "a restore would race the wave";
    // Each look at the wave that finds it still waiting refreshes the "Status"
    // tab's list: after several looks, nothing more has been sent.
    QSignalSpy looks(part<QTreeWidget>(*window, "lstTilstander")->model(), &QAbstractItemModel::modelReset);
    ASSERT_TRUE(QTest::qWaitFor([&] { return looks.size() >= 4; }, 10000));
    EXPECT_EQ(sentTo(1), 0);
    EXPECT_TRUE(progress->isVisible());

    tools::takeUpFleet(fleet.folder);
    // The last till's log line comes before the rollout's end.
    EXPECT_TRUE(QTest::qWaitFor([&] { return sentTo(2) > 0 && !progress->isVisible(); }, 2000));
    EXPECT_EQ(sentTo(1), 1);
    EXPECT_EQ(sentTo(2), 1);
    EXPECT_FALSE(progress->isVisible());
    EXPECT_TRUE(part<QAction>(*window, "actiHentInnstillinger")->isEnabled());

    EXPECT_TRUE(
        prompts.messages.last().startsWith("Utrullingen er fullført: første bølge (1 kasse) tok "
                                           "filen i bruk"))
        << prompts.messages.last().toStdString();

    part<QAction>(*window, "actiHentInnstillinger")->trigger();
    ASSERT_TRUE(waitForRunEnd(*window));
    for (int nth : {0, 1, 2}) typeIntoTheFirstRowOf(ordinary(nth), "Bølge");
    prompts.answers = {true};
    part<QAction>(*window, "actiOppdaterEndringer")->trigger();
    ASSERT_TRUE(waitForRunEnd(*window));
    EXPECT_EQ(sentTo(0), 2);
    const qsizetype boxes = prompts.messages.size();
    QTest::mouseClick(part<QPushButton>(*window, "btnAvbryt"), Qt::LeftButton);
    EXPECT_TRUE(window->logLines().first().contains("Utrullingen stoppet (avbrutt); 2 kasser fikk ikke ny"))
        << window->logLines().first().toStdString();
    // The rollout's end has its box, naming the tills left without their file.
    ASSERT_EQ(prompts.messages.size(), boxes + 1);
    EXPECT_TRUE(prompts.messages.last().startsWith("Utrullingen ble avbrutt."));
    EXPECT_TRUE(prompts.messages.last().contains("2 kasser fikk ikke ny TamrikPOS.ini fil: avd. " +
                                                 ordinary(1).avdelingsnummer + " kasse " +
                                                 ordinary(1).kassenummer))
        << prompts.messages.last().toStdString();
    EXPECT_TRUE(window->IsDirty()) << "the tills left unsent keep their edits";
    prompts.unscripted = true;  // closing over them at the test's end
    // The rollout has ended: the window is free again and no look at the wave
    // is left. The wave taken up now, a status read finds it so and sends nothing.
    EXPECT_FALSE(progress->isVisible());
    ASSERT_TRUE(part<QAction>(*window, "actiHentInnstillinger")->isEnabled());
    tools::takeUpFleet(fleet.folder);
    auto* readStates = part<QPushButton>(*window, "btnLesStatus");
    ASSERT_TRUE(readStates->isEnabled());
    readStates->click();
    ASSERT_TRUE(waitForRunEnd(*window));
    EXPECT_EQ(sentTo(1), 1);
    EXPECT_FALSE(progress->isVisible());
}

// A control character pasted into the "Ny verdi" cell is refused where it is
// typed: the error box says why, and the cell keeps its old value.
TEST_F(WorkflowWindowTest, AControlCharacterPastedIntoANewValueCellIsRefusedWithABox) {
    ASSERT_NO_FATAL_FAILURE(fetchShown(std::vector{kasseItemOf(ordinary(0))}));
    SettingsTable& table = window->workbench().memInnstilling();
    table.first();
    const int recId = table.current().RecId;
    QLineEdit* editor = editNewValue(recId);
    ASSERT_NE(editor, nullptr);
    QGuiApplication::clipboard()->setText("a\tb");
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(editor->text(), "a\tb") << "pasted as it stands";
    QTest::keyClick(editor, Qt::Key_Return);
    // The commit, then the box after the editor has closed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !prompts.errors.isEmpty(); }, 5000));
    ASSERT_EQ(prompts.errors.size(), 1);
    EXPECT_TRUE(prompts.errors.front().contains(table.findByRecId(recId)->Navn))
        << prompts.errors.front().toStdString();
    EXPECT_FALSE(table.findByRecId(recId)->NyVerdi.has_value());
    EXPECT_FALSE(window->IsDirty());
}

// A value typed into the grid and sent: the grid then shows the sent file
// as the till's current one, with nothing pending, and the till waiting; a
// second "Oppdater endringer..." has nothing to send.
TEST_F(WorkflowWindowTest, AfterASendTheGridShowsWhatWasSentAndASecondUpdateSendsNothing) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    chooser.answer = std::vector{kasseItemOf(ordinary(0))};
    QTest::mouseClick(part<QAbstractButton>(*window, "btnHentInnstillinger"), Qt::LeftButton);
    ASSERT_TRUE(waitForRunEnd(*window));
    SettingsTable& table = window->workbench().memInnstilling();
    table.first();
    const SettingsRow typedInto = table.current();
    QLineEdit* editor = editNewValue(typedInto.RecId);
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, "sendt verdi");
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return table.findByRecId(typedInto.RecId)->NyVerdi == QString("sendt verdi"); }, 2000));

    prompts.answers = {true};
    QTest::mouseClick(part<QToolButton>(*window, "btnOppdaterEndringer"), Qt::LeftButton);
    ASSERT_TRUE(waitForRunEnd(*window));
    EXPECT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join('\n').toStdString();

    // What the grid shows of that setting now.
    auto& grid = *part<SettingsGrid>(*window, "grMain");
    const int recId = table.findKey(typedInto.Ik_Ku_Id, typedInto.Ik_Kassenummer(), typedInto.Type(),
                                    typedInto.Seksjon, typedInto.Navn);
    ASSERT_NE(recId, 0);
    table.moveTo(recId);  // opens its groups
    const auto shown = [&](SettingsField field) {
        return grid.model().indexOfRecId(recId, SettingsGridModel::columnOf(field)).data().toString();
    };
    EXPECT_EQ(shown(SettingsField::GammelVerdi), "sendt verdi");
    EXPECT_EQ(shown(SettingsField::NyVerdi), "");
    EXPECT_EQ(shown(SettingsField::Handling), "Ingen endring");
    EXPECT_FALSE(grid.model()
                     .indexOfRecId(recId, SettingsGridModel::columnOf(SettingsField::Navn))
                     .data(Qt::BackgroundRole)
                     .isValid())
        << "no row is coloured as changed";
    const QModelIndex tillGroup =
        grid.model().indexOfRecId(recId, SettingsGridModel::kGroupColumn).parent().parent();
    EXPECT_TRUE(tillGroup.data().toString().contains("venter")) << tillGroup.data().toString().toStdString();
    EXPECT_FALSE(window->IsDirty());

    prompts.answers = {false};
    QTest::mouseClick(part<QToolButton>(*window, "btnOppdaterEndringer"), Qt::LeftButton);
    ASSERT_TRUE(waitForRunEnd(*window));
    EXPECT_EQ(
        prompts.questions.last(),
        "Vil du oppdatere TamrikPOS.ini filen på kassene?\n\n0 av 1 kasser får ny fil. 1 kasser får ingen "
        "fil fordi den ikke ville endret noe.");
}

// A send where one till is refused (it changed the same setting itself
// since the fetch): the other till is sent, the refused till keeps its edit
// in the grid, and "Hent innstillinger" and closing ask before the edit is
// thrown away.
TEST_F(WorkflowWindowTest, ATillRefusedAtTheSendKeepsItsEditAndHentInnstillingerAsks) {
    ASSERT_NO_FATAL_FAILURE(fetchShown(ordinaryTills(2)));
    const TypedRow refused = typeIntoTheFirstRowOf(ordinary(0), "Sentralt");
    typeIntoTheFirstRowOf(ordinary(1), "Sentralt");
    ASSERT_NO_FATAL_FAILURE(changedAtTheTill(ordinary(0), refused, "Lokalt"));

    prompts.answers = {true};
    QTest::mouseClick(part<QToolButton>(*window, "btnOppdaterEndringer"), Qt::LeftButton);
    ASSERT_TRUE(waitForRunEnd(*window));
    ASSERT_EQ(prompts.errors.size(), 1);
    EXPECT_TRUE(prompts.errors.front().contains("kasse " + ordinary(0).kassenummer))
        << prompts.errors.front().toStdString();
    EXPECT_EQ(logLinesHolding("Sendt ny TamrikPOS.ini fil avd. " + ordinary(1).avdelingsnummer + " kasse " +
                              ordinary(1).kassenummer),
              1);
    SettingsTable& table = window->workbench().memInnstilling();
    const auto refusedRow = [&] {
        return table.findByRecId(table.findKey(ordinary(0).kuId, ordinary(0).kassenummer, typeTamrikPosIni(),
                                               refused.seksjon, refused.navn));
    };
    ASSERT_NE(refusedRow(), nullptr);
    EXPECT_EQ(refusedRow()->NyVerdi, QString("Sentralt"));
    EXPECT_TRUE(window->IsDirty()) << "the refused till's edit is not sent";
    // Its rows are older than what the till has now: its group row says so.
    auto& grid = *part<SettingsGrid>(*window, "grMain");
    table.moveTo(refusedRow()->RecId);  // opens its groups
    const QModelIndex tillGroup =
        grid.model().indexOfRecId(refusedRow()->RecId, SettingsGridModel::kGroupColumn).parent().parent();
    EXPECT_TRUE(tillGroup.data().toString().contains("utdatert — hent på nytt"))
        << tillGroup.data().toString().toStdString();

    prompts.answers = {false};
    QTest::mouseClick(part<QAbstractButton>(*window, "btnHentInnstillinger"), Qt::LeftButton);
    ASSERT_TRUE(waitForRunEnd(*window));
    EXPECT_EQ(prompts.questions.last(), TillWorkflows::kFetchOverUnsentQuestion);
    ASSERT_NE(refusedRow(), nullptr);
    EXPECT_EQ(refusedRow()->NyVerdi, QString("Sentralt")) << "No keeps the edit";

    prompts.answers = {false};
    window->close();
    EXPECT_EQ(prompts.questions.last(), TfrmMain::kCloseQuestion);
    EXPECT_TRUE(window->isVisible());

    // Taken back with "Ikke slett", nothing is left to lose: closing asks nothing.
    table.moveTo(refusedRow()->RecId);
    const QModelIndex cell =
        grid.model().indexOfRecId(refusedRow()->RecId, SettingsGridModel::columnOf(SettingsField::Navn));
    grid.viewMain()->scrollTo(cell);
    QTest::mouseClick(grid.viewMain()->viewport(), Qt::LeftButton, {},
                      grid.viewMain()->visualRect(cell).center());
    QTest::mouseClick(part<QAbstractButton>(*window, "btnIkkeSlett"), Qt::LeftButton);
    EXPECT_FALSE(window->IsDirty());
    const qsizetype asked = prompts.questions.size();
    window->close();
    EXPECT_EQ(prompts.questions.size(), asked);
    EXPECT_FALSE(window->isVisible());
}

// A value typed into the grid, then "Hent innstillinger" clicked (or its Alt
// letter pressed): the window asks first. No keeps the value and the
// question on closing; Yes fetches.
TEST_F(WorkflowWindowTest, HentInnstillingerOverATypedValueAsksAndNoKeepsIt) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    chooser.answer = std::vector{kasseItemOf(ordinary(0))};
    auto* fetchButton = part<QAbstractButton>(*window, "btnHentInnstillinger");
    QTest::mouseClick(fetchButton, Qt::LeftButton);
    ASSERT_TRUE(waitForRunEnd(*window));
    SettingsTable& table = window->workbench().memInnstilling();
    table.first();
    const int recId = table.current().RecId;
    QLineEdit* editor = editNewValue(recId);
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, "skrevet");
    ASSERT_EQ(editor->text(), "skrevet");
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return table.findByRecId(recId)->NyVerdi == QString("skrevet"); }, 2000))
        << prompts.errors.join('\n').toStdString();
    const QStringList logBefore = window->logLines();

    prompts.answers = {false};
    QTest::mouseClick(fetchButton, Qt::LeftButton);
    ASSERT_TRUE(waitForRunEnd(*window));
    EXPECT_EQ(prompts.questions.last(), TillWorkflows::kFetchOverUnsentQuestion);
    ASSERT_NE(table.findByRecId(recId), nullptr);
    EXPECT_EQ(table.findByRecId(recId)->NyVerdi, QString("skrevet"));
    EXPECT_EQ(window->logLines(), logBefore) << "nothing started";
    EXPECT_TRUE(window->IsDirty());

    prompts.answers = {true};
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_H, Qt::AltModifier);  // the button's Alt letter
    // The button shows its click for a moment before it acts.
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompts.questions.size() == 2; }, 5000));
    ASSERT_TRUE(waitForRunEnd(*window));
    EXPECT_FALSE(window->IsDirty());
    EXPECT_GT(table.count(), 0);
    for (int i = 0; i < table.count(); ++i) EXPECT_FALSE(table.rowAt(i).NyVerdi.has_value());
}

// The changed-lines view shows fewer rows, not other columns: turning it on
// and off by its box leaves every column as wide as it was.
TEST_F(WorkflowWindowTest, TheChangedLinesViewKeepsTheColumnWidths) {
    ASSERT_NO_FATAL_FAILURE(fetchShown(ordinaryTills(3)));
    SettingsTable& table = window->workbench().memInnstilling();
    table.first();
    table.edit();
    table.setNyVerdi(QString("x"));
    table.post();
    auto& grid = *part<SettingsGrid>(*window, "grMain");
    QHeaderView* header = grid.viewMain()->header();
    const auto widths = [header] {
        std::vector<int> out;
        for (int c = 0; c < header->count(); ++c)
            out.push_back(header->isSectionHidden(c) ? -1 : header->sectionSize(c));
        return out;
    };
    const std::vector<int> before = widths();
    auto* changedOnly = part<QCheckBox>(*window, "cbVisKunEndredeLinjer");
    QTest::mouseClick(changedOnly, Qt::LeftButton);
    ASSERT_TRUE(changedOnly->isChecked());
    EXPECT_EQ(widths(), before) << "on";
    QTest::mouseClick(changedOnly, Qt::LeftButton);
    ASSERT_FALSE(changedOnly->isChecked());
    EXPECT_EQ(widths(), before) << "off again";
}

// A person types a new value deep down in the grid, looks at the changed
// lines only, and turns that view off again: the row they typed into is
// still the current one, selected and on screen.
TEST_F(WorkflowWindowTest, TurningTheChangedLinesViewOffKeepsTheCurrentRowInSight) {
    ASSERT_NO_FATAL_FAILURE(fetchShown(ordinaryTills(3)));
    auto& grid = *part<SettingsGrid>(*window, "grMain");
    SettingsGridView& view = *grid.viewMain();
    grid.pmiAapneAlleGrupper()->trigger();
    const std::vector<int> order = grid.model().displayOrder();
    ASSERT_GT(order.size(), 60u);
    const int recId = order[order.size() - 20];
    QLineEdit* editor = editNewValue(recId);
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, "ny");
    QTest::keyClick(editor, Qt::Key_Return);
    SettingsTable& table = window->workbench().memInnstilling();
    ASSERT_TRUE(QTest::qWaitFor([&] { return table.findByRecId(recId)->NyVerdi == QString("ny"); }, 2000));

    auto* changedOnly = part<QCheckBox>(*window, "cbVisKunEndredeLinjer");
    QTest::mouseClick(changedOnly, Qt::LeftButton);
    ASSERT_EQ(grid.model().displayedRowCount(), 1);
    QTest::mouseClick(changedOnly, Qt::LeftButton);
    ASSERT_GT(grid.model().displayedRowCount(), 60);
    QCoreApplication::processEvents();
    const QModelIndex current = view.currentIndex();
    EXPECT_EQ(grid.model().recIdAt(current), recId);
    EXPECT_EQ(table.currentRecId(), recId);
    EXPECT_TRUE(view.selectionModel()->isSelected(current));
    EXPECT_TRUE(view.viewport()->rect().contains(view.visualRect(current)))
        << "on screen, at " << view.visualRect(current).y();
}

}  // namespace tamrik::testing
