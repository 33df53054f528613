#include "RunWaits.h"
#include "app/TfrmMain.h"
#include "data/SettingsFileBytes.h"
#include "data/sql/Connection.h"
#include "data/sql/Query.h"
#include "fleet/DemoFleet.h"
#include "testsupport/FleetFixtures.h"
#include "testsupport/ScriptedNewValuePrompt.h"
#include "testsupport/ScriptedPrompts.h"
#include "testsupport/ScriptedWindowSetup.h"
#include "testsupport/TestClock.h"
#include "testsupport/WindowPart.h"
#include "ui/FileCompareTable.h"
#include "ui/SettingsCompareTable.h"
#include "ui/SettingsGrid.h"
#include "ui/SettingsGridModel.h"
#include "ui/SettingsGridView.h"
#include "ui/TillHistoryDialog.h"
#include "ui/UpdateReviewDialog.h"

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace tamrik::testing {
namespace {

class ScriptedFileName : public FileNamePrompt {
public:
    std::optional<QString> answer;
    std::optional<QString> askSaveFileName(const QString&, const QString&) override { return answer; }
};

class UpdateReviewWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        fleet = tools::buildDemoFleet(dir.path(), {.tills = 12});
        TfrmMainSetup s = scriptedWindowSetup(dir.path() + "/", prompts, newValuePrompt);
        s.reviewPlanSlice = planSlice;
        s.tillChooser = &chooser;
        s.exportFilePrompt = &fileName;
        s.clock = &clock;
        window = std::make_unique<TfrmMain>(s);
        ASSERT_TRUE(window->startedUp()) << prompts.messages.join('\n').toStdString();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    const tools::FleetTill& tillOf(tools::TillCase c, int nth = 0) const { return fleetTill(fleet, c, nth); }

    // The file left for the till, as its lines.
    QStringList leftFile(const tools::FleetTill& t) const {
        sql::Connection c(tillDatabase(fleet, t));
        c.open();
        sql::Query q(
            c, "SELECT BO_OBJECT FROM BinaryObject WHERE BO_DIRECTION = 0 AND BO_TYPE = 'TAMRIKPOS.INI'");
        q.open();
        return q.isEmpty() ? QStringList() : SettingsFileBytes::decode(q.bytes("BO_OBJECT"), "windows-1252");
    }

    // Gives the first row of the till a new value, as typing into "Ny verdi" does.
    void changeFirstSettingOf(const tools::FleetTill& t, const QString& value) {
        SettingsTable& table = window->workbench().memInnstilling();
        const std::vector<int> rows = table.rowsOfTill({t.kuId, t.kassenummer});
        ASSERT_FALSE(rows.empty());
        table.moveTo(rows.front());
        table.edit();
        table.setNyVerdi(value);
        table.post();
    }

    // "Forhåndsvis endringer..." clicked: the review once its plan is complete.
    UpdateReviewDialog* openReview() {
        QTest::mouseClick(part<QToolButton>(*window, "btnForhandsvis"), Qt::LeftButton);
        UpdateReviewDialog* review = window->review();
        if (review == nullptr || !QTest::qWaitFor([review] { return review->planComplete(); }, 5000))
            return nullptr;
        return review;
    }

    QStringList column(QTableWidget* table, int c) const {
        QStringList out;
        for (int r = 0; r < table->rowCount(); ++r)
            out << (table->item(r, c) ? table->item(r, c)->text() : QString());
        return out;
    }

    std::chrono::milliseconds planSlice{20};
    QTemporaryDir dir;
    tools::Fleet fleet;
    ScriptedPrompts prompts;
    ScriptedNewValuePrompt newValuePrompt;
    ScriptedTillChooser chooser;
    ScriptedFileName fileName;
    const TestClock clock;
    std::unique_ptr<TfrmMain> window;
};

TEST_F(UpdateReviewWindowTest, TheReviewListsWhatTheUpdateThenSendsAndItsButtonRunsTheUpdate) {
    const auto& changed = tillOf(tools::TillCase::Ordinary, 0);
    const auto& same = tillOf(tools::TillCase::Utf8Bom, 0);
    const auto& nothing = tillOf(tools::TillCase::NoPublishedFile);
    chooser.answer = std::vector{kasseItemOf(changed), kasseItemOf(same), kasseItemOf(nothing)};
    EXPECT_FALSE(part<QAction>(*window, "actiForhandsvisEndringer")->isEnabled());
    part<QAction>(*window, "actiHentInnstillinger")->trigger();
    ASSERT_TRUE(waitForRunEnd(*window));
    ASSERT_TRUE(part<QAction>(*window, "actiForhandsvisEndringer")->isEnabled());
    changeFirstSettingOf(changed, "Endret av testen");

    UpdateReviewDialog* review = openReview();
    ASSERT_NE(review, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(review));
    EXPECT_EQ(column(review->tillTable(), 1),
              (QStringList{changed.kassenummer, same.kassenummer, nothing.kassenummer}));
    EXPECT_EQ(column(review->tillTable(), 2),
              (QStringList{"ny fil: 0 lagt til, 1 endret, 0 fjernet", "sendes ikke: ingen endringer",
                           "sendes ikke: ingen innstillinger hentet"}));
    EXPECT_EQ(review->lblSummary()->text(), "1 kasser får ny fil (1 med endringer), 2 sendes ikke.");

    // The first till: its changed line red on the left, green on the right.
    FileCompareTable* files = review->fileTable();
    QTest::mouseClick(review->tillTable()->viewport(), Qt::LeftButton, {},
                      review->tillTable()->visualItemRect(review->tillTable()->item(0, 2)).center());
    int red = 0, green = 0;
    QString newLine, header;
    for (int r = 0; r < files->rowCount(); ++r) {
        if (files->item(r, 0)->background().color() == FileCompareTable::removedColour()) ++red;
        if (files->item(r, 1)->background().color() == FileCompareTable::addedColour()) {
            ++green;
            if (files->item(r, 1)->text().contains("Endret av testen")) newLine = files->item(r, 1)->text();
            if (files->item(r, 1)->text().startsWith("//")) header = files->item(r, 1)->text();
        }
    }
    EXPECT_TRUE(header.endsWith("05.03.2024 14:07"))
        << "the window's clock dates the file: " << header.toStdString();
    EXPECT_GE(red, 1);
    EXPECT_GE(green, 2);  // the header line and the changed setting
    EXPECT_FALSE(newLine.isEmpty());
    ASSERT_GT(files->rowCount(), 0);
    EXPECT_LE(files->rowHeight(0), files->fontMetrics().height() + 6) << "a file line is one text line high";
    // Setting by setting, the first till's new file changes one setting, to
    // the value typed; the file's other differences (its header, the order)
    // are no change to what the till reads.
    SettingsCompareTable* settings = review->settingsTable();
    ASSERT_EQ(settings->rowCount(), 1);
    EXPECT_EQ(settings->item(0, 3)->text(), "Endret av testen");
    EXPECT_EQ(settings->item(0, 4)->text(), "endret");
    // The second till's file would change nothing it reads: it is not sent one.
    QTest::mouseClick(review->tillTable()->viewport(), Qt::LeftButton, {},
                      review->tillTable()->visualItemRect(review->tillTable()->item(1, 0)).center());
    ASSERT_EQ(settings->rowCount(), 1);
    EXPECT_EQ(settings->item(0, 0)->text(), "Kassen sendes ikke: ingen endringer.");
    // The till without settings says why it gets no file, rather than
    // showing its file as if it were to be erased.
    QTest::mouseClick(review->tillTable()->viewport(), Qt::LeftButton, {},
                      review->tillTable()->visualItemRect(review->tillTable()->item(2, 0)).center());
    ASSERT_EQ(settings->rowCount(), 1);
    EXPECT_EQ(settings->item(0, 0)->text(), "Kassen sendes ikke: ingen innstillinger hentet.");
    ASSERT_EQ(files->rowCount(), 1);
    EXPECT_EQ(files->item(0, 1)->text(), "Kassen sendes ikke: ingen innstillinger hentet.");
    EXPECT_NE(files->item(0, 0)->background().color(), FileCompareTable::removedColour());

    // "Oppdater endringer..." in the review: the update's own question, then the same tills are sent.
    prompts.answers = {true};
    QTest::mouseClick(review->btnOppdater(), Qt::LeftButton);
    QTRY_VERIFY(!prompts.questions.isEmpty());
    EXPECT_EQ(
        prompts.questions,
        QStringList{"Vil du oppdatere TamrikPOS.ini filen på kassene?\n\n1 av 3 kasser får ny fil. 1 kasser "
                    "får ingen fil fordi den ikke ville endret noe."});
    QTRY_VERIFY(window->review() == nullptr);
    ASSERT_TRUE(waitForRunEnd(*window));
    const QStringList log = window->logLines();
    EXPECT_TRUE(log[0].contains(
        "Oppdatering av endringer til kasser fullført: 1 sendt, 1 uendret, 1 ikke sendt, 0 feilet."));
    EXPECT_TRUE(log[1].contains("Ikke sendt ny TamrikPOS.ini fil avd. " + nothing.avdelingsnummer));
    EXPECT_TRUE(log[2].contains("Ikke sendt ny TamrikPOS.ini fil avd. " + same.avdelingsnummer) &&
                log[2].endsWith(": ingen endringer"))
        << log[2].toStdString();
    EXPECT_TRUE(log[3].contains("Sendt ny TamrikPOS.ini fil avd. " + changed.avdelingsnummer));
    EXPECT_TRUE(leftFile(nothing).isEmpty());
    EXPECT_TRUE(leftFile(changed).contains(newLine));
}

// The review builds its plan one till per turn of the event loop: it shows
// the first till's diff before the rest are in and answers meanwhile.
class ProgressiveReviewTest : public UpdateReviewWindowTest {
protected:
    void SetUp() override {
        planSlice = std::chrono::milliseconds(0);
        UpdateReviewWindowTest::SetUp();
        std::vector<TKasseItem> all;
        for (const tools::FleetTill& t : fleet.tills)
            if (t.tillCase != tools::TillCase::Inactive) all.push_back(kasseItemOf(t));
        chooser.answer = all;
        part<QAction>(*window, "actiHentInnstillinger")->trigger();
        ASSERT_TRUE(waitForRunEnd(*window));
        tills = int(all.size());
        first = &tillOf(tools::TillCase::Ordinary, 0);
        changeFirstSettingOf(*first, "Endret av testen");
    }

    // Clicks "Forhåndsvis endringer..." and waits for the first till to show.
    UpdateReviewDialog* openUntilTheFirstTill() {
        QTest::mouseClick(part<QToolButton>(*window, "btnForhandsvis"), Qt::LeftButton);
        UpdateReviewDialog* review = window->review();
        if (review == nullptr || !QTest::qWaitFor([review] { return review->tillTable()->rowCount() > 0; }))
            return nullptr;
        return review;
    }

    int tills = 0;
    const tools::FleetTill* first = nullptr;
};

TEST_F(ProgressiveReviewTest, TheFirstTillShowsWhileTheRestAreStillBeingPlanned) {
    SettingsTable& table = window->workbench().memInnstilling();
    const int currentRow = table.currentRecId();
    UpdateReviewDialog* review = openUntilTheFirstTill();
    ASSERT_NE(review, nullptr);
    EXPECT_FALSE(review->planComplete());
    EXPECT_LT(review->tillTable()->rowCount(), tills);
    EXPECT_GT(review->fileTable()->rowCount(), 0) << "the first till's files side by side";
    EXPECT_TRUE(review->progress()->isVisible());
    EXPECT_EQ(review->cursor().shape(), Qt::BusyCursor);
    EXPECT_TRUE(review->lblSummary()->text().startsWith("Bygger planen"));
    EXPECT_FALSE(review->btnHistorikk()->isEnabled()) << "a restore would change what is planned";

    // The window answers meanwhile: a click on the second till shows its files.
    ASSERT_TRUE(QTest::qWaitFor([review] { return review->tillTable()->rowCount() > 1; }));
    QTest::mouseClick(review->tillTable()->viewport(), Qt::LeftButton, {},
                      review->tillTable()->visualItemRect(review->tillTable()->item(1, 0)).center());
    EXPECT_EQ(review->tillTable()->currentRow(), 1);
    EXPECT_FALSE(review->planComplete());

    ASSERT_TRUE(QTest::qWaitFor([review] { return review->planComplete(); }));
    EXPECT_EQ(review->tillTable()->rowCount(), tills);
    EXPECT_EQ(review->tillTable()->item(0, 2)->text(), "ny fil: 0 lagt til, 1 endret, 0 fjernet");
    EXPECT_TRUE(review->lblSummary()->text().contains("(1 med endringer)"))
        << review->lblSummary()->text().toStdString();
    EXPECT_FALSE(review->progress()->isVisible());
    EXPECT_NE(review->cursor().shape(), Qt::BusyCursor);
    EXPECT_EQ(review->tillTable()->currentRow(), 1) << "the till the person chose stays chosen";
    EXPECT_TRUE(review->btnHistorikk()->isEnabled());
    EXPECT_FALSE(table.displaySuspended());
    EXPECT_EQ(table.currentRecId(), currentRow);
}

// Closed while it builds, by "Lukk" or by the update it asks for, the review
// gives the table back at once; the window closing meanwhile is safe too.
TEST_F(ProgressiveReviewTest, ClosingTheReviewWhileItBuildsGivesTheTableBack) {
    SettingsTable& table = window->workbench().memInnstilling();
    auto& grid = *part<SettingsGrid>(*window, "grMain");
    const int currentRow = table.currentRecId();
    const int rowsShown = grid.model().displayedRowCount();

    UpdateReviewDialog* review = openUntilTheFirstTill();
    ASSERT_NE(review, nullptr);
    ASSERT_FALSE(review->planComplete());
    QTest::mouseClick(review->btnLukk(), Qt::LeftButton);
    EXPECT_FALSE(table.displaySuspended());
    EXPECT_EQ(table.currentRecId(), currentRow);
    EXPECT_EQ(grid.model().displayedRowCount(), rowsShown);
    QTRY_VERIFY(window->review() == nullptr);
    EXPECT_TRUE(prompts.questions.isEmpty());

    // "Oppdater endringer..." before the plan is complete: the update runs on the whole table.
    review = openUntilTheFirstTill();
    ASSERT_NE(review, nullptr);
    ASSERT_FALSE(review->planComplete());
    prompts.answers = {true};
    QTest::mouseClick(review->btnOppdater(), Qt::LeftButton);
    EXPECT_FALSE(table.displaySuspended());
    ASSERT_TRUE(QTest::qWaitFor([this] { return !prompts.questions.isEmpty(); }));
    ASSERT_TRUE(waitForRunEnd(*window));
    EXPECT_TRUE(leftFile(*first).join('\n').contains("Endret av testen"));

    // And once more, left open while the window goes.
    ASSERT_NE(openUntilTheFirstTill(), nullptr);
    window.reset();
}

TEST_F(UpdateReviewWindowTest, ClosingTheReviewSendsNothing) {
    const auto& a = tillOf(tools::TillCase::Ordinary, 0);
    chooser.answer = std::vector{kasseItemOf(a)};
    part<QAction>(*window, "actiHentInnstillinger")->trigger();
    ASSERT_TRUE(waitForRunEnd(*window));
    changeFirstSettingOf(a, "x");
    const int logLines = window->logLineCount();

    ASSERT_NE(openReview(), nullptr);
    QTest::mouseClick(window->review()->btnLukk(), Qt::LeftButton);
    QTRY_VERIFY(window->review() == nullptr);
    EXPECT_TRUE(prompts.questions.isEmpty());
    EXPECT_EQ(window->logLineCount(), logLines);
    EXPECT_TRUE(leftFile(a).isEmpty());
    EXPECT_TRUE(window->IsDirty());
}

// The review is read-only: the grid keeps the sort the person clicked, and the
// update it would run still writes each file sorted by section and name.
TEST_F(UpdateReviewWindowTest, OpeningTheReviewLeavesTheGridsSortAsItWas) {
    const auto& a = tillOf(tools::TillCase::Ordinary, 0);
    chooser.answer = std::vector{kasseItemOf(a)};
    part<QAction>(*window, "actiHentInnstillinger")->trigger();
    ASSERT_TRUE(waitForRunEnd(*window));
    auto& grid = *part<SettingsGrid>(*window, "grMain");
    QHeaderView* header = grid.viewMain()->header();
    const int valueColumn = SettingsGridModel::columnOf(SettingsField::GammelVerdi);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(valueColumn) + 5, header->height() / 2));
    const auto sortedByValue = grid.model().sortKeys();
    ASSERT_EQ(sortedByValue.size(), 1);
    ASSERT_EQ(sortedByValue.front().field, SettingsField::GammelVerdi);

    ASSERT_NE(openReview(), nullptr);
    EXPECT_EQ(grid.model().sortKeys(), sortedByValue);
    QTest::mouseClick(window->review()->btnLukk(), Qt::LeftButton);
    QTRY_VERIFY(window->review() == nullptr);
    EXPECT_EQ(grid.model().sortKeys(), sortedByValue);

    // The update shows the order it writes in, and writes the sections sorted.
    changeFirstSettingOf(a, "Endret av testen");
    prompts.answers = {true};
    part<QAction>(*window, "actiOppdaterEndringer")->trigger();
    ASSERT_TRUE(waitForRunEnd(*window));
    EXPECT_EQ(grid.model().sortKeys(), RowArrangement::bySectionAndName());
    QStringList sections = leftFile(a).filter(QRegularExpression("^\\["));
    ASSERT_GT(sections.size(), 2);
    QStringList sorted = sections;
    std::sort(sorted.begin(), sorted.end(),
              [](const QString& x, const QString& y) { return x.compare(y, Qt::CaseInsensitive) < 0; });
    EXPECT_EQ(sections, sorted);
}

