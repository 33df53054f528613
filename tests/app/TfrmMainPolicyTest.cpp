#include "MainWindowFixture.h"

#include "app/PolicyPage.h"
#include "testsupport/WindowPart.h"
#include "ui/SettingsGrid.h"
#include "ui/SettingsGridModel.h"
#include "workbench/ComplianceLog.h"
#include "workbench/GridRows.h"

#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

namespace tamrik::testing {
namespace {

class PolicyWindowTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        policyFile = folder + "kjede.csv";
        QFile file(policyFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(
            "scope,section,setting,rule,value,fix\n"
            "*,POS,Printer,equals,1,\n"
            "*,POS,Debug,absent,,\n"
            "1/*,POS,Skuff,one-of,A|B,\n");
    }

    void start() {
        if (!QFile::exists(folder + "central.db")) createSqliteCatalogue();
        TfrmMainSetup s = setup();
        s.windowStateFile = folder + "vindu.ini";
        s.policyFileChooser = [this] {
            ++chooserAsked;
            return QStringList{policyFile};
        };
        window = std::make_unique<TfrmMain>(s);
        ASSERT_TRUE(window->startedUp());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // Three fetched tills: 1/1 keeps every rule, 1/2 prints on 2 and has
    // Debug, 2/1 has Debug and a drawer no rule asks about.
    void fetchThreeTills() {
        SettingsWorkbench& wb = window->workbench();
        wb.memKasse().empty();
        const std::pair<TillRow, QStringList> tills[] = {
            {till(10, "1", "1"), {"[POS]", "Printer=1", "Skuff=A"}},
            {till(10, "1", "2"), {"[pos]", "printer=2", "Debug=1", "Skuff=C"}},
            {till(11, "2", "1"), {"[POS]", "Printer=1", "Debug=0", "Skuff=Q"}},
        };
        for (const auto& [t, lines] : tills) {
            ASSERT_TRUE(wb.memKasse().append(t));
            wb.LoadSettingsRows(t.Ik_Avdelingsnummer, t.Ik_Kassenummer, lines);
            TillBase base;
            base.lines = PackedLines(lines);
            wb.fetchedFiles().keep(t, std::move(base));
        }
        wb.clearDirty();
    }

    void clickTab(const QString& caption) {
        QTabBar* bar = part<QTabWidget>(*window, "pgMain")->tabBar();
        for (int i = 0; i < bar->count(); ++i)
            if (bar->tabText(i) == caption)
                QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
        ASSERT_EQ(currentTab(), caption);
    }
    QString currentTab() const {
        const auto* tabs = part<QTabWidget>(*window, "pgMain");
        return tabs->tabText(tabs->currentIndex());
    }
    void click(const char* button) { QTest::mouseClick(part<QPushButton>(*window, button), Qt::LeftButton); }

    QStringList results() const {
        QStringList rows;
        const auto* list = part<QTreeWidget>(*window, "lstSamsvar");
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = list->topLevelItem(i);
            rows << item->text(1) + "/" + item->text(2) + " " + item->text(3);
        }
        return rows;
    }
    QTreeWidgetItem* resultOf(const QString& department, const QString& tillNumber) const {
        const auto* list = part<QTreeWidget>(*window, "lstSamsvar");
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->text(1) == department && list->topLevelItem(i)->text(2) == tillNumber)
                return list->topLevelItem(i);
        return nullptr;
    }

    // The grid's rows as "avd/kasse: Seksjon/Navn=GammelVerdi -> NyVerdi".
    QStringList gridRows() const {
        QStringList rows;
        const SettingsTable& table = window->workbench().memInnstilling();
        for (int recId : part<SettingsGrid>(*window, "grMain")->gridRows().displayOrder()) {
            const SettingsRow* r = table.findByRecId(recId);
            rows << r->Ik_Avdelingsnummer() + "/" + r->Ik_Kassenummer() + ": " + r->Seksjon + "/" + r->Navn +
                        "=" + r->GammelVerdi + (r->NyVerdi ? " -> " + *r->NyVerdi : QString()) +
                        (r->handlingCode() == HandlingFjern ? " (fjern)" : "");
        }
        return rows;
    }

    QString policyFile;
    int chooserAsked = 0;
};

