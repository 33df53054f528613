#include "workbench/TillWorkflows.h"

#include "data/Configuration.h"
#include "data/sql/Connection.h"
#include "data/sql/Query.h"
#include "fleet/DemoFleet.h"
#include "fleet/TillSimulator.h"
#include "support/Error.h"
#include "testsupport/FleetFixtures.h"
#include "testsupport/ScriptedNewValuePrompt.h"
#include "workbench/EditingCommands.h"
#include "workbench/TableOrder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tamrik;
using namespace tamrik::testing;

namespace {

class ScriptedPrompts : public Prompts {
public:
    bool askYesNo(const QString& text, Tone, Default byDefault) override {
        questions << text;
        defaults.push_back(byDefault);
        return answers.isEmpty() ? true : answers.takeFirst();
    }
    void showError(const QString& text) override { errors << text; }
    void showMessage(const QString& text) override { errors << text; }
    QStringList questions, errors;
    QList<bool> answers;
    std::vector<Default> defaults;
};

class RecordingHost : public WorkflowHost {
public:
    void AddToLog(const QString& text, bool isError) override { log.prepend((isError ? "!! " : "") + text); }
    void ShowStatus(const QString& text) override { status = text; }
    void setInputEnabled(bool enabled) override { inputEnabled = enabled; }
    void setCommandsBlocked(bool blocked) override { commandsBlocked = blocked; }
    void enableUpdate() override { updateEnabled = true; }
    void focusFirstRow() override { ++focusedFirst; }
    bool immediateEffect() const override { return immediate; }
    bool gridFilterActive() const override { return filterActive; }
    void uncheckChangedLinesView() override { ++unchecked; }

    QStringList log;  // newest first, as the window shows it
    QString status = "x";
    bool inputEnabled = true, commandsBlocked = false, updateEnabled = false;
    bool immediate = false, filterActive = false;
    int focusedFirst = 0, unchecked = 0;
};

// The grid's order, with a column filter the test sets.
class FilteredGrid : public TableOrder {
public:
    using TableOrder::TableOrder;
    std::vector<int> displayOrder() const override {
        std::vector<int> ids = TableOrder::displayOrder();
        if (admits) std::erase_if(ids, [this](int id) { return !admits(*table().findByRecId(id)); });
        return ids;
    }
    bool columnFilterAdmits(const SettingsRow& row) const override { return !admits || admits(row); }
    std::function<bool(const SettingsRow&)> admits;
};

class WorkflowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        fleet = tools::buildDemoFleet(dir.path(), {.tills = 12});
        appFolder = dir.path() + "/";
        config = Configuration::load(appFolder + "TamrikPosManager.ini");
        central.setSettings(config.centralConnectionSettings(appFolder));
        central.open();
        link = std::make_unique<TillLink>(config, appFolder, [this](const QString& s) { host.ShowStatus(s); });
        workflows = std::make_unique<TillWorkflows>(TillWorkflows::Parts{
            wb, catalogue, *link, chooser, grid, prompts, host, appFolder, config.codePage,
            [] { return QDateTime(QDate(2024, 3, 5), QTime(14, 7)); }});
    }

    const tools::FleetTill& tillOf(tools::TillCase c, int nth = 0) const { return fleetTill(fleet, c, nth); }

    QString ident(const tools::FleetTill& t) const { return "avd. " + t.avdelingsnummer + " kasse " + t.kassenummer; }

    // The file the tool left for the till (direction 0), as stored.
    QByteArray leftFile(const tools::FleetTill& t) const {
        sql::Connection c(tillDatabase(fleet, t));
        c.open();
        sql::Query q(c, "SELECT BO_OBJECT FROM BinaryObject WHERE BO_DIRECTION = 0 AND BO_TYPE = 'TAMRIKPOS.INI'");
        q.open();
        return q.isEmpty() ? QByteArray() : q.bytes("BO_OBJECT");
    }

    // Every setting as "Seksjon/Navn=GammelVerdi", in table order.
    QStringList settings() const {
        QStringList out;
        const SettingsTable& t = wb.memInnstilling();
        for (int i = 0; i < t.count(); ++i)
            out << t.rowAt(i).Seksjon + "/" + t.rowAt(i).Navn + "=" + t.rowAt(i).GammelVerdi;
        out.sort();
        return out;
    }

    QTemporaryDir dir;
    tools::Fleet fleet;
    QString appFolder;
    Configuration config;
    sql::Connection central;
    TillCatalogue catalogue{central};
    SettingsWorkbench wb;
    ScriptedTillChooser chooser;
    ScriptedPrompts prompts;
    RecordingHost host;
    FilteredGrid grid{wb.memInnstilling()};
    std::unique_ptr<TillLink> link;
    std::unique_ptr<TillWorkflows> workflows;
};

}  // namespace

