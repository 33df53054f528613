/*
 * Drives TillWorkflows against a demo fleet of till databases built in a temporary folder:
 * fetching settings from chosen tills into the workbench table, editing rows, and updating tills
 * with new files. The fixture wires the workflows to a scripted till chooser, scripted prompts, a
 * recording host that keeps log lines, status, runs and progress, and a grid whose column filter
 * each test can set. Tests check the log (newest first), the table's rows, the bytes left in each
 * till's BinaryObject table and the local copies under IniFiles. The last tests build fresh
 * forty-till fleets to compare serial with parallel runs, failures and cancels, steering timing
 * through the host's onIdle and cancelWhen hooks.
 */
#include "workbench/TillWorkflows.h"

#include "data/Configuration.h"
#include "data/SettingsFileBytes.h"
#include "data/sql/Connection.h"
#include "data/sql/Query.h"
#include "fleet/DemoFleet.h"
#include "fleet/HeldTill.h"
#include "fleet/TillSimulator.h"
#include "support/Error.h"
#include "testsupport/FleetFixtures.h"
#include "testsupport/ScriptedNewValuePrompt.h"
#include "testsupport/ScriptedPrompts.h"
#include "testsupport/TestClock.h"
#include "workbench/EditingCommands.h"
#include "workbench/HeadlessGridRows.h"
#include "workbench/UpdatePlan.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace tamrik;
using namespace tamrik::testing;

namespace {

// The host keeps its log newest first; reversing gives the order the lines were written in, so the
// logs of two runs can be compared line by line. The list is taken by value, so the caller's copy
// is left as it was.
QStringList oldestFirst(QStringList log) {
    std::reverse(log.begin(), log.end());
    return log;
}

// Records every event the workflows report so tests can compare it afterwards. Its two hooks,
// onIdle and cancelWhen, are how a test reacts while a run is still going.
class RecordingHost : public WorkflowEvents {
public:
    // Prepending keeps log[0] as the latest line, which the expected lists and host.log.first() in
    // the tests rely on. Error lines get the "!! " mark the tests search for.
    void AddToLog(const QString& text, bool isError) override { log.prepend((isError ? "!! " : "") + text); }
    void ShowStatus(const QString& text) override { status = text; }
    // Each run adds a start entry and a finish entry, so tests can see that a run which throws or
    // is cancelled still reports its end.
    void runStarted(WorkflowActivity activity) override {
        runs << QString(activity == WorkflowActivity::Fetching ? "fetch" : "update") + " started";
    }
    void runFinished(WorkflowActivity activity) override {
        runs << QString(activity == WorkflowActivity::Fetching ? "fetch" : "update") + " finished";
    }
    // Keeps the text WorkflowEvents::progressText builds, for example "0 av 39 kasser, 0 feil" in
    // the parallel test, so tests can read done, total and failed counts from it.
    void showProgress(int done, int total, int failed) override {
        progress << WorkflowEvents::progressText(done, total, failed);
    }
    void endProgress() override { ++progressEnded; }
    // The test's onIdle runs here, which lets a test release held tills or record progress partway
    // through a fetch or update.
    void whileRunning() override {
        if (onIdle) onIdle();
    }
    // A cancel is requested only when a test has set cancelWhen and it returns true; an empty
    // function means never cancel.
    bool cancelRequested() const override { return cancelWhen && cancelWhen(); }

    std::function<void()> onIdle;
    std::function<bool()> cancelWhen;
    QStringList progress;
    int progressEnded = 0;
    // Both fetch and update lines land here; tests clear it between runs when they compare exact
    // lists.
    QStringList log;  // newest first, as the window shows it
    // Starts as "x" so a test can tell that the workflows cleared the status to "" rather than
    // never setting it.
    QString status = "x";
    QStringList runs;
};

// The grid's order, with a column filter the test sets.
class FilteredGrid : public HeadlessGridRows {
public:
    using HeadlessGridRows::HeadlessGridRows;
    // Drops each id whose row the test's predicate rejects; with no predicate the base grid's
    // order is returned unchanged. Each id is looked up and dereferenced, so the base order must
    // only name rows the table holds.
    std::vector<int> displayOrder() const override {
        std::vector<int> ids = HeadlessGridRows::displayOrder();
        if (admits) std::erase_if(ids, [this](int id) { return !admits(*table().findByRecId(id)); });
        return ids;
    }
    // With no predicate every row is admitted, so a filter marked active without admits hides
    // nothing.
    bool columnFilterAdmits(const SettingsRow& row) const override { return !admits || admits(row); }
    // Whether the filter counts as active is set by the test apart from admits, so the two can be
    // varied independently.
    bool columnFilterActive() const override { return active; }
    std::function<bool(const SettingsRow&)> admits;
    bool active = false;
};

// Each test gets a fresh twelve-till demo fleet with its own central database and a TillWorkflows
// wired to the recording and scripted members below.
class WorkflowsTest : public ::testing::Test {
protected:
    // The steps depend on each other: the fleet must exist before its configuration file is
    // loaded, and the central connection settings come from that configuration.
    void SetUp() override {
        // Questions these tests do not script are answered Yes.
        prompts.unscripted = true;
        // Stops before building anything if the temporary folder could not be created.
        ASSERT_TRUE(dir.isValid());
        // Twelve tills is enough for the fleet to include the till cases the tests pick with
        // tillOf.
        fleet = tools::buildDemoFleet(dir.path(), {.tills = 12});
        appFolder = dir.path() + "/";
        config = Configuration::load(appFolder + "TamrikPosManager.ini");
        central.setSettings(config.centralConnectionSettings(appFolder));
        central.open();
        // Built last, after the configuration is loaded and the central connection is open, since
        // the catalogue and the workflows depend on both.
        workflows = std::make_unique<TillWorkflows>(TillWorkflows::Dependencies{
            wb, catalogue, config, chooser, grid, prompts, host, appFolder, clock});
    }

    // nth picks the nth till of that case in fleet order, so tillOf(Ordinary, 1) is the second
    // ordinary till.
    const tools::FleetTill& tillOf(tools::TillCase c, int nth = 0) const { return fleetTill(fleet, c, nth); }

    // The fleet's tills that publish a file, in fleet order.
    std::vector<const tools::FleetTill*> tillsWithAFile() const {
        // Only the Ordinary and Utf8Bom cases count; the cancel and progress tests rely on every
        // till in this list being fetchable.
        std::vector<const tools::FleetTill*> tills;
        for (const auto& t : fleet.tills)
            if (t.tillCase == tools::TillCase::Ordinary || t.tillCase == tools::TillCase::Utf8Bom)
                tills.push_back(&t);
        return tills;
    }

    // Builds the till name the workflows put in their log lines: for avdelingsnummer A and
    // kassenummer K it gives "avd. A kasse K".
    QString ident(const tools::FleetTill& t) const {
        return "avd. " + t.avdelingsnummer + " kasse " + t.kassenummer;
    }

