#include "testsupport/TillFixtures.h"
#include "ui/TillStatesView.h"
#include "ui/UpdateReviewDialog.h"
#include "workbench/SettingsWorkbench.h"

#include <gtest/gtest.h>
#include <QHeaderView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

namespace tamrik::testing {
namespace {

const QStringList kDepartments = {"190", "20", "200", "3"};
const QStringList kAscending = {"3", "20", "190", "200"};
const QStringList kDescending = {"200", "190", "20", "3"};

// A click on a column's header, as a person sorts a list.
void clickHeader(QHeaderView* header, int column) {
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                             header->height() / 2));
}

// The Status tab lists the tills of the last fetch; its department numbers
// sort by value, both ways, when their header is clicked.
TEST(NumberSortTest, TheStatusTabSortsDepartmentsAsNumbers) {
    SettingsWorkbench wb;
    wb.memKasse().empty();
    for (int i = 0; i < kDepartments.size(); ++i)
        ASSERT_TRUE(wb.memKasse().append(till(i + 1, kDepartments[i], "1")));
    TillStatesView view(wb);
    view.resize(800, 400);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    auto* list = view.findChild<QTreeWidget*>("lstTilstander");
    ASSERT_NE(list, nullptr);
    const auto departments = [list] {
        QStringList shown;
        for (int i = 0; i < list->topLevelItemCount(); ++i) shown << list->topLevelItem(i)->text(0);
        return shown;
    };
    ASSERT_EQ(departments(), kDepartments) << "the fetch's order at first";

    clickHeader(list->header(), 0);
    EXPECT_EQ(departments(), kAscending);
    clickHeader(list->header(), 0);
    EXPECT_EQ(departments(), kDescending);
}

// The review's till list sorts its numbers by value, and a row still stands
// for its own till once sorted.
TEST(NumberSortTest, TheReviewSortsDepartmentsAsNumbersAndARowKeepsItsTill) {
    UpdateReviewDialog review(int(kDepartments.size()));
    std::vector<TillPlan> plans;
    for (const QString& department : kDepartments) {
        TillPlan plan;
        plan.department = department;
        plan.till = "1";
        plan.currentFile = {"[Kasse]", "Avdeling=" + department};
        plan.newFile = plan.currentFile;
        plans.push_back(plan);
    }
    review.addPlans(plans);
    review.finishPlan();
    review.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&review));
    QTableWidget* table = review.tillTable();
    const auto departments = [table] {
        QStringList shown;
        for (int r = 0; r < table->rowCount(); ++r) shown << table->item(r, 0)->text();
        return shown;
    };
    ASSERT_EQ(departments(), kDepartments);

    clickHeader(table->horizontalHeader(), 0);
    EXPECT_EQ(departments(), kAscending);
    clickHeader(table->horizontalHeader(), 0);
    EXPECT_EQ(departments(), kDescending);

    // The row now first is department 200's.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                      table->visualItemRect(table->item(0, 1)).center());
    QSignalSpy asked(&review, &UpdateReviewDialog::historyRequested);
    QTest::mouseClick(review.btnHistorikk(), Qt::LeftButton);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.front().front().toString(), "200");
}

}  // namespace
}  // namespace tamrik::testing
