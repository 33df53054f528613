#include "ui/SettingsGridModel.h"

#include "support/Error.h"
#include "testsupport/CheckedModel.h"
#include "testsupport/QtPrinters.h"
#include "testsupport/SettingsFixtures.h"
#include "ui/SettingsGridColumns.h"
#include "ui/SettingsGridRows.h"

#include <QBrush>
#include <QItemSelectionModel>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <ostream>

using namespace tamrik;
using namespace tamrik::testing;

namespace {

constexpr QRgb kChanged = 0xC3F5AF;
constexpr QRgb kRemoval = 0xF8BEBE;

class GridModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        wb.memKasse().empty();
        for (const TillRow& t : {t10_1, t10_2, t2_1}) ASSERT_TRUE(wb.memKasse().append(t));
    }

    int col(SettingsField f) const { return SettingsGridModel::columnOf(f); }

    // The rows a person sees with every group open: group captions indented
    // by level, settings rows as "Seksjon/Navn".
    QStringList visibleTree(const QModelIndex& parent = {}, const QString& indent = {}) const {
        QStringList out;
        for (int r = 0; r < model.rowCount(parent); ++r) {
            const QModelIndex i = model.index(r, 0, parent);
            if (model.isGroupRow(i)) {
                out << indent + i.data().toString();
                out << visibleTree(i, indent + "  ");
            } else {
                out << indent + model.index(r, col(SettingsField::Seksjon), parent).data().toString() + "/" +
                           model.index(r, col(SettingsField::Navn), parent).data().toString();
            }
        }
        return out;
    }

    QStringList namesInDisplayOrder() const {
        QStringList out;
        for (int recId : model.displayOrder()) out << table.findByRecId(recId)->Navn;
        return out;
    }

    QVariant cell(int recId, SettingsField f, int role = Qt::DisplayRole) const {
        return model.indexOfRecId(recId, col(f)).data(role);
    }

    QColor background(int recId) const {
        const QVariant v = cell(recId, SettingsField::Navn, Qt::BackgroundRole);
        return v.isValid() ? v.value<QBrush>().color() : QColor();
    }

    const TillRow t10_1 = till(1, "10", "1", "Storgata");
    const TillRow t10_2 = till(1, "10", "2", "Storgata");
    const TillRow t2_1 = till(2, "2", "1", "Torget");
    SettingsWorkbench wb;
    SettingsTable& table = wb.memInnstilling();
    SettingsGridModel model{table};
    CheckedModel checkedModel{&model};
};

TEST_F(GridModelTest, StartsGroupedByDepartmentTillAndTypeWithCaptionsAndCounts) {
    addRow(table, t2_1, "Kasse", "Skuff", "1");
    addRow(table, t10_1, "Kasse", "Skriver", "1");
    addRow(table, t10_1, "Pos", "Lyd", "0", std::nullopt, HandlingIngenEndring, typeRegisteret());
    addRow(table, t10_2, "Kasse", "Skriver", "0");

    EXPECT_EQ(model.grouping(), QList<SettingsField>({SettingsField::Ik_Avdelingsnummer,
                                                      SettingsField::Ik_Kassenummer, SettingsField::Type}));
    // Numbers in numeric order: "2" before "10"; rows keep table order.
    EXPECT_EQ(visibleTree(), QStringList({
                                 "Avd.nr. : 2 (1)",
                                 "  Kassenr. : 1 (1)",
                                 "    Type : TamrikPOS.ini (1)",
                                 "      Kasse/Skuff",
                                 "Avd.nr. : 10 (3)",
                                 "  Kassenr. : 1 (2)",
                                 "    Type : Registeret (1)",
                                 "      Pos/Lyd",
                                 "    Type : TamrikPOS.ini (1)",
                                 "      Kasse/Skriver",
                                 "  Kassenr. : 2 (1)",
                                 "    Type : TamrikPOS.ini (1)",
                                 "      Kasse/Skriver",
                             }));
}