    // The file the tool left for the till (direction 0), as stored.
    QByteArray leftFile(const tools::FleetTill& t) const {
        // Reads the till's own database. Rows with direction 0 are what the tool leaves for the
        // till; when there is none an empty array is returned, so tests use isEmpty() to mean that
        // no file was left.
        sql::Connection c(tillDatabase(fleet, t));
        c.open();
        sql::Query q(
            c, "SELECT BO_OBJECT FROM BinaryObject WHERE BO_DIRECTION = 0 AND BO_TYPE = 'TAMRIKPOS.INI'");
        q.open();
        return q.isEmpty() ? QByteArray() : q.bytes("BO_OBJECT");
    }

    // The update as a person who means to rewrite every till's file runs it:
    // tills whose file would change nothing are sent one too.
    void rewriteAll() {
        // A wave over every till (only is nullopt) that asks first and sends tills whose file
        // would not change, with nothing following it.
        workflows->update(
            false,
            TillWorkflows::Wave{
                .only = std::nullopt, .ask = true, .unchanged = UnchangedTills::Send, .followedBy = {}});
    }

    // Every setting as "Seksjon/Navn=GammelVerdi", in table order.
    QStringList settings() const {
        // The list is sorted, so a comparison of two results ignores row order and looks only at
        // which settings and values there are.
        QStringList out;
        const SettingsTable& t = wb.memInnstilling();
        for (int i = 0; i < t.count(); ++i)
            out << t.rowAt(i).Seksjon + "/" + t.rowAt(i).Navn + "=" + t.rowAt(i).GammelVerdi;
        out.sort();
        return out;
    }

    // Members are constructed in declaration order, and that order matters: central comes before
    // the catalogue built on it, wb before the grid that takes its settings table, and workflows
    // last.
    QTemporaryDir dir;
    const TestClock clock;
    tools::Fleet fleet;
    QString appFolder;
    Configuration config;
    sql::Connection central;
    TillCatalogue catalogue{central};
    SettingsWorkbench wb;
    ScriptedTillChooser chooser;
    ScriptedPrompts prompts;
    RecordingHost host;
    // Shares wb's settings table, so wb has to be declared above it.
    FilteredGrid grid{wb.memInnstilling()};
    std::unique_ptr<TillWorkflows> workflows;
};

}  // namespace

// Three tills chosen with the one that has no database in the middle: its failure is logged and
// the third till is still fetched.
TEST_F(WorkflowsTest, FetchLogsEveryTillAndGoesOnAfterAFailure) {
    const auto& first = tillOf(tools::TillCase::Ordinary, 0);
    const auto& missing = tillOf(tools::TillCase::MissingDatabase);
    const auto& third = tillOf(tools::TillCase::Ordinary, 1);
    chooser.answer = std::vector{kasseItemOf(first), kasseItemOf(missing), kasseItemOf(third)};

    workflows->fetch();

    // The failed till's line carries the reason after ": ".
    QStringList log = host.log;
    // The reason after ": " contains a path inside the temporary folder, so it is checked for the
    // expected text and then cut back to the part before the first ": " so the exact comparison
    // below works.
    for (QString& line : log) {
        if (!line.startsWith("!! Klarte ikke")) continue;
        EXPECT_TRUE(line.contains(": Databasen finnes ikke: ")) << line.toStdString();
        line = line.section(": ", 0, 0);
    }
    EXPECT_EQ(log, QStringList({"Fullført henting av TamrikPOS.ini fra kasser.",
                                "Hentet TamrikPOS.ini fra " + ident(third),
                                "!! Klarte ikke å hente TamrikPOS.ini innstillinger fra " + ident(missing),
                                "Hentet TamrikPOS.ini fra " + ident(first),
                                "Starter henting av TamrikPOS.ini fra kasser."}));
    // A fetch fills the table from the two good tills and leaves the workbench not dirty.
    EXPECT_GT(wb.memInnstilling().count(), 0);
    EXPECT_FALSE(wb.IsDirty());
    EXPECT_EQ(host.runs, QStringList({"fetch started", "fetch finished"}));
    // The status is cleared when the run ends.
    EXPECT_EQ(host.status, "");
}

// A fetch over unsent changes asks first, No by default: No keeps the table
// and its edits and asks nothing more; Yes goes on to the selection, and a
// cancelled selection still keeps the table, its edits and the flag that
// makes closing ask about them.
TEST_F(WorkflowsTest, AFetchOverUnsentChangesAsksFirstAndACancelledSelectionKeepsThem) {
    // Counts rows that still carry a pending NyVerdi.
    const auto edits = [this] {
        int n = 0;
        for (int i = 0; i < wb.memInnstilling().count(); ++i)
            n += wb.memInnstilling().rowAt(i).NyVerdi ? 1 : 0;
        return n;
    };
    chooser.answer = std::vector{kasseItemOf(tillOf(tools::TillCase::Ordinary))};
    // A first fetch into an empty table, then a second one that asks nothing because nothing is
    // pending.
    workflows->fetch();
    const int rows = wb.memInnstilling().count();
    prompts.questions.clear();
    workflows->fetch();
    EXPECT_TRUE(prompts.questions.isEmpty()) << "nothing unsent, nothing asked";
    // One edit on the first row is enough to make the workbench dirty.
    wb.memInnstilling().first();
    wb.memInnstilling().edit();
    wb.memInnstilling().setNyVerdi(QString("x"));
    wb.memInnstilling().post();
    ASSERT_TRUE(wb.IsDirty());
    host.log.clear();
    host.runs.clear();

    // No: not even a run start is reported, and the table, the edit and the dirty flag all stay.
    prompts.answers = {false};
    workflows->fetch();
    EXPECT_EQ(prompts.questions, QStringList({TillWorkflows::kFetchOverUnsentQuestion}));
    EXPECT_EQ(prompts.defaults.back(), Prompts::Default::No) << "Enter must not throw the edits away";
    EXPECT_TRUE(host.log.isEmpty());
    EXPECT_TRUE(host.runs.isEmpty());
    EXPECT_EQ(wb.memInnstilling().count(), rows);
    EXPECT_EQ(edits(), 1);
    EXPECT_TRUE(wb.IsDirty());

    // Yes, but a reset chooser answer stands for a cancelled selection: the run starts and
    // finishes, while the table, its edit and the one till in memKasse stay.
    prompts.answers = {true};
    chooser.answer.reset();
    workflows->fetch();
    EXPECT_EQ(host.log, QStringList({"Starter henting av TamrikPOS.ini fra kasser."}));
    EXPECT_EQ(wb.memInnstilling().count(), rows);
    EXPECT_EQ(edits(), 1);
    EXPECT_EQ(wb.memKasse().count(), 1);
    EXPECT_TRUE(wb.IsDirty());
    EXPECT_EQ(host.runs.last(), "fetch finished");

    // Yes with a till chosen replaces the table, so the edit is gone and the workbench is clean.
    prompts.answers = {true};
    chooser.answer = std::vector{kasseItemOf(tillOf(tools::TillCase::Ordinary))};
    workflows->fetch();
    EXPECT_EQ(edits(), 0) << "Yes fetches afresh";
    EXPECT_FALSE(wb.IsDirty());

    // An empty choice is not the same as a cancelled one: it throws Error, yet the run still
    // reports its end and the table keeps its rows.
    chooser.answer = std::vector<TKasseItem>{};
    host.runs.clear();
    EXPECT_THROW(workflows->fetch(), Error) << "no till chosen";
    EXPECT_EQ(wb.memInnstilling().count(), rows);
    EXPECT_EQ(host.runs, QStringList({"fetch started", "fetch finished"}));
}

