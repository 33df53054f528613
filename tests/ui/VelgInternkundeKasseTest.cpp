#include <gtest/gtest.h>
#include <QApplication>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

#include "data/sql/Connection.h"
#include "fleet/DemoFleet.h"
#include "fleet/SqliteDatabase.h"
#include "ui/OfferedTillsFilter.h"
#include "ui/OfferedTillsHeader.h"
#include "ui/OfferedTillsModel.h"
#include "ui/ValueFilterPopup.h"
#include "ui/VelgInternkundeKasse.h"
#include "ui/VelgInternkundeKasseChooser.h"

using namespace tamrik;

namespace {

sql::ConnectionSettings sqliteAt(const QString& folder, const QString& file) {
    sql::ConnectionSettings s;
    s.kind = sql::DatabaseKind::Sqlite;
    s.server = folder;
    s.database = file;
    return s;
}

// The dialog over a demo fleet's catalogue, shown as a person meets it.
class VelgInternkundeKasseTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        fleet = tools::buildDemoFleet(dir.path(), {.tills = 8});
        central.setSettings(sqliteAt(dir.path(), QLatin1String(tools::kCentralDatabase)));
        central.open();
        dialog = std::make_unique<TfrmVelgInternkundeKasse>(catalogue);
        dialog->setMultiSelect(true);
        dialog->openTills();
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    }

    template <class W>
    W* widget(const char* name) {
        auto* found = dialog->findChild<W*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QString countText() { return widget<QLabel>("stSelectedCount")->text(); }
    QPushButton* ok() { return widget<QPushButton>("OKBtn"); }
    QTableView* grid() { return dialog->grid(); }

    // Ctrl-click on a row, as a person marks several tills.
    void ctrlClick(int row) {
        const QRect cell = grid()->visualRect(grid()->model()->index(row, OfferedTillsModel::Kassenr));
        QTest::mouseClick(grid()->viewport(), Qt::LeftButton, Qt::ControlModifier, cell.center());
    }
    QString cellText(int row, int column) { return grid()->model()->index(row, column).data().toString(); }

    QTemporaryDir dir;
    tools::Fleet fleet;
    sql::Connection central;
    TillCatalogue catalogue{central};
    std::unique_ptr<TfrmVelgInternkundeKasse> dialog;
};

TEST_F(VelgInternkundeKasseTest, StartsWithNothingChosenAndTheCatalogueShown) {
    EXPECT_EQ(dialog->windowTitle(), "Velg avdelinger/kasser");
    EXPECT_EQ(countText(), "0 valgt");
    EXPECT_FALSE(ok()->isEnabled());
    EXPECT_EQ(grid()->model()->rowCount(), int(fleet.tills.size()) - 1) << "all but the inactive till";
    QStringList captions;
    for (int c = 0; c < grid()->model()->columnCount(); ++c)
        captions << grid()->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(captions, (QStringList{"Kundenr", "Navn", "Adresse", "Avdeling", "Kassenr"}));
    EXPECT_FALSE(widget<QLabel>("lblNoData")->isVisible());
    EXPECT_LE(grid()->rowHeight(0), grid()->fontMetrics().height() + 6) << "ordinary text rows";
    EXPECT_EQ(widget<QLabel>("lblInstruction")->text(),
              "Velg de kassene som skal behandles. Bruk Ctrl og Shift for å markere flere");
    dialog->setMultiSelect(false);
    EXPECT_FALSE(dialog->MultiSelect());
    EXPECT_EQ(widget<QLabel>("lblInstruction")->text(), "Velg den kassen som skal behandles.");

    // Enter with nothing chosen does not close the window.
    grid()->setFocus();
    QTest::keyClick(grid(), Qt::Key_Return);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
}

// At the dialog's size each caption shows whole, left of its filter button,
// also in a larger font (on a screen of more dots per inch "Kundenr" was cut
// to "Kunden" under its button).
TEST_F(VelgInternkundeKasseTest, EveryCaptionShowsWholeBesideItsFilterButton) {
    for (const int points : {9, 12, 14}) {
        TfrmVelgInternkundeKasse sized(catalogue);
        QFont font = sized.font();
        font.setPointSize(points);
        sized.setFont(font);
        sized.setMultiSelect(true);
        sized.openTills();
        sized.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sized));
        auto* header = qobject_cast<OfferedTillsHeader*>(sized.grid()->horizontalHeader());
        ASSERT_NE(header, nullptr);
        const int margins = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        for (int c = 0; c < sized.grid()->model()->columnCount(); ++c) {
            const QString caption = sized.grid()->model()->headerData(c, Qt::Horizontal).toString();
            const QRect button = header->filterButtonRect(c);
            const int captionRight = header->sectionViewportPosition(c) + margins +
                                     header->fontMetrics().horizontalAdvance(caption);
            EXPECT_LT(captionRight, button.left()) << caption.toStdString() << " at " << points << " pt";
        }
    }
}