TEST_F(GridModelTest, GroupingCommandsGiveAFlatListAndRestoreExactlyTheThreeLevels) {
    addRow(table, t2_1, "B", "b", "1");
    addRow(table, t10_1, "A", "a", "1");

    model.clearGrouping();
    EXPECT_TRUE(model.grouping().isEmpty());
    EXPECT_EQ(visibleTree(), QStringList({"B/b", "A/a"})) << "one flat list in table order";

    model.groupBy(SettingsField::Seksjon, 0);
    model.groupBy(SettingsField::Navn);
    model.groupByDepartmentTillAndType();
    EXPECT_EQ(model.grouping(), QList<SettingsField>({SettingsField::Ik_Avdelingsnummer,
                                                      SettingsField::Ik_Kassenummer, SettingsField::Type}));
    EXPECT_EQ(visibleTree().first(), "Avd.nr. : 2 (1)");
}

TEST_F(GridModelTest, RowColoursFollowChangedFlagAndRemovalWhichWins) {
    struct Case {
        const char* what;
        std::optional<QString> ny;
        int handling;
        QColor expected;
    };
    const Case cases[] = {
        {"unchanged", std::nullopt, HandlingIngenEndring, QColor()},
        {"changed", "2", HandlingEndre, QColor(kChanged)},
        {"changed and removed", "2", HandlingFjern, QColor(kRemoval)},
        {"removed only", std::nullopt, HandlingFjern, QColor(kRemoval)},
        {"changed after Ikke slett", "2", HandlingIngenEndring, QColor(kChanged)},
        {"Endre with the current value", "1", HandlingEndre, QColor()},
    };
    for (const Case& c : cases) {
        const int recId = addRow(table, t10_1, "S", c.what, "1", c.ny, c.handling);
        EXPECT_EQ(background(recId), c.expected) << c.what;
        // Whole rows are coloured, not only one cell.
        const QVariant other = cell(recId, SettingsField::Ik_Avdelingsnummer, Qt::BackgroundRole);
        EXPECT_EQ(other.isValid() ? other.value<QBrush>().color() : QColor(), c.expected) << c.what;
    }
}

TEST_F(GridModelTest, ActionCodesShowTheirTexts) {
    const std::pair<std::optional<int>, QString> cases[] = {
        {std::nullopt, "Ingen endring"}, {0, "Ingen endring"}, {1, "Endre"}, {2, "Fjern"}};
    for (const auto& [code, text] : cases) {
        const int recId = addRow(table, t10_1, "S", text, "1", std::nullopt, code);
        EXPECT_EQ(cell(recId, SettingsField::Handling).toString(), text);
    }
}

TEST_F(GridModelTest, OnlyNewValueAndActionAreEditable) {
    const int recId = addRow(table, t10_1, "S", "n", "1");
    for (const SettingsGridColumn& c : settingsGridColumns()) {
        const QModelIndex i = model.indexOfRecId(recId, col(c.field));
        const bool editable = c.field == SettingsField::NyVerdi || c.field == SettingsField::Handling;
        EXPECT_EQ(bool(i.flags() & Qt::ItemIsEditable), editable) << c.objectName;
        if (!editable) {
            EXPECT_FALSE(model.setData(i, "x")) << c.objectName;
        }
    }
    EXPECT_EQ(table.findByRecId(recId)->GammelVerdi, "1");
    EXPECT_FALSE(model.isGroupRow(model.indexOfRecId(recId)));
    EXPECT_FALSE(model.index(0, col(SettingsField::NyVerdi)).flags() & Qt::ItemIsEditable) << "group row";
}

TEST_F(GridModelTest, NewValueRunsTheTableRulesAndColoursTheRow) {
    const int recId = addRow(table, t10_1, "S", "n", "1");
    wb.clearDirty();
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy layout(&model, &QAbstractItemModel::layoutChanged);

    ASSERT_TRUE(model.setData(model.indexOfRecId(recId, col(SettingsField::NyVerdi)), "2"));
    EXPECT_EQ(cell(recId, SettingsField::Handling).toString(), "Endre");
    EXPECT_EQ(cell(recId, SettingsField::NyVerdi).toString(), "2");
    EXPECT_EQ(background(recId), QColor(kChanged));
    EXPECT_TRUE(wb.IsDirty());
    EXPECT_EQ(changed.count(), 1) << "one row changed, announced as such";
    EXPECT_EQ(layout.count(), 0);

    // The current value again: still "Endre", but no longer changed.
    ASSERT_TRUE(model.setData(model.indexOfRecId(recId, col(SettingsField::NyVerdi)), "1"));
    EXPECT_EQ(cell(recId, SettingsField::Handling).toString(), "Endre");
    EXPECT_EQ(background(recId), QColor());
}