TEST_F(WorkflowsTest, FetchLogsEveryTillAndGoesOnAfterAFailure) {
    const auto& first = tillOf(tools::TillCase::Ordinary, 0);
    const auto& missing = tillOf(tools::TillCase::MissingDatabase);
    const auto& third = tillOf(tools::TillCase::Ordinary, 1);
    chooser.answer = std::vector{kasseItemOf(first), kasseItemOf(missing), kasseItemOf(third)};

    workflows->actiHentInnstillingerExecute();

    EXPECT_EQ(host.log, QStringList({"Fullført henting av TamrikPOS.ini fra kasser.", "Hentet TamrikPOS.ini fra " + ident(third),
                                     "!! Klarte ikke å hente TamrikPOS.ini innstillinger fra " + ident(missing),
                                     "Hentet TamrikPOS.ini fra " + ident(first),
                                     "Starter henting av TamrikPOS.ini fra kasser."}));
    EXPECT_GT(wb.memInnstilling().count(), 0);
    EXPECT_FALSE(wb.IsDirty());
    EXPECT_TRUE(host.inputEnabled);
    EXPECT_TRUE(host.updateEnabled);
    EXPECT_EQ(host.status, "");
    EXPECT_EQ(host.focusedFirst, 1);
}

TEST_F(WorkflowsTest, CancelledSelectionKeepsEverythingButClearsTheFlag) {
    chooser.answer = std::vector{kasseItemOf(tillOf(tools::TillCase::Ordinary))};
    workflows->actiHentInnstillingerExecute();
    const int rows = wb.memInnstilling().count();
    wb.memInnstilling().first();
    wb.memInnstilling().edit();
    wb.memInnstilling().setNyVerdi(QString("x"));
    wb.memInnstilling().post();
    ASSERT_TRUE(wb.IsDirty());
    host.log.clear();

    chooser.answer.reset();
    workflows->actiHentInnstillingerExecute();
    EXPECT_EQ(host.log, QStringList({"Starter henting av TamrikPOS.ini fra kasser."}));
    EXPECT_EQ(wb.memInnstilling().count(), rows);
    EXPECT_EQ(wb.memKasse().count(), 1);
    EXPECT_FALSE(wb.IsDirty());
    EXPECT_TRUE(host.inputEnabled);

    chooser.answer = std::vector<TKasseItem>{};
    EXPECT_THROW(workflows->actiHentInnstillingerExecute(), Error) << "no till chosen";
    EXPECT_EQ(wb.memInnstilling().count(), rows);
    EXPECT_TRUE(host.inputEnabled);
}

