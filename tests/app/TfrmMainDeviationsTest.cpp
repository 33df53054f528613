#include "MainWindowFixture.h"

#include "testsupport/WindowPart.h"
#include "ui/DeviationsView.h"
#include "ui/SettingsGrid.h"
#include "workbench/GridRows.h"

#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

namespace tamrik::testing {
namespace {

class DeviationsWindowTest : public MainWindowFixture {
protected:
    // Three tills: Printer agreed by all, Skuff held as A by two and B by
    // one, Lyd held by one till only.
    void fillThreeTills() {
        SettingsWorkbench& wb = window->workbench();
        wb.memKasse().empty();
        ASSERT_TRUE(wb.memKasse().append(till(10, "1", "1")));
        ASSERT_TRUE(wb.memKasse().append(till(10, "1", "2")));
        ASSERT_TRUE(wb.memKasse().append(till(11, "2", "1")));
        wb.LoadSettingsRows("1", "1", {"[POS]", "Printer=1", "Skuff=A", "Lyd=på"});
        wb.LoadSettingsRows("1", "2", {"[pos]", "Printer=1", "skuff=B"});
        wb.LoadSettingsRows("2", "1", {"[POS]", "Printer=1", "Skuff=A"});
        wb.clearDirty();
    }

    void clickTab(const QString& caption) {
        QTabBar* bar = part<QTabWidget>(*window, "pgMain")->tabBar();
        for (int i = 0; i < bar->count(); ++i)
            if (bar->tabText(i) == caption)
                QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
        ASSERT_EQ(
            part<QTabWidget>(*window, "pgMain")->tabText(part<QTabWidget>(*window, "pgMain")->currentIndex()),
            caption);
    }

    QTreeWidget* tree() const { return part<DeviationsView>(*window, "tsAvvik")->tree(); }

    QStringList topLevelTexts() const {
        QStringList texts;
        for (int i = 0; i < tree()->topLevelItemCount(); ++i)
            texts << tree()->topLevelItem(i)->text(0) + " | " + tree()->topLevelItem(i)->text(1);
        return texts;
    }

    // The grid's rows as "till: Seksjon/Navn=GammelVerdi".
    QStringList gridRows() const {
        QStringList rows;
        const SettingsTable& table = window->workbench().memInnstilling();
        for (int recId : part<SettingsGrid>(*window, "grMain")->gridRows().displayOrder()) {
            const SettingsRow* r = table.findByRecId(recId);
            rows << r->Ik_Avdelingsnummer() + "/" + r->Ik_Kassenummer() + ": " + r->Seksjon + "/" + r->Navn +
                        "=" + r->GammelVerdi;
        }
        return rows;
    }
};

TEST_F(DeviationsWindowTest, TheAvvikTabListsDisagreementsFirstAndAValueShowsItsTillsRows) {
    startedWindow();
    fillThreeTills();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

    clickTab("Avvik");
    EXPECT_EQ(topLevelTexts(),
              (QStringList{"TamrikPOS.ini / [POS] Lyd | 1 av 3", "TamrikPOS.ini / [POS] Skuff | 3 av 3",
                           "TamrikPOS.ini / [POS] Printer | 3 av 3"}));
    EXPECT_EQ(part<DeviationsView>(*window, "tsAvvik")->lblSummary()->text(),
              "3 innstillinger på 3 kasser, 2 med avvik");

    // Open Skuff with the keyboard and choose its second value, B.
    tree()->setFocus();
    QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {},
                      tree()->visualItemRect(tree()->topLevelItem(1)).center());
    QTest::keyClick(tree(), Qt::Key_Right);
    QTreeWidgetItem* skuff = tree()->topLevelItem(1);
    ASSERT_TRUE(skuff->isExpanded());
    ASSERT_EQ(skuff->childCount(), 2);
    EXPECT_EQ(skuff->child(0)->text(0) + " " + skuff->child(0)->text(1), "A 2");
    EXPECT_EQ(skuff->child(1)->text(0) + " " + skuff->child(1)->text(1), "B 1");
    EXPECT_EQ(skuff->child(1)->toolTip(0), "1/2");
    QTest::keyClick(tree(), Qt::Key_Down);
    QTest::keyClick(tree(), Qt::Key_Down);
    QTest::keyClick(tree(), Qt::Key_Return);

    EXPECT_EQ(part<QTabWidget>(*window, "pgMain")->currentWidget(),
              part<QWidget>(*window, "tsInnstillinger"));
    EXPECT_EQ(gridRows(), QStringList{"1/2: pos/skuff=B"});
    EXPECT_TRUE(part<SettingsGrid>(*window, "grMain")->columnFilterActive());

    // The tills lacking Lyd have no rows to show; double-clicking "(mangler)" keeps the grid.
    clickTab("Avvik");
    QTreeWidgetItem* lyd = tree()->topLevelItem(0);
    lyd->setExpanded(true);
    ASSERT_EQ(lyd->child(1)->text(0), DeviationsView::kMissingText);
    EXPECT_EQ(lyd->child(1)->toolTip(0), "1/2, 2/1");
    const QRect missing = tree()->visualItemRect(lyd->child(1));
    QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, missing.center());
    QTest::mouseDClick(tree()->viewport(), Qt::LeftButton, {}, missing.center());
    EXPECT_EQ(part<QTabWidget>(*window, "pgMain")->currentWidget(), part<DeviationsView>(*window, "tsAvvik"));

    // A double click on a value shows that value's rows.
    tree()->topLevelItem(1)->setExpanded(true);
    const QRect a = tree()->visualItemRect(tree()->topLevelItem(1)->child(0));
    QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, a.center());
    QTest::mouseDClick(tree()->viewport(), Qt::LeftButton, {}, a.center());
    EXPECT_EQ(gridRows(), (QStringList{"1/1: POS/Skuff=A", "2/1: POS/Skuff=A"}));
}

TEST_F(DeviationsWindowTest, OppdaterFollowsTheTable) {
    startedWindow();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    clickTab("Avvik");
    EXPECT_EQ(tree()->topLevelItemCount(), 0);
    EXPECT_EQ(part<DeviationsView>(*window, "tsAvvik")->lblSummary()->text(),
              "0 innstillinger på 0 kasser, 0 med avvik");

    fillThreeTills();
    QTest::mouseClick(part<DeviationsView>(*window, "tsAvvik")->btnOppdater(), Qt::LeftButton);
    EXPECT_EQ(tree()->topLevelItemCount(), 3);
}

}  // namespace
}  // namespace tamrik::testing