TEST_F(VelgInternkundeKasseTest, CountAndOkFollowTheSelection) {
    for (int row : {0, 2, 4}) ctrlClick(row);
    EXPECT_EQ(countText(), "3 valgt");
    EXPECT_TRUE(ok()->isEnabled());
    for (int row : {0, 2, 4}) ctrlClick(row);
    EXPECT_EQ(countText(), "0 valgt");
    EXPECT_FALSE(ok()->isEnabled());
}

TEST_F(VelgInternkundeKasseTest, ChosenTillsFollowTheGridOrderNotTheClicks) {
    ctrlClick(1);
    ctrlClick(0);
    TKasseCollection chosen = dialog->chosenTills();
    ASSERT_EQ(chosen.count(), 2);
    EXPECT_EQ(chosen[0].Kassenr, cellText(0, OfferedTillsModel::Kassenr));
    EXPECT_EQ(chosen[0].Avdnr, cellText(0, OfferedTillsModel::Avdeling));
    EXPECT_EQ(chosen[0].AvdNavn, cellText(0, OfferedTillsModel::Adresse));
    EXPECT_EQ(chosen[0].Ik_Ku_ID, grid()->model()->index(0, OfferedTillsModel::Kundenr).data().toInt());
    EXPECT_EQ(chosen[1].Kassenr, cellText(1, OfferedTillsModel::Kassenr));

    // Department 10 stands in Møllergata, 20 in Kongens gate: sorted by
    // Adresse, department 20's till comes first.
    grid()->clearSelection();
    const int dept10 = 0;
    int dept20 = -1;
    for (int r = 0; r < grid()->model()->rowCount(); ++r)
        if (cellText(r, OfferedTillsModel::Avdeling) == "20" && dept20 < 0) dept20 = r;
    ASSERT_EQ(cellText(dept10, OfferedTillsModel::Avdeling), "10");
    ASSERT_GE(dept20, 0);
    ctrlClick(dept10);
    ctrlClick(dept20);
    const QHeaderView* header = grid()->horizontalHeader();
    QTest::mouseClick(
        header->viewport(), Qt::LeftButton, {},
        QPoint(header->sectionViewportPosition(OfferedTillsModel::Adresse) + 5, header->height() / 2));
    chosen = dialog->chosenTills();
    ASSERT_EQ(chosen.count(), 2);
    EXPECT_EQ(chosen[0].Avdnr, "20");
    EXPECT_EQ(chosen[1].Avdnr, "10");
}

TEST_F(VelgInternkundeKasseTest, QuickFilterNarrowsTheList) {
    QLineEdit* filter = widget<QLineEdit>("edFilter");
    QTest::keyClicks(filter, "tromsø");
    ASSERT_GT(grid()->model()->rowCount(), 0);
    for (int r = 0; r < grid()->model()->rowCount(); ++r)
        EXPECT_TRUE(cellText(r, OfferedTillsModel::Adresse).contains("Tromsø"));
    QTest::keyClicks(filter, "xyz");
    EXPECT_EQ(grid()->model()->rowCount(), 0);
    EXPECT_TRUE(widget<QLabel>("lblNoData")->isVisible());
}

// The search hides rows but keeps their choice: the count stays, OK hands
// on the hidden tills too, and clearing the search shows them chosen again.
TEST_F(VelgInternkundeKasseTest, SearchKeepsTheChoiceOfHiddenTills) {
    std::vector<int> outside;  // rows outside Tromsø
    for (int r = 0; r < grid()->model()->rowCount() && outside.size() < 3; ++r)
        if (!cellText(r, OfferedTillsModel::Adresse).contains("Tromsø")) outside.push_back(r);
    ASSERT_EQ(outside.size(), 3u);
    QStringList chosenTills;
    for (int row : outside) {
        ctrlClick(row);
        chosenTills << cellText(row, OfferedTillsModel::Avdeling) + "/" +
                           cellText(row, OfferedTillsModel::Kassenr);
    }
    ASSERT_EQ(countText(), "3 valgt");

    QLineEdit* filter = widget<QLineEdit>("edFilter");
    QTest::keyClicks(filter, "Tromsø");
    ASSERT_GT(grid()->model()->rowCount(), 0);
    ASSERT_LT(grid()->model()->rowCount(), int(fleet.tills.size()) - 1);
    EXPECT_EQ(countText(), "3 valgt");
    EXPECT_TRUE(ok()->isEnabled());
    EXPECT_EQ(dialog->chosenTills().count(), 3);

    // Choosing a Tromsø till while searching adds to the hidden three.
    ctrlClick(0);
    EXPECT_EQ(countText(), "4 valgt");
    const QString tromsoTill =
        cellText(0, OfferedTillsModel::Avdeling) + "/" + cellText(0, OfferedTillsModel::Kassenr);

    filter->clear();
    EXPECT_EQ(countText(), "4 valgt");
    QStringList selectedNow;
    for (const QModelIndex& row : grid()->selectionModel()->selectedRows())
        selectedNow << cellText(row.row(), OfferedTillsModel::Avdeling) + "/" +
                           cellText(row.row(), OfferedTillsModel::Kassenr);
    QStringList expected = chosenTills;
    expected << tromsoTill;
    selectedNow.sort();
    expected.sort();
    EXPECT_EQ(selectedNow, expected);
}

