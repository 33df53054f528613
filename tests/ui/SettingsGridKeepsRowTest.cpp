// The grid keeps the row a person works on: after a gesture that rearranges
// the rows, the current row is still current, selected and on screen.
#include "testsupport/SettingsFixtures.h"
#include "ui/HeaderFilterPopup.h"
#include "ui/SettingsGrid.h"
#include "ui/SettingsGridHeader.h"
#include "ui/SettingsGridModel.h"
#include "ui/SettingsGridView.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <functional>

#include <gtest/gtest.h>

using namespace tamrik;
using namespace tamrik::testing;

namespace {

// 12 tills times 2 sections times 12 names makes 288 rows.
constexpr int kTills = 12;
constexpr int kNames = 12;

// Twelve tills with a "Kasse" and a "Pos" section each: many screens of
// rows, every group open, a changed row on every till.
class GridKeepsRowTest : public ::testing::Test {
protected:
    // Each till is department 10·t with till "1". Only name N07 (names N01 to N12, two digits
    // each) is changed, from "1" to "2" with HandlingEndre; the target is that row in till 9's
    // "Pos" section, that is department 90.
    void SetUp() override {
        for (int t = 1; t <= kTills; ++t) {
            const TillRow tillRow = till(t, QString::number(10 * t), "1");
            for (const char* seksjon : {"Kasse", "Pos"})
                for (int n = 1; n <= kNames; ++n) {
                    const bool changed = n == 7;
                    const int recId =
                        addRow(table, tillRow, seksjon, QStringLiteral("N%1").arg(n, 2, 10, QChar('0')), "1",
                               changed ? std::optional<QString>("2") : std::nullopt,
                               changed ? HandlingEndre : HandlingIngenEndring);
                    if (t == 9 && changed && QLatin1String(seksjon) == QLatin1String("Pos")) target = recId;
                }
        }
        // At 300 pixels high only a few of the 288 rows fit on screen, so keeping the target in
        // sight is a real test.
        grid.resize(900, 300);
        grid.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
        // Every group is opened, so the target row is reachable without expanding its group first.
        grid.pmiAapneAlleGrupper()->trigger();
        clickTargetRow();
    }

    SettingsGridView& view() { return *grid.viewMain(); }
    SettingsGridModel& model() { return grid.model(); }

    // The person scrolls to the row and clicks it.
    void clickTargetRow() {
        const QModelIndex row =
            model().indexOfRecId(target, SettingsGridModel::columnOf(SettingsField::Navn));
        // Centred first, so the click at the row's visual centre lands inside the viewport.
        view().scrollTo(row, QAbstractItemView::PositionAtCenter);
        QTest::mouseClick(view().viewport(), Qt::LeftButton, {}, view().visualRect(row).center());
        // After the click the view's current index must map back to the target record.
        ASSERT_EQ(model().recIdAt(view().currentIndex()), target);
    }

    void clickHeader(SettingsField field) {
        QHeaderView* header = view().header();
        const int column = SettingsGridModel::columnOf(field);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + 8, header->height() / 2));
    }

    // Opens a column's filter from its header button and unchecks one value.
    void filterOut(SettingsField field, const QString& value) {
        SettingsGridHeader* header = view().gridHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          header->filterButtonRect(SettingsGridModel::columnOf(field)).center());
        // The filter popup is looked up among the view's children once the header button has been
        // clicked.
        auto* popup = view().findChild<HeaderFilterPopup*>();
        ASSERT_NE(popup, nullptr);
        // The value must appear exactly once in the popup's list, so unchecking it hides only that
        // section.
        const auto items = popup->list()->findItems(value, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1);
        items.front()->setCheckState(Qt::Unchecked);
        // OK applies the unchecked value as the column's filter.
        QTest::mouseClick(popup->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok),
                          Qt::LeftButton);
    }

    void expectTargetKeptInSight(const char* gesture) {
        SCOPED_TRACE(gesture);
        const QModelIndex current = view().currentIndex();
        EXPECT_EQ(model().recIdAt(current), target) << "the current row stays";
        EXPECT_TRUE(view().selectionModel()->isSelected(current)) << "and selected";
        // The whole visual rectangle must lie inside the viewport, not just part of it.
        const QRect shown = view().visualRect(current);
        EXPECT_TRUE(view().viewport()->rect().contains(shown)) << "and on screen, at " << shown.y();
        // The table's own current record has to follow the view as well.
        EXPECT_EQ(table.currentRecId(), target);
    }

    // Members initialise in declaration order: table refers to the workbench and grid to the
    // table, so this order must be kept.
    SettingsWorkbench wb;
    SettingsTable& table = wb.memInnstilling();
    SettingsGrid grid{table};
    int target = 0;
};

TEST_F(GridKeepsRowTest, EachGestureThatRearrangesTheRowsKeepsTheCurrentRowInSight) {
    // The gestures run one after another, each on the state the previous one left; filtering out
    // "Kasse" keeps the target, which is a "Pos" row.
    const std::vector<std::pair<const char*, std::function<void()>>> gestures = {
        {"sorting by a header", [&] { clickHeader(SettingsField::GammelVerdi); }},
        {"sorting the other way", [&] { clickHeader(SettingsField::GammelVerdi); }},
        {"Gruppering: Ingen gruppering", [&] { grid.pmiIngengruppering()->trigger(); }},
        {"Gruppering: Avd.nr , kassenr, type", [&] { grid.pmiAvdnrKassenrType()->trigger(); }},
        {"a header filter", [&] { filterOut(SettingsField::Seksjon, "Kasse"); }},
    };
    for (const auto& [name, gesture] : gestures) {
        // The row's top in pixels before the gesture; afterwards the row must sit at that same
        // height, not merely somewhere on screen.
        const int placeBefore = view().visualRect(view().currentIndex()).top();
        gesture();
        // Queued events are let run so that any deferred re-layout or scrolling has happened
        // before the row is checked.
        QCoreApplication::processEvents();
        expectTargetKeptInSight(name);
        EXPECT_EQ(view().visualRect(view().currentIndex()).top(), placeBefore) << name << ": where it was";
    }
}

// A filter that hides the current row leaves it; taking the filter away
// brings the person back to it.
TEST_F(GridKeepsRowTest, TheRowComesBackIntoSightWhenAFilterThatHidItGoes) {
    filterOut(SettingsField::Seksjon, "Pos");
    QCoreApplication::processEvents();
    // With "Pos" filtered out the target has no index in the model.
    EXPECT_EQ(model().indexOfRecId(target), QModelIndex());
    SettingsGridHeader* header = view().gridHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      header->filterButtonRect(SettingsGridModel::columnOf(SettingsField::Seksjon)).center());
    auto* popup = view().findChild<HeaderFilterPopup*>();
    ASSERT_NE(popup, nullptr);
    // btnFjernFilter takes the Seksjon filter away.
    QTest::mouseClick(popup->findChild<QPushButton*>("btnFjernFilter"), Qt::LeftButton);
    QCoreApplication::processEvents();
    expectTargetKeptInSight("the filter taken away");
}

}  // namespace