TEST_F(WorkflowsTest, UpdateSendsTheChangeAndASecondFetchShowsIt) {
    const auto& t = tillOf(tools::TillCase::Ordinary);
    // The till with no published file gives no rows, so the update below can only send one of the
    // two tills.
    chooser.answer = std::vector{kasseItemOf(t), kasseItemOf(tillOf(tools::TillCase::NoPublishedFile))};
    workflows->fetch();
    SettingsTable& table = wb.memInnstilling();
    table.first();
    const QString seksjon = table.current().Seksjon, navn = table.current().Navn;
    table.edit();
    table.setNyVerdi(QString("Ny verdi æøå"));
    table.post();
    // The view is switched to changed lines only, so the test can check that the update turns this
    // off.
    wb.showOnlyChangedLines(true);
    host.log.clear();
    host.runs.clear();

    // The question gives the count "1 av 2" because nothing was read from the till with no
    // published file.
    workflows->update(false);
    EXPECT_EQ(prompts.questions,
              QStringList({"Vil du oppdatere TamrikPOS.ini filen på kassene?\n\n1 av 2 kasser får ny fil."}));
    // defaults.front() is the default of the only question asked.
    EXPECT_EQ(prompts.defaults.front(), Prompts::Default::No) << "Enter must not send";
    const auto& empty = tillOf(tools::TillCase::NoPublishedFile);
    EXPECT_EQ(
        host.log,
        QStringList(
            {"Oppdatering av endringer til kasser fullført: 1 sendt, 0 uendret, 1 ikke sendt, 0 feilet.",
             "Ikke sendt ny TamrikPOS.ini fil " + ident(empty) + ": ingen innstillinger ble lest fra kassen",
             "Sendt ny TamrikPOS.ini fil " + ident(t), "Starter oppdatering av endringer til kasser"}));
    EXPECT_EQ(host.runs, QStringList({"update started", "update finished"}));
    EXPECT_FALSE(wb.onlyChangedLinesShown()) << "every row counts for the files";
    EXPECT_TRUE(
        QFile::exists(appFolder + "IniFiles/TamrikPOS_" + t.avdelingsnummer + "_" + t.kassenummer + ".ini"));

    // The till takes the file up; the next fetch shows the new value as current.
    tools::takeUpFleet(fleet.folder);
    chooser.answer = std::vector{kasseItemOf(t)};
    workflows->fetch();
    // findKey gives a RecId, and 0 when no row matches that till, type, section and name.
    const int found = table.findKey(t.kuId, t.kassenummer, typeTamrikPosIni(), seksjon, navn);
    ASSERT_NE(found, 0);
    EXPECT_EQ(table.findByRecId(found)->GammelVerdi, "Ny verdi æøå");
}

// With the filter active and only changed lines shown the update asks up to three questions;
// refusing any of them leaves the log, the runs and the view as they were.
TEST_F(WorkflowsTest, ARefusedQuestionChangesNothing) {
    chooser.answer = std::vector{kasseItemOf(tillOf(tools::TillCase::Ordinary))};
    workflows->fetch();
    host.log.clear();
    host.runs.clear();
    wb.showOnlyChangedLines(true);
    grid.active = true;
    // Refusing question refusedAt means exactly refusedAt + 1 questions were asked: nothing after
    // a No is asked.
    for (int refusedAt = 0; refusedAt < 3; ++refusedAt) {
        prompts.questions.clear();
        prompts.answers = {true, true, true};
        prompts.answers[refusedAt] = false;
        workflows->update(true);
        EXPECT_EQ(prompts.questions.size(), refusedAt + 1);
        EXPECT_TRUE(host.log.isEmpty());
        EXPECT_TRUE(host.runs.isEmpty());
        EXPECT_TRUE(wb.onlyChangedLinesShown());
    }
}

TEST_F(WorkflowsTest, ATillWhoseFetchFailedIsNeverSentAFile) {
    const auto& t = tillOf(tools::TillCase::Ordinary);
    const QString file = fleet.tillFile(t);
    // Moving the till's file away makes this fetch fail; moving it back means the till is
    // reachable again at update time but must still be skipped.
    ASSERT_TRUE(QFile::rename(file, file + ".away"));
    chooser.answer = std::vector{kasseItemOf(t)};
    workflows->fetch();
    ASSERT_TRUE(QFile::rename(file + ".away", file));
    host.log.clear();

    rewriteAll();
    // value(1) is the line just below the summary, because the log is newest first.
    EXPECT_EQ(host.log.value(1),
              "Ikke sendt ny TamrikPOS.ini fil " + ident(t) + ": innstillingene kunne ikke hentes");
    // No IniFiles folder at all: nothing was written, not even a local copy.
    EXPECT_FALSE(QDir(appFolder + "IniFiles").exists());
}

TEST_F(WorkflowsTest, AnUnreachableTillEndsTheUpdateThere) {
    const auto& ok = tillOf(tools::TillCase::Ordinary);
    const auto& later = tillOf(tools::TillCase::Ordinary, 1);
    chooser.answer = std::vector{kasseItemOf(ok), kasseItemOf(later)};
    workflows->fetch();
    const QString file = fleet.tillFile(later);
    // The second till is fetched fine, then made unreachable, so the update fails at it after the
    // first till was sent.
    ASSERT_TRUE(QFile::rename(file, file + ".away"));
    host.log.clear();

    EXPECT_THROW(rewriteAll(), Error);
    // Newest first: the summary, the till left without a file, the failure, the till sent.
    ASSERT_EQ(host.log.size(), 5);
    EXPECT_EQ(host.log[0],
              "Oppdatering av endringer til kasser stoppet: 1 sendt, 0 uendret, 0 ikke sendt, 1 feilet.");
    EXPECT_EQ(host.log[1], "Ikke sendt ny TamrikPOS.ini fil " + ident(later) + ": oppdateringen stoppet");
    EXPECT_TRUE(host.log[2].startsWith("!! Oppdateringen stoppet ved " + ident(later) + ": "))
        << host.log[2].toStdString();
    EXPECT_EQ(host.log[3], "Sendt ny TamrikPOS.ini fil " + ident(ok));
    // Even a run that throws reports its finish and clears the status.
    EXPECT_EQ(host.runs.last(), "update finished");
    EXPECT_EQ(host.status, "");
}