// A column's filter drop-down, opened from the header's button, narrows the
// grid to the checked values and keeps the choice of the rows it hides.
TEST_F(VelgInternkundeKasseTest, ColumnFilterDropDownNarrowsAndKeepsTheChoice) {
    int outside = -1;
    for (int r = 0; r < grid()->model()->rowCount() && outside < 0; ++r)
        if (cellText(r, OfferedTillsModel::Avdeling) != "10") outside = r;
    ASSERT_GE(outside, 0);
    ctrlClick(outside);
    ASSERT_EQ(countText(), "1 valgt");

    auto* header = qobject_cast<OfferedTillsHeader*>(grid()->horizontalHeader());
    ASSERT_NE(header, nullptr);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      header->filterButtonRect(OfferedTillsModel::Avdeling).center());
    auto* popup = dialog->findChild<ValueFilterPopup*>();
    ASSERT_NE(popup, nullptr);
    QListWidget* list = popup->list();
    QStringList offered;
    for (int i = 1; i < list->count(); ++i) offered << list->item(i)->text();
    EXPECT_EQ(list->item(0)->text(), "(Alle)");
    EXPECT_TRUE(offered.contains("10"));
    EXPECT_EQ(offered.removeDuplicates(), 0);
    EXPECT_LE(list->height(),
              list->sizeHintForRow(0) * ValueFilterPopup::kVisibleItems + 2 * list->frameWidth());

    list->item(0)->setCheckState(Qt::Unchecked);  // (Alle) off: every value off
    list->item(1 + int(offered.indexOf("10")))->setCheckState(Qt::Checked);
    popup->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    ASSERT_GT(grid()->model()->rowCount(), 0);
    for (int r = 0; r < grid()->model()->rowCount(); ++r)
        EXPECT_EQ(cellText(r, OfferedTillsModel::Avdeling), "10");
    EXPECT_EQ(countText(), "1 valgt") << "the hidden till stays chosen";
    EXPECT_EQ(dialog->chosenTills().count(), 1);
}

// Execute runs the modal loop: OK gives the chosen tills, Escape nothing.
TEST_F(VelgInternkundeKasseTest, ExecuteReturnsTheChoiceOnOkAndNothingOnEscape) {
    dialog->hide();
    TKasseCollection tills;
    tills.add();
    QTimer::singleShot(0, dialog.get(), [this] {
        ctrlClick(0);
        QTest::keyClick(grid(), Qt::Key_Return);
    });
    ASSERT_TRUE(dialog->Execute(tills));
    ASSERT_EQ(tills.count(), 1);
    EXPECT_EQ(tills[0].Kassenr, cellText(0, OfferedTillsModel::Kassenr));

    QTimer::singleShot(0, dialog.get(), [this] { QTest::keyClick(grid(), Qt::Key_Escape); });
    EXPECT_FALSE(dialog->Execute(tills));
    EXPECT_TRUE(tills.isEmpty());
}