TEST_F(GridModelTest, PickingAnActionSetsOnlyTheCode) {
    const int recId = addRow(table, t10_1, "S", "n", "1", "2", HandlingEndre);
    const QModelIndex handling = model.indexOfRecId(recId, col(SettingsField::Handling));
    ASSERT_TRUE(model.setData(handling, "Fjern"));
    EXPECT_EQ(background(recId), QColor(kRemoval));
    ASSERT_TRUE(model.setData(handling, HandlingIngenEndring));
    EXPECT_EQ(table.findByRecId(recId)->NyVerdi, QString("2")) << "the new value stays";
    EXPECT_EQ(background(recId), QColor(kChanged));
    EXPECT_FALSE(model.setData(handling, 7));
    EXPECT_FALSE(model.setData(handling, "Slett"));
    EXPECT_EQ(table.findByRecId(recId)->handlingCode(), HandlingIngenEndring);
}

TEST_F(GridModelTest, ChangedLinesViewShowsOnlyChangedAndRemovedRows) {
    addRow(table, t10_1, "S", "same", "1");
    const int changed = addRow(table, t10_1, "S", "changed", "1", "2", HandlingEndre);
    addRow(table, t10_2, "S", "removed", "1", std::nullopt, HandlingFjern);
    addRow(table, t10_2, "S", "endre-uten-endring", "1", "1", HandlingEndre);

    wb.showOnlyChangedLines(true);
    EXPECT_EQ(namesInDisplayOrder(), QStringList({"changed", "removed"}));
    EXPECT_EQ(visibleTree().first(), "Avd.nr. : 10 (2)");

    // Set back to its current value, the row leaves the view when posted.
    ASSERT_TRUE(model.setData(model.indexOfRecId(changed, col(SettingsField::NyVerdi)), "1"));
    EXPECT_EQ(namesInDisplayOrder(), QStringList({"removed"}));

    wb.showOnlyChangedLines(false);
    EXPECT_EQ(model.displayedRowCount(), 4);
}

TEST_F(GridModelTest, SortingIsLocaleAwareIgnoresCaseAndBreaksTiesByTheExactText) {
    model.clearGrouping();
    model.setCollationLocale(QLocale(QLocale::NorwegianBokmal, QLocale::Norway));
    for (const char* name : {"Ål", "zebra", "beta", "Æser", "Beta", "Øl", "apple", "alfa"})
        addRow(table, t10_1, "S", QString::fromUtf8(name), "1");
    model.sort(col(SettingsField::Navn), Qt::AscendingOrder);
    EXPECT_EQ(namesInDisplayOrder(),
              QStringList({"alfa", "apple", "Beta", "beta", "zebra", QString::fromUtf8("Æser"),
                           QString::fromUtf8("Øl"), QString::fromUtf8("Ål")}))
        << "Norwegian letters after z, letter case ignored, ties by the exact text whatever the table order";
    model.sort(col(SettingsField::Navn), Qt::DescendingOrder);
    EXPECT_EQ(namesInDisplayOrder().first(), QString::fromUtf8("Ål"));
}

TEST_F(GridModelTest, SortBySectionAndNameKeepsTheGrouping) {
    addRow(table, t10_2, "B", "x", "1");
    addRow(table, t10_1, "b", "b", "1");
    addRow(table, t10_1, "A", "z", "1");
    addRow(table, t10_1, "B", "a", "1");
    addRow(table, t10_1, "A", "y", "1", std::nullopt, HandlingIngenEndring, typeRegisteret());
    model.sort(col(SettingsField::GammelVerdi), Qt::DescendingOrder);

    const QItemSelectionModel selection(&model);
    SettingsGridRows order(model, selection);
    order.sortBySectionAndName();
    EXPECT_EQ(model.sortKeys(),
              QList<SettingsGridModel::SortKey>({{SettingsField::Seksjon}, {SettingsField::Navn}}));
    // Till 1 before till 2; within till 1 the type "Registeret" first; then
    // sections ignoring case ("b" and "B" tie, sorted by name).
    EXPECT_EQ(namesInDisplayOrder(), QStringList({"y", "z", "a", "b", "x"}));
}