// The local copy is written beside the store, on the worker: a copy the
// disk refuses still follows the line that says the till has its file, and
// stops the update as any failure does.
TEST_F(WorkflowsTest, ALocalCopyThatCannotBeWrittenStopsTheUpdateAfterTheSendIsLogged) {
    const auto& t = tillOf(tools::TillCase::Ordinary);
    chooser.answer = std::vector{kasseItemOf(t)};
    workflows->fetch();
    // A folder where the copy would go: the copy cannot take its place.
    const QString copyPath =
        appFolder + "IniFiles/TamrikPOS_" + t.avdelingsnummer + "_" + t.kassenummer + ".ini";
    // Putting a folder at the copy's path means writing the copy file there fails.
    ASSERT_TRUE(QDir().mkpath(copyPath));
    host.log.clear();

    EXPECT_THROW(rewriteAll(), Error);
    // The index of the send line; since the log is newest first, a failure written after the send
    // has a smaller index.
    const int sent = int(host.log.indexOf("Sendt ny TamrikPOS.ini fil " + ident(t)));
    ASSERT_GE(sent, 0) << host.log.join('\n').toStdString();
    // Newest first: the failure naming the copy comes after the send.
    const auto failure = std::find_if(host.log.cbegin(), host.log.cbegin() + sent, [&](const QString& line) {
        return line.startsWith("!! ") && line.contains(copyPath);
    });
    EXPECT_NE(failure, host.log.cbegin() + sent) << host.log.join('\n').toStdString();
    // The summary says the update stopped with one till sent: the till counts as sent although its
    // copy failed.
    EXPECT_TRUE(host.log.first().startsWith("Oppdatering av endringer til kasser stoppet: 1 sendt"))
        << host.log.first().toStdString();
}

// The till link encodes the file in the configured code page; a value it
// cannot hold stops the update at that till before anything is written there.
TEST_F(WorkflowsTest, AValueTheCodePageCannotHoldStopsTheUpdateAtItsTill) {
    const auto& t = tillOf(tools::TillCase::Ordinary);
    chooser.answer = std::vector{kasseItemOf(t)};
    workflows->fetch();
    const QByteArray before = leftFile(t);
    SettingsTable& table = wb.memInnstilling();
    table.first();
    table.edit();
    // These characters are outside the configured code page, which the test expects the log to
    // name as windows-1252.
    table.setNyVerdi(QString::fromUtf8("谢谢"));
    table.post();
    host.log.clear();

    EXPECT_THROW(rewriteAll(), Error);
    ASSERT_FALSE(host.log.isEmpty());
    EXPECT_EQ(host.log.filter("!! Oppdateringen stoppet ved " + ident(t) + ": ").size(), 1)
        << host.log.join("\n").toStdString();
    EXPECT_EQ(host.log.filter("windows-1252").size(), 1) << host.log.join("\n").toStdString();
    // The till's left file is unchanged, and no local copy exists either.
    EXPECT_EQ(leftFile(t), before);
    EXPECT_TRUE(QDir(appFolder + "IniFiles").entryList({"*.ini"}, QDir::Files).isEmpty()) << "no local copy";
}

TEST_F(WorkflowsTest, AnUpdateWithoutEditsKeepsEverySettingTheReaderSaw) {
    std::vector<TKasseItem> items;
    // Only tills with a file are chosen, so every till has rows and is sent a file by rewriteAll.
    for (const auto& t : fleet.tills)
        if (t.tillCase == tools::TillCase::Ordinary || t.tillCase == tools::TillCase::Utf8Bom)
            items.push_back(kasseItemOf(t));
    chooser.answer = items;
    workflows->fetch();
    const QStringList before = settings();
    ASSERT_FALSE(before.isEmpty());

    rewriteAll();
    // The local copy holds the very bytes left in the till database.
    const auto& t = tillOf(tools::TillCase::Utf8Bom);
    // The Utf8Bom till's local copy is compared byte for byte with what was left in its database.
    QFile copy(appFolder + "IniFiles/TamrikPOS_" + t.avdelingsnummer + "_" + t.kassenummer + ".ini");
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    const QByteArray local = copy.readAll(), left = leftFile(t);
    EXPECT_TRUE(local == left) << local.size() << " vs " << left.size() << ": "
                               << left.left(80).toStdString();

    // The tills take up their files and the same chooser answer is fetched again; the settings
    // seen must be exactly those seen before.
    tools::takeUpFleet(fleet.folder);
    workflows->fetch();
    const QStringList after = settings();
    // Differences are collected both ways so a failure message shows what disappeared and what
    // appeared.
    QStringList lost, gained;
    for (const QString& x : before)
        if (!after.contains(x)) lost << x;
    for (const QString& x : after)
        if (!before.contains(x)) gained << x;
    EXPECT_TRUE(lost.isEmpty() && gained.isEmpty())
        << "lost: " << lost.join(" | ").toStdString() << "\ngained: " << gained.join(" | ").toStdString();
}

// After a send a till's rows are the file it was sent, with nothing
// pending: that is what it will see next. A second update sends only the
// tills changed since.
TEST_F(WorkflowsTest, AfterASendTheRowsAreTheSentFileAndASecondUpdateSendsOnlyNewChanges) {
    const auto& t = tillOf(tools::TillCase::Ordinary, 0);
    const auto& u = tillOf(tools::TillCase::Ordinary, 1);
    chooser.answer = std::vector{kasseItemOf(t), kasseItemOf(u)};
    workflows->fetch();
    SettingsTable& table = wb.memInnstilling();
    // rowsOfTill gives the RecIds of one till's rows; two are needed, one to change and one to
    // remove.
    const std::vector<int> rowsOfT = table.rowsOfTill({t.kuId, t.kassenummer});
    ASSERT_GE(rowsOfT.size(), 2u);
    const SettingsRow changed = *table.findByRecId(rowsOfT[0]);
    const SettingsRow removed = *table.findByRecId(rowsOfT[1]);
    table.moveTo(changed.RecId);
    table.edit();
    table.setNyVerdi(QString("42"));
    table.post();
    table.moveTo(removed.RecId);
    table.edit();
    // HandlingFjern marks the setting for removal from the till's file.
    table.setHandling(HandlingFjern);
    table.post();

    // After the send, the changed row holds the sent value as GammelVerdi, with no pending NyVerdi
    // and no action, and the removed row is gone.
    workflows->update(false);
    const auto rowOf = [&](const tools::FleetTill& till, const SettingsRow& like) {
        return table.findByRecId(
            table.findKey(till.kuId, till.kassenummer, like.Type(), like.Seksjon, like.Navn));
    };
    const SettingsRow* now = rowOf(t, changed);
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->GammelVerdi, "42");
    EXPECT_FALSE(now->NyVerdi.has_value());
    EXPECT_EQ(now->handlingCode(), HandlingIngenEndring);
    EXPECT_EQ(rowOf(t, removed), nullptr) << "a removed setting is gone from the sent file";
    // No row anywhere is left marked Endret or with a pending action.
    for (int i = 0; i < table.count(); ++i)
        EXPECT_FALSE(table.rowAt(i).Endret || table.rowAt(i).handlingCode() != HandlingIngenEndring)
            << table.rowAt(i).Navn.toStdString();
    // The stored file for the first till is now the decoded bytes that were left, so the next
    // update compares against what was sent.
    EXPECT_EQ(wb.fetchedFiles().linesOf(wb.memKasse().at(0)),
              SettingsFileBytes::decode(leftFile(t), config.codePage))
        << "the sent file is the till's base";
    // The till's state after a send is Waiting.
    ASSERT_TRUE(wb.tillState(wb.memKasse().at(0)));
    EXPECT_EQ(wb.tillState(wb.memKasse().at(0))->kind, TillStateKind::Waiting);

    // Nothing changed since: nobody is sent a file again.
    prompts.questions.clear();
    host.log.clear();
    // A second update with no new edits: both tills count as unchanged and neither is sent a file.
    workflows->update(false);
    EXPECT_EQ(prompts.questions,
              QStringList({"Vil du oppdatere TamrikPOS.ini filen på kassene?\n\n0 av 2 kasser får ny fil. 2 "
                           "kasser får ingen fil fordi den ikke ville endret noe."}));
    EXPECT_EQ(
        host.log,
        QStringList(
            {"Oppdatering av endringer til kasser fullført: 0 sendt, 2 uendret, 0 ikke sendt, 0 feilet.",
             "Ikke sendt ny TamrikPOS.ini fil " + ident(u) + ": ingen endringer",
             "Ikke sendt ny TamrikPOS.ini fil " + ident(t) + ": ingen endringer",
             "Starter oppdatering av endringer til kasser"}));

    // A change on one till: that till alone is sent, on top of what it was sent.
    table.moveTo(rowOf(u, *table.findByRecId(table.rowsOfTill({u.kuId, u.kassenummer}).front()))->RecId);
    table.edit();
    table.setNyVerdi(QString("43"));
    table.post();
    host.log.clear();
    workflows->update(false);
    EXPECT_EQ(host.log.first(),
              "Oppdatering av endringer til kasser fullført: 1 sendt, 1 uendret, 0 ikke sendt, 0 feilet.");
    EXPECT_TRUE(host.log.contains("Sendt ny TamrikPOS.ini fil " + ident(u)));
    // t still holds 42 from the first send and u now holds 43; the lines end in "\r\n".
    EXPECT_TRUE(leftFile(t).contains("=42\r\n"));
    EXPECT_TRUE(leftFile(u).contains("=43\r\n"));
}