TEST_F(WorkflowsTest, UpdateSendsTheChangeAndASecondFetchShowsIt) {
    const auto& t = tillOf(tools::TillCase::Ordinary);
    chooser.answer = std::vector{kasseItemOf(t), kasseItemOf(tillOf(tools::TillCase::NoPublishedFile))};
    workflows->actiHentInnstillingerExecute();
    SettingsTable& table = wb.memInnstilling();
    table.first();
    const QString seksjon = table.current().Seksjon, navn = table.current().Navn;
    table.edit();
    table.setNyVerdi(QString("Ny verdi æøå"));
    table.post();
    host.log.clear();

    workflows->actiOppdaterEndringerExecute();
    EXPECT_EQ(prompts.questions, QStringList({"Vil du oppdatere TamrikPOS.ini filen på kassene?"}));
    const auto& empty = tillOf(tools::TillCase::NoPublishedFile);
    EXPECT_EQ(host.log, QStringList({"Ikke sendt ny TamrikPOS.ini fil " + ident(empty) +
                                         ": ingen innstillinger ble lest fra kassen",
                                     "Sendt ny TamrikPOS.ini fil " + ident(t),
                                     "Starter oppdatering av endringer til kasser"}));
    EXPECT_FALSE(host.commandsBlocked);
    EXPECT_EQ(host.unchecked, 1);
    EXPECT_TRUE(QFile::exists(appFolder + "IniFiles/TamrikPOS_" + t.avdelingsnummer + "_" + t.kassenummer + ".ini"));

    // The till takes the file up; the next fetch shows the new value as current.
    tools::takeUpFleet(fleet.folder);
    chooser.answer = std::vector{kasseItemOf(t)};
    workflows->actiHentInnstillingerExecute();
    const int found = table.findKey(t.kuId, t.kassenummer, typeTamrikPosIni(), seksjon, navn);
    ASSERT_NE(found, 0);
    EXPECT_EQ(table.findByRecId(found)->GammelVerdi, "Ny verdi æøå");
}

TEST_F(WorkflowsTest, ARefusedQuestionChangesNothing) {
    chooser.answer = std::vector{kasseItemOf(tillOf(tools::TillCase::Ordinary))};
    workflows->actiHentInnstillingerExecute();
    host.log.clear();
    host.immediate = true;
    host.filterActive = true;
    for (int refusedAt = 0; refusedAt < 3; ++refusedAt) {
        prompts.questions.clear();
        prompts.answers = {true, true, true};
        prompts.answers[refusedAt] = false;
        workflows->actiOppdaterEndringerExecute();
        EXPECT_EQ(prompts.questions.size(), refusedAt + 1);
        EXPECT_TRUE(host.log.isEmpty());
        EXPECT_EQ(host.unchecked, 0);
    }
}

TEST_F(WorkflowsTest, ATillWhoseFetchFailedIsNeverSentAFile) {
    const auto& t = tillOf(tools::TillCase::Ordinary);
    const QString file = fleet.tillFile(t);
    ASSERT_TRUE(QFile::rename(file, file + ".away"));
    chooser.answer = std::vector{kasseItemOf(t)};
    workflows->actiHentInnstillingerExecute();
    ASSERT_TRUE(QFile::rename(file + ".away", file));
    host.log.clear();

    workflows->actiOppdaterEndringerExecute();
    EXPECT_EQ(host.log.first(), "Ikke sendt ny TamrikPOS.ini fil " + ident(t) + ": innstillingene kunne ikke hentes");
    EXPECT_FALSE(QDir(appFolder + "IniFiles").exists());
}

TEST_F(WorkflowsTest, AnUnreachableTillEndsTheUpdateThere) {
    const auto& ok = tillOf(tools::TillCase::Ordinary);
    const auto& later = tillOf(tools::TillCase::Ordinary, 1);
    chooser.answer = std::vector{kasseItemOf(ok), kasseItemOf(later)};
    workflows->actiHentInnstillingerExecute();
    const QString file = fleet.tillFile(later);
    ASSERT_TRUE(QFile::rename(file, file + ".away"));
    host.log.clear();

    EXPECT_THROW(workflows->actiOppdaterEndringerExecute(), Error);
    // Newest first: the till left without a file, the failure, the till sent.
    ASSERT_EQ(host.log.size(), 4);
    EXPECT_EQ(host.log[0], "Ikke sendt ny TamrikPOS.ini fil " + ident(later) + ": oppdateringen stoppet");
    EXPECT_TRUE(host.log[1].startsWith("!! Oppdateringen stoppet ved " + ident(later) + ": ")) << host.log[1].toStdString();
    EXPECT_EQ(host.log[2], "Sendt ny TamrikPOS.ini fil " + ident(ok));
    EXPECT_FALSE(host.commandsBlocked);
    EXPECT_EQ(host.status, "");
}