TEST_F(UpdateReviewWindowTest, HistoryFromTheReviewShowsAKeptFileAndSendsItBack) {
    const auto& a = tillOf(tools::TillCase::Ordinary, 0);
    chooser.answer = std::vector{kasseItemOf(a)};
    part<QAction>(*window, "actiHentInnstillinger")->trigger();
    ASSERT_TRUE(waitForRunEnd(*window));
    changeFirstSettingOf(a, "Endret av testen");
    prompts.answers = {true};
    part<QAction>(*window, "actiOppdaterEndringer")->trigger();
    ASSERT_TRUE(waitForRunEnd(*window));
    ASSERT_FALSE(leftFile(a).isEmpty());
    const QStringList sent = leftFile(a);

    ASSERT_NE(openReview(), nullptr);
    QTest::mouseClick(window->review()->btnHistorikk(), Qt::LeftButton);
    TillHistoryDialog* history = window->historyDialog();
    ASSERT_NE(history, nullptr);
    // Fetched, then sent; the newest is selected and stands beside the file
    // the till will see next, which is the one just sent.
    EXPECT_EQ(column(history->fileList(), 2), (QStringList{"hentet", "sendt"}));
    EXPECT_EQ(history->fileList()->currentRow(), 1);
    for (int r = 0; r < history->compareTable()->rowCount(); ++r)
        EXPECT_EQ(history->compareTable()->item(r, 0)->text(), history->compareTable()->item(r, 1)->text());

    // Choose the fetched file: it differs from the sent one. Send it back.
    QTest::mouseClick(history->fileList()->viewport(), Qt::LeftButton, {},
                      history->fileList()->visualItemRect(history->fileList()->item(0, 0)).center());
    int green = 0;
    for (int r = 0; r < history->compareTable()->rowCount(); ++r)
        if (history->compareTable()->item(r, 1)->background().color() == FileCompareTable::addedColour())
            ++green;
    EXPECT_GE(green, 1);
    prompts.answers = {true};
    QTest::mouseClick(history->btnSendTilbake(), Qt::LeftButton);
    ASSERT_TRUE(waitForRunEnd(*window));
    EXPECT_EQ(prompts.defaults.back(), Prompts::Default::No) << "Enter must not send a file back";
    EXPECT_TRUE(prompts.questions.last().startsWith("Vil du sende "))
        << prompts.questions.last().toStdString();
    EXPECT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join('\n').toStdString();
    EXPECT_EQ(column(history->fileList(), 2), (QStringList{"hentet", "sendt", "sendt"}));
    EXPECT_NE(leftFile(a), sent);
    EXPECT_TRUE(window->logLines().first().contains("Sendt ny TamrikPOS.ini fil avd. " + a.avdelingsnummer));
    // The review's plan and the grid's rows of the till were read before the
    // restore: both say so rather than show them as current.
    ASSERT_NE(window->review(), nullptr);
    EXPECT_EQ(column(window->review()->tillTable(), 2), QStringList{"utdatert — hent på nytt"});
    EXPECT_TRUE(window->workbench().tillNote({a.kuId, a.kassenummer}).contains("utdatert — hent på nytt"));
    auto& grid = *part<SettingsGrid>(*window, "grMain");
    const int firstRow = window->workbench().memInnstilling().rowsOfTill({a.kuId, a.kassenummer}).front();
    window->workbench().memInnstilling().moveTo(firstRow);  // opens its groups
    const QModelIndex tillGroup =
        grid.model().indexOfRecId(firstRow, SettingsGridModel::kGroupColumn).parent().parent();
    EXPECT_TRUE(tillGroup.data().toString().contains("utdatert — hent på nytt"))
        << tillGroup.data().toString().toStdString();

    // Answering No sends nothing and keeps the history.
    prompts.answers = {false};
    QTest::mouseClick(history->btnSendTilbake(), Qt::LeftButton);
    EXPECT_EQ(history->fileList()->rowCount(), 3);
}