TEST_F(WorkflowsTest, ATillFromWhichNothingWasReadGetsNoCopiedRowAndNoFile) {
    const auto& ordinary = tillOf(tools::TillCase::Ordinary);
    const auto& nothing = tillOf(tools::TillCase::NoPublishedFile);
    const auto& status1 = tillOf(tools::TillCase::PublishedStatus1);
    chooser.answer = std::vector{kasseItemOf(ordinary), kasseItemOf(nothing), kasseItemOf(status1)};
    workflows->fetch();
    const QByteArray status1Before = leftFile(status1);

    // "Kopier eller legg til verdi til alle" and "Ny verdi" to all tills.
    EditingCommands commands(wb);
    wb.memInnstilling().first();
    commands.copyValueToAll();
    // The scripted prompt answers the new-value dialog without a window.
    ScriptedNewValuePrompt prompt(newValueAnswer("Ny", "Innstilling", "1", true));
    commands.newValue(prompt);
    for (const auto* t : {&nothing, &status1})
        EXPECT_TRUE(wb.memInnstilling().rowsOfTill({t->kuId, t->kassenummer}).empty())
            << t->kassenummer.toStdString();

    host.log.clear();
    workflows->update(false);
    EXPECT_EQ(
        host.log,
        QStringList(
            {"Oppdatering av endringer til kasser fullført: 1 sendt, 0 uendret, 2 ikke sendt, 0 feilet.",
             "Ikke sendt ny TamrikPOS.ini fil " + ident(status1) +
                 ": ingen innstillinger ble lest fra kassen",
             "Ikke sendt ny TamrikPOS.ini fil " + ident(nothing) +
                 ": ingen innstillinger ble lest fra kassen",
             "Sendt ny TamrikPOS.ini fil " + ident(ordinary),
             "Starter oppdatering av endringer til kasser"}));
    // The till with no published file is left nothing, and the status-1 till's file is left as it
    // was.
    EXPECT_TRUE(leftFile(nothing).isEmpty());
    EXPECT_EQ(leftFile(status1), status1Before);
}

// A till that failed at fetch time is skipped with a reason and does not stop the update, unlike a
// till that fails during the update.
TEST_F(WorkflowsTest, ATillUnreachableAtFetchTimeIsSkippedWithoutStoppingTheOthers) {
    const auto& missing = tillOf(tools::TillCase::MissingDatabase);
    const auto& ordinary = tillOf(tools::TillCase::Ordinary);
    chooser.answer = std::vector{kasseItemOf(missing), kasseItemOf(ordinary)};
    workflows->fetch();
    host.log.clear();

    EXPECT_NO_THROW(rewriteAll());
    EXPECT_EQ(
        host.log,
        QStringList(
            {"Oppdatering av endringer til kasser fullført: 1 sendt, 0 uendret, 1 ikke sendt, 0 feilet.",
             "Sendt ny TamrikPOS.ini fil " + ident(ordinary),
             "Ikke sendt ny TamrikPOS.ini fil " + ident(missing) + ": innstillingene kunne ikke hentes",
             "Starter oppdatering av endringer til kasser"}));
}

TEST_F(WorkflowsTest, TheAutofilterChoosesWholeTillsAndNeverSendsAPartialFile) {
    const auto& first = tillOf(tools::TillCase::Ordinary, 0);
    const auto& second = tillOf(tools::TillCase::Ordinary, 1);
    chooser.answer = std::vector{kasseItemOf(first), kasseItemOf(second)};
    workflows->fetch();
    const QByteArray secondBefore = leftFile(second);
    grid.active = true;

    // A filter on one section shows every till only in part: nobody is sent.
    grid.admits = [](const SettingsRow& r) { return r.Seksjon == "Printer"; };
    host.log.clear();
    prompts.answers = {true, true};
    rewriteAll();
    EXPECT_EQ(prompts.questions.last(),
              "Autofilter er aktivt. Bare kasser der filteret viser alle linjene får ny ini fil: 0 kasser "
              "får ny fil, "
              "2 kasser hoppes over. Vil du likevel fortsette?");
    // Enter on the autofilter question means No.
    EXPECT_EQ(prompts.defaults.back(), Prompts::Default::No) << "Enter must not send";
    // value(1) is the second till's skip line, the newest line under the summary.
    EXPECT_EQ(host.log.value(1), "Ikke sendt ny TamrikPOS.ini fil " + ident(second) +
                                     ": autofilteret viser bare en del av kassens linjer");
    // No local copy: only the history of what was fetched.
    EXPECT_TRUE(QDir(appFolder + "IniFiles").entryList({"*.ini"}, QDir::Files).isEmpty());

    // A filter on the till shows one till whole and the other not at all.
    grid.admits = [&](const SettingsRow& r) { return r.Ik_Ku_Id == first.kuId; };
    host.log.clear();
    prompts.answers = {true, true};
    rewriteAll();
    EXPECT_TRUE(prompts.questions.last().contains("1 kasser får ny fil, 1 kasser hoppes over"));
    EXPECT_EQ(
        host.log,
        QStringList(
            {"Oppdatering av endringer til kasser fullført: 1 sendt, 0 uendret, 1 ikke sendt, 0 feilet.",
             "Ikke sendt ny TamrikPOS.ini fil " + ident(second) +
                 ": autofilteret viser ingen av kassens linjer",
             "Sendt ny TamrikPOS.ini fil " + ident(first), "Starter oppdatering av endringer til kasser"}));
    // The skipped till's left file is untouched.
    EXPECT_EQ(leftFile(second), secondBefore);
}