// A column offers at most a thousand values, in numeric order; the values
// come from the rows the other columns' filters let through.
TEST(OfferedTillsFilterTest, ValuesAreCappedSortedAndFollowTheOtherFilters) {
    OfferedTillsModel model;
    std::vector<OfferedTill> tills;
    for (int i = 0; i < 1200; ++i)
        tills.push_back({i, QString("Butikk"), i % 2 ? QString("Oslo") : QString("Bergen"),
                         QString::number(i), QString("1"), QString::number(i)});
    model.setTills(tills);
    OfferedTillsFilter filter;
    filter.setSourceModel(&model);
    QStringList values = filter.valuesOf(OfferedTillsModel::Avdeling);
    ASSERT_EQ(values.size(), OfferedTillsFilter::kMaxFilterValues);
    EXPECT_EQ(values.mid(0, 3), (QStringList{"0", "1", "2"}));
    EXPECT_EQ(values.back(), "999");

    filter.setColumnFilter(OfferedTillsModel::Adresse, {"Oslo"});
    EXPECT_EQ(filter.rowCount(), 600);
    values = filter.valuesOf(OfferedTillsModel::Avdeling);
    EXPECT_EQ(values.front(), "1");
    EXPECT_EQ(filter.valuesOf(OfferedTillsModel::Adresse), (QStringList{"Bergen", "Oslo"}))
        << "its own filter aside";
    filter.setColumnFilter(OfferedTillsModel::Adresse, {});
    EXPECT_EQ(filter.rowCount(), 0) << "nothing checked lets nothing through";
    filter.clearColumnFilter(OfferedTillsModel::Adresse);
    EXPECT_EQ(filter.rowCount(), 1200);
}

TEST(VelgInternkundeKasseEmptyTest, EmptyCatalogueShowsNoDataAndOnlyCancelEnds) {
    QTemporaryDir dir;
    tools::createSqliteDatabase(dir.filePath("c.db"), tools::sqliteCentralSchema());
    sql::Connection central(sqliteAt(dir.path(), "c.db"));
    central.open();
    const TillCatalogue catalogue(central);
    TfrmVelgInternkundeKasse dialog(catalogue);
    dialog.openTills();
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* noData = dialog.findChild<QLabel*>("lblNoData");
    ASSERT_NE(noData, nullptr);
    EXPECT_TRUE(noData->isVisible());
    EXPECT_EQ(noData->text(), "<Ingen data>");
    EXPECT_FALSE(dialog.findChild<QPushButton*>("OKBtn")->isEnabled());
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

// The chooser the main window hands to BuildTillList: a fresh dialog in
// multi-select mode; cancelling gives no tills.
TEST_F(VelgInternkundeKasseTest, ChooserShowsAMultiSelectDialogAndReportsCancel) {
    QWidget owner;
    VelgInternkundeKasseChooser chooser(&owner, catalogue);
    bool wasMulti = false;
    QTimer::singleShot(0, &owner, [&] {
        auto* shown = qobject_cast<TfrmVelgInternkundeKasse*>(QApplication::activeModalWidget());
        ASSERT_NE(shown, nullptr);
        wasMulti = shown->MultiSelect();
        shown->findChild<QPushButton*>("CancelBtn")->click();
    });
    TKasseCollection tills;
    EXPECT_FALSE(chooser.Execute(tills));
    EXPECT_TRUE(wasMulti);
    EXPECT_TRUE(owner.findChildren<TfrmVelgInternkundeKasse*>().isEmpty()) << "the dialog is released";
}

// A name as long as a real chain's: the dialog opens wide enough to show it
// whole (within the screen), and opens next time at the size a person left.
TEST_F(VelgInternkundeKasseTest, ChooserOpensWideEnoughForEveryNameAndRemembersTheSize) {
    const QString longName = QStringLiteral("Kjøpesenteret på Storøya, inngang vest");
    central.execute(QStringLiteral("UPDATE kunde SET ku_navn = :navn"), {{QStringLiteral("navn"), longName}});
    const QString memory = dir.filePath("window.ini");
    QWidget owner;
    const auto chooseAndCancel = [&](const std::function<void(TfrmVelgInternkundeKasse&)>& look) {
        VelgInternkundeKasseChooser chooser(&owner, catalogue, memory);
        QTimer::singleShot(0, &owner, [&] {
            auto* shown = qobject_cast<TfrmVelgInternkundeKasse*>(QApplication::activeModalWidget());
            ASSERT_NE(shown, nullptr);
            look(*shown);
            shown->findChild<QPushButton*>("CancelBtn")->click();
        });
        TKasseCollection tills;
        EXPECT_FALSE(chooser.Execute(tills));
    };
    chooseAndCancel([&](TfrmVelgInternkundeKasse& shown) {
        QTableView* table = shown.grid();
        EXPECT_GE(table->columnWidth(OfferedTillsModel::Navn),
                  table->fontMetrics().horizontalAdvance(longName));
        EXPECT_GT(shown.width(), 572) << "wider than its design size";
        EXPECT_LE(shown.width(), shown.screen()->availableGeometry().width());
        shown.resize(640, 520);  // as a person drags its corner
    });
    chooseAndCancel([&](TfrmVelgInternkundeKasse& shown) { EXPECT_EQ(shown.size(), QSize(640, 520)); });
}

}  // namespace
