// The grid on a fleet large enough that work growing with the rows, or with
// the square of the open groups, would show: what the view keeps between
// refreshes must stay bounded by what it shows.
#include "testsupport/GeneratedFleet.h"
#include "testsupport/GridGestures.h"
#include "ui/GroupByPanel.h"
#include "ui/SettingsGrid.h"
#include "ui/SettingsGridModel.h"
#include "ui/SettingsGridView.h"
#include "workbench/SettingsWorkbench.h"

#include <QAction>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

using namespace tamrik;
using namespace tamrik::testing;

namespace {

class SettingsGridScaleTest : public ::testing::Test {
protected:
    static constexpr int kTills = 48;  // six departments of eight tills
    static constexpr int kSettings = 120;

    void SetUp() override {
        const auto fleet = generateFleet(kTills, kSettings);
        wb.memKasse().empty();
        for (const GeneratedTill& g : fleet) ASSERT_TRUE(wb.memKasse().append(g.till));
        for (const GeneratedTill& g : fleet)
            wb.LoadSettingsRows(g.till.Ik_Avdelingsnummer, g.till.Ik_Kassenummer, g.lines);
        ASSERT_EQ(wb.memInnstilling().count(), kTills * kSettings);
        grid.resize(1000, 600);
        grid.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    }

    SettingsGridView& view() { return *grid.viewMain(); }
    SettingsGridModel& model() { return grid.model(); }

    int groupCount(const QModelIndex& parent = {}) {
        int groups = 0;
        for (int r = 0; r < model().rowCount(parent); ++r) {
            const QModelIndex child = model().index(r, 0, parent);
            if (!model().isGroupRow(child)) break;
            groups += 1 + groupCount(child);
        }
        return groups;
    }

    // A person focuses each department's row and presses "*".
    void starOnEveryDepartment() {
        for (int r = 0; r < model().rowCount(); ++r) {
            view().setCurrentIndex(model().index(r, 0));
            QTest::keyClick(&view(), Qt::Key_Asterisk);
        }
        QCoreApplication::processEvents();
    }

    SettingsWorkbench wb;
    SettingsGrid grid{wb.memInnstilling()};
};

TEST_F(SettingsGridScaleTest, StarOpensEveryGroupBelowAndKeepsOnlyTheGroupsPersistent) {
    starOnEveryDepartment();

    // Every group is open: a department's last till's last setting is shown.
    const QModelIndex lastDepartment = model().index(model().rowCount() - 1, 0);
    QModelIndex group = lastDepartment;
    while (model().isGroupRow(model().index(0, 0, group))) {
        EXPECT_TRUE(view().isExpanded(group)) << group.data().toString().toStdString();
        group = model().index(model().rowCount(group) - 1, 0, group);
    }
    EXPECT_TRUE(view().isExpanded(group));
    EXPECT_TRUE(view().visualRect(model().index(0, 1, group)).isValid() ||
                view().indexBelow(group).isValid());

    // One persistent index per open group (and the focus), none per settings row.
    const int groups = groupCount();
    EXPECT_LE(model().persistentIndexCount(), groups + 10) << "groups: " << groups;
    EXPECT_LT(model().persistentIndexCount(), kTills * kSettings / 20);
}

TEST_F(SettingsGridScaleTest, ARegroupByDragKeepsThePersistentIndexesFew) {
    starOnEveryDepartment();
    GroupByPanel* panel = grid.groupPanel();
    dragHeaderIntoGroupPanel(*grid.viewMain(), *panel, SettingsField::Seksjon,
                             QPoint(panel->width() - 10, panel->height() / 2));
    QCoreApplication::processEvents();

    ASSERT_EQ(model().grouping(),
              QList<SettingsField>({SettingsField::Ik_Avdelingsnummer, SettingsField::Ik_Kassenummer,
                                    SettingsField::Type, SettingsField::Seksjon}));
    // The open groups stay open; the new level's groups start closed.
    EXPECT_TRUE(view().isExpanded(model().index(0, 0)));
    const int groups = groupCount();
    EXPECT_LE(model().persistentIndexCount(), groups + 10);
    EXPECT_LT(model().persistentIndexCount(), kTills * kSettings / 20);

    // "Vis kun linjer med endringer" and back, as the next command.
    wb.showOnlyChangedLines(true);
    wb.showOnlyChangedLines(false);
    EXPECT_LE(model().persistentIndexCount(), groups + 10);
}

TEST_F(SettingsGridScaleTest, AGroupRowsCaptionRunsAcrossTheRow) {
    // The caption is wider than the group column: it must not be cut at
    // that column's edge.
    view().scrollToTop();
    const QModelIndex department = model().index(0, 0);
    const QRect row = view().visualRect(department);
    const int groupColumnEnd = view().columnWidth(SettingsGridModel::kGroupColumn);
    const QImage picture = view().viewport()->grab().toImage();
    const QRgb background = picture.pixel(picture.width() - 2, row.center().y());
    int inkBeyondGroupColumn = 0;
    for (int x = groupColumnEnd + 2; x < groupColumnEnd + 120 && x < picture.width(); ++x)
        for (int y = row.top(); y <= row.bottom(); ++y)
            if (picture.pixel(x, y) != background) ++inkBeyondGroupColumn;
    EXPECT_GT(inkBeyondGroupColumn, 20) << department.data().toString().toStdString();

    // A click anywhere on the row selects the group row.
    QTest::mouseClick(view().viewport(), Qt::LeftButton, {}, QPoint(groupColumnEnd + 300, row.center().y()));
    EXPECT_TRUE(model().isGroupRow(view().currentIndex()));
    EXPECT_EQ(view().currentIndex().row(), 0);
}

}  // namespace