// The review's plan names exactly the tills the update then sends: failed
// and empty fetches, and tills the grid's filter shows only in part or not
// at all, are planned as skipped.
TEST_F(WorkflowsTest, TheReviewPlansExactlyTheTillsTheUpdateSends) {
    const auto& whole = tillOf(tools::TillCase::Ordinary, 0);
    const auto& partly = tillOf(tools::TillCase::Ordinary, 1);
    const auto& empty = tillOf(tools::TillCase::NoPublishedFile);
    const auto& missing = tillOf(tools::TillCase::MissingDatabase);
    chooser.answer =
        std::vector{kasseItemOf(whole), kasseItemOf(partly), kasseItemOf(empty), kasseItemOf(missing)};
    workflows->fetch();
    grid.active = true;
    // Every row of the first till is shown, but only the Printer rows of the others, so only the
    // first till is shown whole.
    grid.admits = [&](const SettingsRow& r) { return r.Ik_Ku_Id == whole.kuId || r.Seksjon == "Printer"; };
    // A change on every till that has settings: only the grid's filter and the fetch decide.
    SettingsTable& table = wb.memInnstilling();
    // The break keeps the edit to the first row of each till.
    for (const auto* t : {&whole, &partly})
        for (int recId : table.rowsOfTill({t->kuId, t->kassenummer})) {
            table.moveTo(recId);
            table.edit();
            table.setNyVerdi(QString("endret"));
            table.post();
            break;
        }

    QStringList planned;
    // Plans at a fixed time with the configured code page and collects the tills planned for a new
    // file, named the way the log names them.
    planUpdate(wb, grid, QDateTime(QDate(2024, 3, 5), QTime(14, 7)), config.codePage,
               [&planned](const TillPlan& plan) {
                   if (plan.outcome == TillPlan::Outcome::NewFile)
                       planned << "avd. " + plan.department + " kasse " + plan.till;
               });
    host.log.clear();
    prompts.answers = {true, true};
    workflows->update(false);
    QStringList sent;
    // Each "Sendt" line is cut to the till name after the prefix, so it can be compared with the
    // plan.
    for (const QString& line : host.log)
        if (line.startsWith("Sendt ny TamrikPOS.ini fil "))
            sent << line.mid(QStringLiteral("Sendt ny TamrikPOS.ini fil ").size());
    EXPECT_EQ(planned, QStringList{ident(whole)});
    EXPECT_EQ(sent, planned);
}

namespace {

// One fetch, a few edits and one update on a fleet of its own, all recorded.
struct FleetOutcome {
    // One line per row, with RecId, till key, type, section, name and GammelVerdi joined by "|".
    QStringList table;      // every row in table order
    QStringList fetchLog;   // oldest first
    QStringList updateLog;  // oldest first
    QStringList progress;
    // File name to contents for every file under IniFiles.
    QMap<QString, QByteArray> localCopies;
    QMap<QString, QByteArray> leftFiles;  // by till, what the tool left in BinaryObject
};

// Works like the fixture's leftFile, but takes the fleet so it can be used outside the fixture.
QByteArray leftFileOf(const tools::Fleet& fleet, const tools::FleetTill& t) {
    sql::Connection c(tillDatabase(fleet, t));
    c.open();
    sql::Query q(c,
                 "SELECT BO_OBJECT FROM BinaryObject WHERE BO_DIRECTION = 0 AND BO_TYPE = 'TAMRIKPOS.INI'");
    q.open();
    return q.isEmpty() ? QByteArray() : q.bytes("BO_OBJECT");
}

// Builds a forty-till fleet and its own workbench with the given number of parallel workers,
// fetches, edits, updates, and returns everything the test compares. Everything is local, so two
// calls cannot see each other's state.
FleetOutcome runOnFreshFleet(int parallel) {
    QTemporaryDir dir;
    const tools::Fleet fleet = tools::buildDemoFleet(dir.path(), {.tills = 40});
    const QString appFolder = dir.path() + "/";
    Configuration config = Configuration::load(appFolder + "TamrikPosManager.ini");
    config.parallel = parallel;
    sql::Connection central(config.centralConnectionSettings(appFolder));
    central.open();
    TillCatalogue catalogue(central);
    SettingsWorkbench wb;
    ScriptedTillChooser chooser;
    ScriptedPrompts prompts;
    prompts.unscripted = true;
    RecordingHost host;
    FilteredGrid grid(wb.memInnstilling());
    const TestClock clock;
    TillWorkflows workflows({wb, catalogue, config, chooser, grid, prompts, host, appFolder, clock});

    std::vector<TKasseItem> items;
    for (const auto& t : fleet.tills)
        if (t.tillCase != tools::TillCase::Inactive) items.push_back(kasseItemOf(t));
    chooser.answer = items;

    // The first till is busy for a while, so the tills after it come in first.
    auto held = std::make_unique<tools::HeldTill>(fleet.tillFile(fleet.tills.front()));
    int idles = 0;
    host.onIdle = [&] {
        if (++idles == 15) held.reset();
    };
    workflows.fetch();
    // Released again in case the fetch ended before fifteen idle calls.
    held.reset();

    FleetOutcome run;
    // A failure's reason names the fleet's own folder, which differs between runs.
    run.fetchLog = oldestFirst(host.log).replaceInStrings(fleet.folder, QStringLiteral("<fleet>"));
    SettingsTable& table = wb.memInnstilling();
    // Edits one row in 37, starting at 0, with a value naming i, so both runs edit the same rows
    // the same way.
    for (int i = 0; i < table.count(); i += 37) {
        table.moveTo(i);
        table.edit();
        table.setNyVerdi(QString("ny %1").arg(i));
        table.post();
    }
    for (int i = 0; i < table.count(); ++i) {
        const SettingsRow& r = table.rowAt(i);
        run.table << QStringList{QString::number(r.RecId),
                                 QString::number(r.Ik_Ku_Id),
                                 r.Ik_Avdelingsnummer(),
                                 r.Ik_Kassenummer(),
                                 r.Type(),
                                 r.Seksjon,
                                 r.Navn,
                                 r.GammelVerdi}
                         .join('|');
    }

    host.log.clear();
    workflows.update(false);
    run.updateLog = oldestFirst(host.log);
    run.progress = host.progress;

    // Collects every local copy by file name for comparison between the runs.
    QDirIterator copies(appFolder + "IniFiles", QDir::Files);
    while (copies.hasNext()) {
        QFile f(copies.next());
        f.open(QIODevice::ReadOnly);
        run.localCopies.insert(copies.fileName(), f.readAll());
    }
    // The MissingDatabase till has no database to open, so it is left out.
    for (const auto& t : fleet.tills)
        if (t.tillCase != tools::TillCase::MissingDatabase)
            run.leftFiles.insert(t.avdelingsnummer + "/" + t.kassenummer, leftFileOf(fleet, t));
    return run;
}

}  // namespace