// "Send tilbake" over a file someone else left for the till asks first,
// naming it, and replaces it only on Yes.
TEST_F(UpdateReviewWindowTest, SendingBackOverAFileLeftBySomeoneElseAsksFirst) {
    const auto& a = tillOf(tools::TillCase::Ordinary, 0);
    chooser.answer = std::vector{kasseItemOf(a)};
    part<QAction>(*window, "actiHentInnstillinger")->trigger();
    ASSERT_TRUE(waitForRunEnd(*window));
    const QStringList colleagues{"[Kasse]", "Navn=Kollega"};
    {
        sql::Connection c(tillDatabase(fleet, a));
        c.open();
        c.execute(
            "INSERT INTO BinaryObject (BO_ID, BO_TYPE, BO_DIRECTION, BO_STATUS, BO_DATETIME, BO_OBJECT) "
            "VALUES (99999, 'TAMRIKPOS.INI', 0, 0, '2026-12-13 23:43:00', :obj)",
            {{"obj", QByteArray("[Kasse]\r\nNavn=Kollega\r\n")}});
    }
    part<QAction>(*window, "pmiHistorikk")->trigger();
    TillHistoryDialog* history = window->historyDialog();
    ASSERT_NE(history, nullptr);
    const QString question = "Avd. " + a.avdelingsnummer + " kasse " + a.kassenummer +
                             " har allerede en fil som venter, lagt dit 13.12.26 23:43:00 av noen andre.";

    prompts.answers = {true, false};  // send it back; but not over the colleague's file
    QTest::mouseClick(history->btnSendTilbake(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompts.questions.size() == 2; }, 60000));
    EXPECT_TRUE(prompts.questions.last().startsWith(question)) << prompts.questions.last().toStdString();
    EXPECT_EQ(prompts.defaults.back(), Prompts::Default::No);
    ASSERT_TRUE(waitForRunEnd(*window));
    EXPECT_EQ(leftFile(a), colleagues);
    EXPECT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join('\n').toStdString();

    prompts.answers = {true, true};
    QTest::mouseClick(history->btnSendTilbake(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return leftFile(a) != colleagues; }, 60000));
    ASSERT_TRUE(waitForRunEnd(*window));
    EXPECT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join('\n').toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return history->fileList()->rowCount() == 2; }, 60000));
    EXPECT_TRUE(window->logLines().first().contains("Sendt ny TamrikPOS.ini fil avd. " + a.avdelingsnummer));
}