TEST_F(GridModelTest, SelectedRowsComeInDisplayOrderWithoutGroupRows) {
    const int a = addRow(table, t2_1, "S", "a", "1");
    const int b = addRow(table, t10_1, "S", "b", "1");
    const int c = addRow(table, t10_2, "S", "c", "1");
    QItemSelectionModel selection(&model);
    SettingsGridRows order(model, selection);
    EXPECT_TRUE(order.selectedRecIds().empty());

    for (int recId : {a, c, b})
        selection.select(model.indexOfRecId(recId), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection.select(model.index(0, 0),
                     QItemSelectionModel::Select | QItemSelectionModel::Rows);  // a group row
    EXPECT_EQ(order.selectedRecIds(), std::vector<int>({a, b, c}));

    // After "Ingen gruppering" the same rows stay selected.
    model.clearGrouping();
    EXPECT_EQ(order.selectedRecIds(), std::vector<int>({a, b, c}));
}

TEST_F(GridModelTest, ColumnFilterNarrowsTheDisplayOrderAndOffersTheRemainingValues) {
    addRow(table, t10_1, "Kasse", "a", "1");
    addRow(table, t10_1, "Pos", "b", "1");
    addRow(table, t2_1, "Kasse", "c", "1");
    addRow(table, t2_1, "Bong", "d", "");
    EXPECT_FALSE(model.columnFilterActive());
    EXPECT_EQ(model.filterValues(SettingsField::Seksjon), QStringList({"Bong", "Kasse", "Pos"}));

    model.setColumnFilter(SettingsField::Seksjon, {"Kasse", "Bong"});
    EXPECT_TRUE(model.columnFilterActive());
    // Every group is collapsed here (no view): the rows are there all the same.
    EXPECT_EQ(namesInDisplayOrder(), QStringList({"c", "d", "a"}));  // department 2 before 10
    EXPECT_EQ(model.filterValues(SettingsField::Navn), QStringList({"a", "c", "d"}));
    EXPECT_EQ(model.filterValues(SettingsField::Seksjon), QStringList({"Bong", "Kasse", "Pos"}))
        << "a column's own filter does not narrow its list";

    model.setColumnFilter(SettingsField::GammelVerdi, {""});
    EXPECT_EQ(namesInDisplayOrder(), QStringList({"d"}));
    EXPECT_EQ(visibleTree(), QStringList({"Avd.nr. : 2 (1)", "  Kassenr. : 1 (1)",
                                          "    Type : TamrikPOS.ini (1)", "      Bong/d"}));

    model.clearColumnFilters();
    EXPECT_FALSE(model.columnFilterActive());
    EXPECT_EQ(model.displayedRowCount(), 4);
}

TEST_F(GridModelTest, DisplaySuspensionGivesOneRefreshAtItsEnd) {
    addRow(table, t10_1, "S", "a", "1");
    QSignalSpy layout(&model, &QAbstractItemModel::layoutChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    {
        DisplaySuspension outer(table);
        DisplaySuspension inner(table);
        for (int i = 0; i < 5; ++i) addRow(table, t10_2, "S", QString::number(i), "1");
        table.first();
        table.edit();
        table.setHandling(HandlingFjern);
        table.post();
        EXPECT_EQ(layout.count() + reset.count() + changed.count(), 0);
    }
    EXPECT_EQ(layout.count() + reset.count(), 1);
    EXPECT_EQ(model.displayedRowCount(), 6);
}

TEST_F(GridModelTest, RowsReadDuringASuspensionAreNeverStale) {
    const int a = addRow(table, t10_1, "S", "a", "1");
    DisplaySuspension suspended(table);
    table.empty();
    // The view may paint before the refresh comes: it must not read past
    // the emptied table.
    EXPECT_FALSE(model.indexOfRecId(a).isValid());
    model.clearGrouping();
    EXPECT_EQ(model.displayedRowCount(), 0);
}

}  // namespace

TEST_F(GridModelTest, TheNewValueCellRefusesTextThatCannotStandOnOneLine) {
    const int r = addRow(table, t10_1, "POS", "A", "1");
    const QModelIndex cell = model.indexOfRecId(r, col(SettingsField::NyVerdi));
    QStringList refused;
    QObject::connect(&model, &SettingsGridModel::editRefused, [&](const QString& m) { refused << m; });
    EXPECT_FALSE(model.setData(cell, QString("x\r\n[POS]\r\nC=hacked")))
        << "refused without a throw through Qt";
    EXPECT_EQ(refused.size(), 1);
    EXPECT_FALSE(table.findByRecId(r)->NyVerdi.has_value()) << "nothing written";
    EXPECT_TRUE(model.setData(cell, QString("x")));
}