TEST(ParallelWorkflowsTest, OneTillAtATimeAndSixteenAtOnceLeaveTheSameTableLogAndFiles) {
    const FleetOutcome one = runOnFreshFleet(1);
    const FleetOutcome sixteen = runOnFreshFleet(16);

    // More than 100 rows, so the comparisons cover a fleet of real size.
    ASSERT_GT(one.table.size(), 100);
    EXPECT_EQ(one.table, sixteen.table);
    EXPECT_EQ(one.fetchLog, sixteen.fetchLog);
    EXPECT_EQ(one.updateLog, sixteen.updateLog);
    // Makes sure the run includes a failing till, so the failure's place in the log is compared
    // too.
    EXPECT_TRUE(one.fetchLog.join('\n').contains("!! Klarte ikke")) << "the fleet has a till that fails";
    ASSERT_GT(one.localCopies.size(), 5);
    EXPECT_TRUE(one.localCopies == sixteen.localCopies);
    EXPECT_TRUE(one.leftFiles == sixteen.leftFiles);
    // host.progress spans both runs; its first entry is the fetch's start over the 39 chosen
    // tills.
    EXPECT_EQ(sixteen.progress.first(), "0 av 39 kasser, 0 feil");
    // The update counts only the tills that get a file: those with an edit.
    const QRegularExpression allOfThem("^(\\d+) av \\1 kasser, 0 feil$");
    EXPECT_TRUE(allOfThem.match(sixteen.progress.last()).hasMatch()) << sixteen.progress.last().toStdString();
    // The update's total is the number of tills that got a file, which equals the number of local
    // copies.
    EXPECT_EQ(sixteen.progress.last(), QString("%1 av %1 kasser, 0 feil").arg(one.localCopies.size()));
}

TEST_F(WorkflowsTest, AFailureDuringAParallelUpdateStartsNoFurtherTillAndTheLogNamesWhoWasLeft) {
    QTemporaryDir bigDir;
    const tools::Fleet big = tools::buildDemoFleet(bigDir.path(), {.tills = 40});
    const QString bigFolder = bigDir.path() + "/";
    Configuration bigConfig = Configuration::load(bigFolder + "TamrikPosManager.ini");
    // Three workers, so up to three tills can be running when the failure becomes known.
    bigConfig.parallel = 3;
    sql::Connection bigCentral(bigConfig.centralConnectionSettings(bigFolder));
    bigCentral.open();
    TillCatalogue bigCatalogue(bigCentral);
    TillWorkflows parallel({wb, bigCatalogue, bigConfig, chooser, grid, prompts, host, bigFolder});

    std::vector<const tools::FleetTill*> chosen;
    for (const auto& t : big.tills)
        if (t.tillCase == tools::TillCase::Ordinary) chosen.push_back(&t);
    std::vector<TKasseItem> items;
    for (const auto* t : chosen) items.push_back(kasseItemOf(*t));
    chooser.answer = items;
    parallel.fetch();
    ASSERT_EQ(wb.memKasse().count(), int(chosen.size()));

    // The seventh ordinary till is made unreachable after the fetch, so the update fails there.
    const int failingAt = 6;
    const tools::FleetTill& failing = *chosen[failingAt];
    ASSERT_TRUE(QFile::rename(big.tillFile(failing), big.tillFile(failing) + ".away"));
    host.log.clear();

    EXPECT_THROW(parallel.update(false, TillWorkflows::Wave{.only = std::nullopt,
                                                            .ask = true,
                                                            .unchanged = UnchangedTills::Send,
                                                            .followedBy = {}}),
                 Error);
    const QStringList log = oldestFirst(host.log);
    const QString joined = log.join('\n');
    EXPECT_TRUE(joined.contains("!! Oppdateringen stoppet ved " + ident(failing) + ": "))
        << joined.toStdString();
    // After the failure the till list stands on the till that failed.
    EXPECT_EQ(wb.memKasse().current().Ik_Kassenummer, failing.kassenummer)
        << "the list stands on the failed till";

    // Every till was either sent its file (with its local copy) or is named
    // as left without one; none after the failure started once the failure
    // was known, beyond those already running.
    int sentAfterFailure = 0, leftAfterFailure = 0;
    // Each till is either sent or named as left, never both; all before the failing one are sent
    // and the failing one is left.
    for (int i = 0; i < int(chosen.size()); ++i) {
        const tools::FleetTill& t = *chosen[size_t(i)];
        const bool sent = log.contains("Sendt ny TamrikPOS.ini fil " + ident(t));
        const bool left =
            log.contains("Ikke sendt ny TamrikPOS.ini fil " + ident(t) + ": oppdateringen stoppet");
        EXPECT_NE(sent, left) << ident(t).toStdString();
        if (i < failingAt) {
            EXPECT_TRUE(sent) << ident(t).toStdString();
        }
        if (i == failingAt) {
            EXPECT_TRUE(left);
        }
        if (i > failingAt) (sent ? sentAfterFailure : leftAfterFailure)++;
        // A sent till has both its copy and its left file, identical byte for byte; a till not
        // sent has neither.
        if (t.tillCase == tools::TillCase::Ordinary && &t != &failing) {
            QFile copy(bigFolder + "IniFiles/TamrikPOS_" + t.avdelingsnummer + "_" + t.kassenummer + ".ini");
            EXPECT_EQ(copy.exists(), sent);
            EXPECT_EQ(leftFileOf(big, t).isEmpty(), !sent) << "written once and whole, or not at all";
            if (sent && copy.open(QIODevice::ReadOnly)) {
                EXPECT_TRUE(copy.readAll() == leftFileOf(big, t));
            }
        }
    }
    // After the failure, at most the tills already running could still finish, so fewer than the
    // number of workers.
    EXPECT_LT(sentAfterFailure, bigConfig.parallel);
    EXPECT_GT(leftAfterFailure, 0);
    // Moves the file back so the temporary fleet ends as it was built.
    ASSERT_TRUE(QFile::rename(big.tillFile(failing) + ".away", big.tillFile(failing)));
}