TEST_F(UpdateReviewWindowTest, TheGridMenuOpensTheCurrentTillsHistory) {
    const auto& a = tillOf(tools::TillCase::Ordinary, 0);
    chooser.answer = std::vector{kasseItemOf(a)};
    part<QAction>(*window, "actiHentInnstillinger")->trigger();
    ASSERT_TRUE(waitForRunEnd(*window));
    ASSERT_TRUE(part<SettingsGrid>(*window, "grMain")
                    ->pmMain()
                    ->actions()
                    .contains(part<QAction>(*window, "pmiHistorikk")));
    part<QAction>(*window, "pmiHistorikk")->trigger();
    ASSERT_NE(window->historyDialog(), nullptr);
    EXPECT_EQ(window->historyDialog()->windowTitle(),
              "Historikk for avd. " + a.avdelingsnummer + " kasse " + a.kassenummer);
    EXPECT_EQ(column(window->historyDialog()->fileList(), 2), QStringList{"hentet"});
}

TEST_F(UpdateReviewWindowTest, EksporterWritesTheGridsVisibleRowsInTheFormatOfTheFileName) {
    const auto& a = tillOf(tools::TillCase::Ordinary, 0);
    chooser.answer = std::vector{kasseItemOf(a)};
    part<QAction>(*window, "actiHentInnstillinger")->trigger();
    ASSERT_TRUE(waitForRunEnd(*window));

    // One changed row; "Vis kun linjer med endringer" leaves only it visible.
    SettingsTable& table = window->workbench().memInnstilling();
    table.moveTo(table.rowsOfTill({a.kuId, a.kassenummer}).front());
    const SettingsRow changed = table.current();
    table.edit();
    table.setNyVerdi("ny");
    table.post();
    QTest::mouseClick(part<QCheckBox>(*window, "cbVisKunEndredeLinjer"), Qt::LeftButton, {},
                      QPoint(8, part<QCheckBox>(*window, "cbVisKunEndredeLinjer")->height() / 2));
    ASSERT_TRUE(part<QCheckBox>(*window, "cbVisKunEndredeLinjer")->isChecked());

    fileName.answer = dir.filePath("synlige.tsv");
    QTest::mouseClick(part<QToolButton>(*window, "btnEksporter"), Qt::LeftButton);
    QFile file(*fileName.answer);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << prompts.errors.join('\n').toStdString();
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines,
              (QStringList{"department\ttill\tdepartment_name\ttype\tsection\tsetting\tvalue",
                           QStringList{a.avdelingsnummer, a.kassenummer, changed.Ku_Adresse1(),
                                       changed.Type(), changed.Seksjon, changed.Navn, changed.GammelVerdi}
                               .join('\t')}));
    EXPECT_TRUE(window->logLines().first().contains("Eksporterte 1 linjer til " + *fileName.answer));

    // Cancelling the file dialog writes nothing.
    fileName.answer.reset();
    const int logLines = window->logLineCount();
    QTest::mouseClick(part<QToolButton>(*window, "btnEksporter"), Qt::LeftButton);
    EXPECT_EQ(window->logLineCount(), logLines);
    EXPECT_TRUE(prompts.errors.isEmpty());
}

}  // namespace
}  // namespace tamrik::testing