TEST_F(PolicyWindowTest, OpensAPolicyChecksTheFetchedTillsShowsABreakingTillsRowsAndPutsTheFixesIntoNyVerdi) {
    start();
    fetchThreeTills();
    clickTab("Regler");
    EXPECT_FALSE(part<QPushButton>(*window, "btnKontroller")->isEnabled());

    click("btnApnePolicy");
    EXPECT_EQ(chooserAsked, 1);
    ASSERT_EQ(part<QListWidget>(*window, "lstPolicyfiler")->count(), 1);
    EXPECT_TRUE(part<QListWidget>(*window, "lstPolicyfiler")->item(0)->text().startsWith("kjede (3 regler)"));

    click("btnKontroller");
    EXPECT_EQ(part<QLabel>(*window, "lblSamsvar")->text(),
              "kjede: samsvarer: 1 · avviker: 2 · venter: 0 · ukjent: 0");
    EXPECT_EQ(results(), (QStringList{"1/1 samsvarer", "1/2 avviker", "2/1 avviker"}));
    EXPECT_EQ(resultOf("1", "2")->background(3).color(), QColor(255, 210, 210));  // as "avviker" in Status
    EXPECT_EQ(resultOf("1", "1")->background(3).color(), QColor(210, 240, 210));  // as "tatt i bruk"
    EXPECT_TRUE(resultOf("1", "2")->text(4).contains("[POS] Printer er \"2\", skal være \"1\" (linje 2)"));

    // The check's counts are kept, and drawn.
    const std::vector<ComplianceEntry> kept = ComplianceLog(folder).entries();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].counts.notCompliant, 2);
    EXPECT_EQ(part<QChartView>(*window, "chtSamsvar")->chart()->series().size(), 1);

    // A double click shows the till's rows that break a rule in the grid.
    auto* list = part<QTreeWidget>(*window, "lstSamsvar");
    const QRect row = list->visualItemRect(resultOf("1", "2"));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_EQ(currentTab(), "Innstillinger");
    EXPECT_EQ(gridRows(), (QStringList{"1/2: pos/printer=2", "1/2: pos/Debug=1", "1/2: pos/Skuff=C"}));

    clickTab("Regler");
    ASSERT_TRUE(part<QPushButton>(*window, "btnRettOpp")->isEnabled());
    click("btnRettOpp");
    EXPECT_EQ(currentTab(), "Innstillinger");
    EXPECT_TRUE(window->IsDirty());
    EXPECT_TRUE(window->logLines().front().contains(
        "Rett opp: 2 kasser fikk endringer i Ny verdi; ikke rettet: 1/2: [POS] Skuff (linje 4): regelen har "
        "ingen fix"))
        << window->logLines().front().toStdString();
    part<SettingsGrid>(*window, "grMain")->model().clearColumnFilters();
    EXPECT_EQ(gridRows(), (QStringList{"1/1: POS/Printer=1", "1/1: POS/Skuff=A", "1/2: pos/printer=2 -> 1",
                                       "1/2: pos/Debug=1 (fjern)", "1/2: pos/Skuff=C", "2/1: POS/Printer=1",
                                       "2/1: POS/Debug=0 (fjern)", "2/1: POS/Skuff=Q"}));
}

TEST_F(PolicyWindowTest, TheOpenedPolicyFilesAreRememberedAndABadOneSaysWhy) {
    start();
    clickTab("Regler");
    click("btnApnePolicy");
    window.reset();

    QFile file(policyFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("scope,section,setting,rule\n*,POS,Printer,equals\n");
    file.close();
    start();
    auto* files = part<QListWidget>(*window, "lstPolicyfiler");
    ASSERT_EQ(files->count(), 1);
    EXPECT_TRUE(files->item(0)->text().contains("kan ikke leses: policyfilen kjede: linje 2, felt value"))
        << files->item(0)->text().toStdString();
    EXPECT_FALSE(part<QPushButton>(*window, "btnKontroller")->isEnabled());

    clickTab("Regler");
    QTest::mouseClick(files->viewport(), Qt::LeftButton, {}, files->visualItemRect(files->item(0)).center());
    click("btnLukkPolicy");
    EXPECT_EQ(files->count(), 0);
    window.reset();
    start();
    EXPECT_EQ(part<QListWidget>(*window, "lstPolicyfiler")->count(), 0);
}

}  // namespace
}  // namespace tamrik::testing