TEST_F(WorkflowsTest, ACancelStartsNoFurtherTillAndTheTillsNotReachedAreNeverSentAFile) {
    // Two workers, so the two held tills at positions 3 and 4 can occupy both.
    config.parallel = 2;
    const std::vector<const tools::FleetTill*> chosen = tillsWithAFile();
    std::vector<TKasseItem> items;
    for (const tools::FleetTill* t : chosen) items.push_back(kasseItemOf(*t));
    ASSERT_GE(items.size(), 7u);
    chooser.answer = items;

    // Both workers wait on a busy till while the first three come in; then
    // "Avbryt", and the busy tills are let go.
    auto holdTwo = [&](int from) {
        std::vector<std::unique_ptr<tools::HeldTill>> held;
        for (int i = from; i < from + 2; ++i)
            held.push_back(std::make_unique<tools::HeldTill>(fleet.tillFile(*chosen[size_t(i)])));
        return held;
    };
    // Holds chosen[3] and chosen[4] busy while tills 0 to 2 come in.
    auto held = holdTwo(3);
    // Cancels once three tills have been fetched.
    host.cancelWhen = [&] { return host.log.filter("Hentet TamrikPOS.ini fra ").size() >= 3; };
    // After the cancel the held tills are let go, so any worker waiting on them can finish.
    host.onIdle = [&] {
        if (host.cancelRequested()) held.clear();
    };
    workflows->fetch();
    // A busy till no worker had taken up is still held here.
    held.clear();

    // The tills reached are the first ones: the three in, and the busy ones
    // a worker had taken up before the cancel (none on a loaded machine).
    const int total = int(chosen.size());
    // The count of fetched tills: the three that came in, plus any held till a worker had already
    // taken up.
    const int reachedCount = int(host.log.filter("Hentet TamrikPOS.ini fra ").size());
    EXPECT_GE(reachedCount, 3) << host.log.join("\n").toStdString() << "\n"
                               << host.progress.join(" / ").toStdString();
    // Five at most: the three plus the two held tills.
    EXPECT_LE(reachedCount, 5);
    // The last line names how many tills were not fetched, and no "Fullført" line appears.
    EXPECT_EQ(host.log.first(),
              QString("Henting av TamrikPOS.ini fra kasser avbrutt; %1 kasser ble ikke hentet.")
                  .arg(total - reachedCount));
    EXPECT_FALSE(host.log.join('\n').contains("Fullført"));
    // The progress display is ended exactly once, even on a cancel.
    EXPECT_EQ(host.progressEnded, 1);
    EXPECT_EQ(host.runs.last(), "fetch finished");
    // The tills reached are exactly the first reachedCount in list order, and every other till
    // counts as a failed fetch.
    for (int i = 0; i < total; ++i) {
        const bool reached = i < reachedCount;
        EXPECT_EQ(host.log.contains("Hentet TamrikPOS.ini fra " + ident(*chosen[size_t(i)])), reached) << i;
        TillRow row;
        row.Ik_Ku_Id = chosen[size_t(i)]->kuId;
        row.Ik_Kassenummer = chosen[size_t(i)]->kassenummer;
        EXPECT_EQ(wb.fetchFailed(row), !reached) << "a till not reached counts as not fetched";
    }

    // The update sends only the tills fetched, never connecting to the rest.
    host.cancelWhen = {};
    host.log.clear();
    // With the cancel cleared, the update sends only the tills that were fetched; the rest get the
    // "kunne ikke hentes" reason and nothing is left in their databases.
    rewriteAll();
    for (int i = 0; i < total; ++i) {
        const bool reached = i < reachedCount;
        EXPECT_EQ(host.log.contains("Sendt ny TamrikPOS.ini fil " + ident(*chosen[size_t(i)])), reached) << i;
        EXPECT_EQ(host.log.contains("Ikke sendt ny TamrikPOS.ini fil " + ident(*chosen[size_t(i)]) +
                                    ": innstillingene kunne ikke hentes"),
                  !reached)
            << i;
        EXPECT_EQ(leftFile(*chosen[size_t(i)]).isEmpty(), !reached) << i;
    }
}

// The table takes the tills in till-list order, but the progress counts them
// as they come in: a busy first till does not hold it at "0 av".
TEST_F(WorkflowsTest, TheProgressCountsTheTillsThatCameInBehindABusyOne) {
    // Three workers, so tills after the busy first one can come in while it is held.
    config.parallel = 3;
    const std::vector<const tools::FleetTill*> chosen = tillsWithAFile();
    std::vector<TKasseItem> items;
    for (const tools::FleetTill* t : chosen) items.push_back(kasseItemOf(*t));
    ASSERT_GE(items.size(), 4u);
    chooser.answer = items;

    // The first till is held busy until the progress shows at least two other tills in.
    auto busy = std::make_unique<tools::HeldTill>(fleet.tillFile(*chosen[0]));
    QString progressWhileBusy;
    host.onIdle = [&] {
        // Let go of the busy till once the progress shows two others in;
        // if it never does, the busy till fails at its time-out.
        if (!busy || host.progress.isEmpty() || host.progress.last().startsWith("0 av") ||
            host.progress.last().startsWith("1 av"))
            return;
        // Records the progress seen while the first till was still busy; if the progress never
        // passes "1 av" the hold is never released here.
        progressWhileBusy = host.progress.last();
        busy.reset();
    };
    workflows->fetch();

    // The progress moved on while the first till was busy, and the first till was still fetched
    // once released.
    EXPECT_FALSE(progressWhileBusy.isEmpty()) << host.progress.join(" / ").toStdString();
    EXPECT_TRUE(host.log.contains("Hentet TamrikPOS.ini fra " + ident(*chosen[0])))
        << host.log.join("\n").toStdString();
    // In the end every chosen till is counted, with no failures.
    EXPECT_EQ(host.progress.last(), QString("%1 av %1 kasser, 0 feil").arg(items.size()));
}

TEST_F(WorkflowsTest, ACancelledUpdateFinishesTheTillsBeingWrittenAndNamesTheRest) {
    // Two workers, and the tills at positions 2 and 3 are held while the first two are sent.
    config.parallel = 2;
    const std::vector<const tools::FleetTill*> chosen = tillsWithAFile();
    std::vector<TKasseItem> items;
    for (const tools::FleetTill* t : chosen) items.push_back(kasseItemOf(*t));
    chooser.answer = items;
    workflows->fetch();
    host.log.clear();
    host.progress.clear();

    std::vector<std::unique_ptr<tools::HeldTill>> held;
    for (int i : {2, 3})
        held.push_back(std::make_unique<tools::HeldTill>(fleet.tillFile(*chosen[size_t(i)])));
    // Cancels once two tills have been sent.
    host.cancelWhen = [&] { return host.log.filter("Sendt ny TamrikPOS.ini fil ").size() >= 2; };
    // After the cancel the held tills are let go, so tills being written finish rather than fail.
    host.onIdle = [&] {
        if (host.cancelRequested()) held.clear();
    };
    EXPECT_NO_THROW(rewriteAll());
    held.clear();

    // Written: the two in before the cancel and the two busy ones running
    // then (fewer if a worker had not taken them up yet); the rest named.
    const int total = int(chosen.size());
    // Two to four tills written: the two sent before the cancel and any held tills a worker was
    // already writing.
    const int writtenCount = int(host.log.filter("Sendt ny TamrikPOS.ini fil ").size());
    EXPECT_GE(writtenCount, 2);
    EXPECT_LE(writtenCount, 4);
    // The tills written are exactly the first writtenCount in list order; every other till is
    // named as stopped and has nothing left in its database.
    for (int i = 0; i < total; ++i) {
        const bool written = i < writtenCount;
        EXPECT_EQ(host.log.contains("Sendt ny TamrikPOS.ini fil " + ident(*chosen[size_t(i)])), written) << i;
        EXPECT_EQ(host.log.contains("Ikke sendt ny TamrikPOS.ini fil " + ident(*chosen[size_t(i)]) +
                                    ": oppdateringen stoppet"),
                  !written)
            << i;
        EXPECT_EQ(leftFile(*chosen[size_t(i)]).isEmpty(), !written) << i;
    }
    // A cancel ends the update without throwing; the last line names how many tills got no file.
    EXPECT_EQ(
        host.log.first(),
        QString("Oppdatering av endringer til kasser avbrutt; %1 kasser fikk ikke ny TamrikPOS.ini fil.")
            .arg(total - writtenCount));
    EXPECT_EQ(host.runs.last(), "update finished");
    EXPECT_EQ(host.status, "");
}