TEST_F(WorkflowsTest, AnUpdateWithoutEditsKeepsEverySettingTheReaderSaw) {
    std::vector<TKasseItem> items;
    for (const auto& t : fleet.tills)
        if (t.tillCase == tools::TillCase::Ordinary || t.tillCase == tools::TillCase::Utf8Bom)
            items.push_back(kasseItemOf(t));
    chooser.answer = items;
    workflows->actiHentInnstillingerExecute();
    const QStringList before = settings();
    ASSERT_FALSE(before.isEmpty());

    workflows->actiOppdaterEndringerExecute();
    // The local copy holds the very bytes left in the till database.
    const auto& t = tillOf(tools::TillCase::Utf8Bom);
    QFile copy(appFolder + "IniFiles/TamrikPOS_" + t.avdelingsnummer + "_" + t.kassenummer + ".ini");
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    const QByteArray local = copy.readAll(), left = leftFile(t);
    EXPECT_TRUE(local == left) << local.size() << " vs " << left.size() << ": " << left.left(80).toStdString();

    tools::takeUpFleet(fleet.folder);
    workflows->actiHentInnstillingerExecute();
    const QStringList after = settings();
    QStringList lost, gained;
    for (const QString& x : before)
        if (!after.contains(x)) lost << x;
    for (const QString& x : after)
        if (!before.contains(x)) gained << x;
    EXPECT_TRUE(lost.isEmpty() && gained.isEmpty())
        << "lost: " << lost.join(" | ").toStdString() << "\ngained: " << gained.join(" | ").toStdString();
}

TEST_F(WorkflowsTest, ASecondUpdateSendsTheSameSettingsAgain) {
    const auto& t = tillOf(tools::TillCase::Ordinary);
    chooser.answer = std::vector{kasseItemOf(t)};
    workflows->actiHentInnstillingerExecute();
    wb.memInnstilling().first();
    wb.memInnstilling().edit();
    wb.memInnstilling().setNyVerdi(QString("42"));
    wb.memInnstilling().post();

    workflows->actiOppdaterEndringerExecute();
    const QByteArray first = leftFile(t);
    workflows->actiOppdaterEndringerExecute();
    EXPECT_TRUE(leftFile(t) == first) << "the clock is fixed, so even the header line is the same";
    EXPECT_TRUE(first.contains("=42\r\n")) << first.left(300).toStdString();
}

TEST_F(WorkflowsTest, ATillFromWhichNothingWasReadGetsNoCopiedRowAndNoFile) {
    const auto& ordinary = tillOf(tools::TillCase::Ordinary);
    const auto& nothing = tillOf(tools::TillCase::NoPublishedFile);
    const auto& status1 = tillOf(tools::TillCase::PublishedStatus1);
    chooser.answer = std::vector{kasseItemOf(ordinary), kasseItemOf(nothing), kasseItemOf(status1)};
    workflows->actiHentInnstillingerExecute();
    const QByteArray status1Before = leftFile(status1);

    // "Kopier eller legg til verdi til alle" and "Ny verdi" to all tills.
    EditingCommands commands(wb);
    wb.memInnstilling().first();
    commands.copyValueToAll();
    ScriptedNewValuePrompt prompt(newValueAnswer("Ny", "Innstilling", "1", true));
    commands.newValue(prompt);
    for (const auto* t : {&nothing, &status1})
        EXPECT_TRUE(wb.memInnstilling().rowsOfTill({t->kuId, t->kassenummer}).empty()) << t->kassenummer.toStdString();

    host.log.clear();
    workflows->actiOppdaterEndringerExecute();
    EXPECT_EQ(host.log, QStringList({"Ikke sendt ny TamrikPOS.ini fil " + ident(status1) +
                                         ": ingen innstillinger ble lest fra kassen",
                                     "Ikke sendt ny TamrikPOS.ini fil " + ident(nothing) +
                                         ": ingen innstillinger ble lest fra kassen",
                                     "Sendt ny TamrikPOS.ini fil " + ident(ordinary),
                                     "Starter oppdatering av endringer til kasser"}));
    EXPECT_TRUE(leftFile(nothing).isEmpty());
    EXPECT_EQ(leftFile(status1), status1Before);
}

TEST_F(WorkflowsTest, ATillUnreachableAtFetchTimeIsSkippedWithoutStoppingTheOthers) {
    const auto& missing = tillOf(tools::TillCase::MissingDatabase);
    const auto& ordinary = tillOf(tools::TillCase::Ordinary);
    chooser.answer = std::vector{kasseItemOf(missing), kasseItemOf(ordinary)};
    workflows->actiHentInnstillingerExecute();
    host.log.clear();

    EXPECT_NO_THROW(workflows->actiOppdaterEndringerExecute());
    EXPECT_EQ(host.log, QStringList({"Sendt ny TamrikPOS.ini fil " + ident(ordinary),
                                     "Ikke sendt ny TamrikPOS.ini fil " + ident(missing) +
                                         ": innstillingene kunne ikke hentes",
                                     "Starter oppdatering av endringer til kasser"}));
}

TEST_F(WorkflowsTest, TheAutofilterChoosesWholeTillsAndNeverSendsAPartialFile) {
    const auto& first = tillOf(tools::TillCase::Ordinary, 0);
    const auto& second = tillOf(tools::TillCase::Ordinary, 1);
    chooser.answer = std::vector{kasseItemOf(first), kasseItemOf(second)};
    workflows->actiHentInnstillingerExecute();
    const QByteArray secondBefore = leftFile(second);
    host.filterActive = true;

    // A filter on one section shows every till only in part: nobody is sent.
    grid.admits = [](const SettingsRow& r) { return r.Seksjon == "Printer"; };
    host.log.clear();
    prompts.answers = {true, true};
    workflows->actiOppdaterEndringerExecute();
    EXPECT_EQ(prompts.questions.last(),
              "Autofilter er aktivt. Bare kasser der filteret viser alle linjene får ny ini fil: 0 kasser får ny fil, "
              "2 kasser hoppes over. Vil du likevel fortsette?");
    EXPECT_EQ(prompts.defaults.back(), Prompts::Default::No) << "Enter must not send";
    EXPECT_EQ(host.log.first(), "Ikke sendt ny TamrikPOS.ini fil " + ident(second) +
                                    ": autofilteret viser bare en del av kassens linjer");
    EXPECT_FALSE(QDir(appFolder + "IniFiles").exists());

    // A filter on the till shows one till whole and the other not at all.
    grid.admits = [&](const SettingsRow& r) { return r.Ik_Ku_Id == first.kuId; };
    host.log.clear();
    prompts.answers = {true, true};
    workflows->actiOppdaterEndringerExecute();
    EXPECT_TRUE(prompts.questions.last().contains("1 kasser får ny fil, 1 kasser hoppes over"));
    EXPECT_EQ(host.log, QStringList({"Ikke sendt ny TamrikPOS.ini fil " + ident(second) +
                                         ": autofilteret viser ingen av kassens linjer",
                                     "Sendt ny TamrikPOS.ini fil " + ident(first),
                                     "Starter oppdatering av endringer til kasser"}));
    EXPECT_EQ(leftFile(second), secondBefore);
}
