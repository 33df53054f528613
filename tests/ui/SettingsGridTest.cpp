#include "ui/SettingsGrid.h"

#include "testsupport/CheckedModel.h"
#include "testsupport/GridGestures.h"
#include "testsupport/QtPrinters.h"
#include "testsupport/SettingsFixtures.h"
#include "ui/GroupByPanel.h"
#include "ui/HeaderFilterPopup.h"
#include "ui/SettingsGridColumns.h"
#include "ui/SettingsGridHeader.h"
#include "ui/SettingsGridModel.h"
#include "ui/SettingsGridView.h"
#include "workbench/GridRows.h"
#include "workbench/HeadlessGridRows.h"

#include <QAction>
#include <QApplication>
#include <QBrush>
#include <QComboBox>
#include <QHeaderView>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <QToolTip>

#include <limits>

#include <gtest/gtest.h>

using namespace tamrik;
using namespace tamrik::testing;

namespace {

// The grid as a person meets it: shown, with rows of two tills.
class SettingsGridTest : public ::testing::Test {
protected:
    void SetUp() override {
        wb.memKasse().empty();
        ASSERT_TRUE(wb.memKasse().append(t1));
        ASSERT_TRUE(wb.memKasse().append(t2));
        a = addRow(table, t1, "Kasse", "Skriver", "1");
        b = addRow(table, t1, "Kasse", "Skuff", "0");
        c = addRow(table, t2, "Pos", "Lyd", "1");
        grid.resize(900, 500);
        grid.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    }

    SettingsGridView& view() { return *grid.viewMain(); }
    SettingsGridModel& model() { return grid.model(); }
    int col(SettingsField f) { return SettingsGridModel::columnOf(f); }

    QStringList headerTexts() {
        QStringList out;
        QHeaderView* h = view().header();
        for (int visual = 0; visual < h->count(); ++visual) {
            const int logical = h->logicalIndex(visual);
            if (!h->isSectionHidden(logical) && logical != SettingsGridModel::kGroupColumn)
                out << model().headerData(logical, Qt::Horizontal).toString();
        }
        return out;
    }

    QColor background(int recId) {
        const QVariant v = model().indexOfRecId(recId, col(SettingsField::Navn)).data(Qt::BackgroundRole);
        return v.isValid() ? v.value<QBrush>().color() : QColor();
    }

    const TillRow t1 = till(1, "10", "1");
    const TillRow t2 = till(2, "20", "1");
    SettingsWorkbench wb;
    SettingsTable& table = wb.memInnstilling();
    SettingsGrid grid{table};
    CheckedModel checkedModel{&grid.model()};
    int a = 0, b = 0, c = 0;
};

TEST_F(SettingsGridTest, GroupedColumnsLeaveTheHeaderRowAndShowInTheGroupPanel) {
    EXPECT_EQ(headerTexts(),
              QStringList({"Avdeling", "Seksjon", "Innstilling", "Gjeldende verdi", "Ny verdi", "Handling"}));
    EXPECT_EQ(grid.groupPanel()->captions(), QStringList({"Avd.nr. ▲", "Kassenr. ▲", "Type ▲"}));

    grid.pmiIngengruppering()->trigger();
    EXPECT_EQ(headerTexts(), QStringList({"Avd.nr.", "Kassenr.", "Avdeling", "Type", "Seksjon", "Innstilling",
                                          "Gjeldende verdi", "Ny verdi", "Handling"}));
    EXPECT_TRUE(grid.groupPanel()->captions().isEmpty());
    EXPECT_EQ(model().rowCount(), 3);

    grid.pmiAvdnrKassenrType()->trigger();
    EXPECT_EQ(grid.groupPanel()->captions(), QStringList({"Avd.nr. ▲", "Kassenr. ▲", "Type ▲"}));
}

// Every shown column fits its caption (with the sort arrow and the filter
// button) and the values it shows, grouped and flat.
TEST_F(SettingsGridTest, ColumnsFitTheirCaptionsAndValues) {
    addRow(table, t1, "Appearance", "BankTerminalTimeout", "30");
    view().resize(view().width() - 1, view().height());  // widths are worked out on resize and regrouping
    for (const bool flat : {false, true}) {
        if (flat) model().setGrouping({});
        QHeaderView* h = view().header();
        const QFontMetrics text(view().font());
        for (int column = 1; column < model().columnCount(); ++column) {
            if (view().isColumnHidden(column)) continue;
            const QString caption = model().headerData(column, Qt::Horizontal).toString();
            EXPECT_GE(h->sectionSize(column), QFontMetrics(h->font()).horizontalAdvance(caption) + 40)
                << caption.toStdString() << (flat ? " flat" : " grouped");
            for (int p = 0; p < model().displayedRowCount(); ++p) {
                const QString value = SettingsGridModel::displayText(*model().displayedRow(p),
                                                                     *SettingsGridModel::fieldOf(column));
                EXPECT_GE(h->sectionSize(column), text.horizontalAdvance(value) + 8) << value.toStdString();
            }
        }
    }
}

TEST_F(SettingsGridTest, MenusCarryTheirCaptions) {
    QStringList context, grouping;
    for (QAction* action : grid.pmMain()->actions()) context << action->text();
    for (QAction* action : grid.pmGroup()->actions()) grouping << action->text();
    EXPECT_EQ(context,
              QStringList({"Kopier verdi til alle som eksisterer", "Kopier eller legg til verdi til alle", "",
                           "Åpne alle grupper", "Lukk alle grupper"}));
    EXPECT_EQ(grouping, QStringList({"Ingen gruppering", "Avd.nr , kassenr, type"}));
}

TEST_F(SettingsGridTest, FocusedRowIsTheTablesCurrentRowBothWays) {
    // The table moves: the focus follows into a collapsed group, opening it.
    table.moveTo(c);
    EXPECT_EQ(model().recIdAt(view().currentIndex()), c);
    EXPECT_TRUE(view().isExpanded(view().currentIndex().parent()));

    // The user focuses a row: the table follows.
    view().setCurrentIndex(model().indexOfRecId(a, col(SettingsField::Navn)));
    EXPECT_EQ(table.currentRecId(), a);

    grid.focusFirstRow();
    EXPECT_EQ(table.currentRecId(), model().displayOrder().front());
}

// Qt's warnings while alive, for a test that must see none.
class QtWarnings {
public:
    QtWarnings() : previous_(qInstallMessageHandler(&QtWarnings::record)) { seen().clear(); }
    ~QtWarnings() { qInstallMessageHandler(previous_); }
    QtWarnings(const QtWarnings&) = delete;
    QtWarnings& operator=(const QtWarnings&) = delete;
    QStringList text() const { return seen(); }

private:
    static QStringList& seen() {
        static QStringList lines;
        return lines;
    }
    static void record(QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type != QtDebugMsg && type != QtInfoMsg && !message.contains("propagateSizeHints"))
            seen() << message;
    }
    QtMessageHandler previous_;
};

TEST_F(SettingsGridTest, TypingANewValueSetsEndreAndColoursTheRow) {
    const QtWarnings warnings;
    table.moveTo(b);  // opens its groups
    const QModelIndex cellIndex = model().indexOfRecId(b, col(SettingsField::NyVerdi));
    view().setCurrentIndex(cellIndex);
    view().edit(cellIndex);
    auto* editor = view().findChild<QLineEdit*>("NyVerdiEditor");
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, "5");
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();  // the view commits after the key

    const QModelIndex row = model().indexOfRecId(b, col(SettingsField::Handling));
    EXPECT_EQ(row.data().toString(), "Endre");
    EXPECT_EQ(model().indexOfRecId(b, col(SettingsField::NyVerdi)).data().toString(), "5");
    EXPECT_EQ(background(b), QColor(0xC3F5AF));
    EXPECT_TRUE(wb.IsDirty());
    EXPECT_EQ(warnings.text(), QStringList()) << "no editor closed twice";
}

TEST_F(SettingsGridTest, OpeningAndLeavingANewValueCellWithoutTypingAssignsNothing) {
    wb.clearDirty();
    table.moveTo(a);
    const QModelIndex cellIndex = model().indexOfRecId(a, col(SettingsField::NyVerdi));
    view().setCurrentIndex(cellIndex);
    view().edit(cellIndex);
    auto* editor = view().findChild<QLineEdit*>("NyVerdiEditor");
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(table.findByRecId(a)->handlingCode(), HandlingIngenEndring);
    EXPECT_FALSE(table.findByRecId(a)->NyVerdi.has_value());
    EXPECT_FALSE(wb.IsDirty());
}

TEST_F(SettingsGridTest, PickingFjernInTheListMarksTheRowForRemoval) {
    table.moveTo(a);
    const QModelIndex cellIndex = model().indexOfRecId(a, col(SettingsField::Handling));
    view().setCurrentIndex(cellIndex);
    view().edit(cellIndex);
    auto* combo = view().findChild<QComboBox*>("HandlingEditor");
    ASSERT_NE(combo, nullptr);
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
    EXPECT_EQ(items, QStringList({"Ingen endring", "Endre", "Fjern"}));
    combo->setCurrentIndex(2);
    emit combo->activated(2);
    EXPECT_EQ(table.findByRecId(a)->handlingCode(), HandlingFjern);
    EXPECT_EQ(background(a), QColor(0xF8BEBE));
}

TEST_F(SettingsGridTest, ACommandUnderSuspensionKeepsOpenGroupsAndTheSelection) {
    table.moveTo(b);  // opens b's groups
    const QModelIndex group = model().indexOfRecId(b).parent();
    ASSERT_TRUE(view().isExpanded(group));
    view().selectionModel()->clearSelection();
    for (int recId : {b, a})
        view().selectionModel()->select(model().indexOfRecId(recId),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ASSERT_EQ(grid.gridRows().selectedRecIds(), std::vector<int>({a, b}));

    {
        DisplaySuspension suspended(table);
        SavedPosition saved(table);
        for (int recId : grid.gridRows().selectedRecIds()) {
            table.moveTo(recId);
            table.edit();
            table.setHandling(HandlingFjern);
            table.post();
        }
    }
    EXPECT_TRUE(view().isExpanded(model().indexOfRecId(b).parent()));
    EXPECT_EQ(grid.gridRows().selectedRecIds(), std::vector<int>({a, b}));
    EXPECT_EQ(grid.selectedRowCount(), 2);
    EXPECT_EQ(model().recIdAt(view().currentIndex()), b);
}

// A second [General] block reads as the first: its rows show greyed, say
// why when the mouse rests on them, and count once in the group captions.
TEST_F(SettingsGridTest, RowsOfARepeatedSectionBlockAreGreyedExplainedAndCountedOnce) {
    const TillRow t3 = till(3, "30", "1");
    ASSERT_TRUE(wb.memKasse().append(t3));
    wb.LoadSettingsRows("30", "1", {"[General]", "A=1", "[Printer]", "P=1", "[GENERAL]", "B=2"});
    const std::vector<int> rows = table.rowsOfTill(t3.key());
    ASSERT_EQ(rows.size(), 3u);
    const int real = rows[0], repeated = rows[2];
    ASSERT_TRUE(table.findByRecId(repeated)->inRepeatedSection);
    table.moveTo(repeated);  // opens its groups
    const QModelIndex cell = model().indexOfRecId(repeated, col(SettingsField::Navn));
    view().scrollTo(cell);

    QHelpEvent hover(QEvent::ToolTip, view().visualRect(cell).center(),
                     view().viewport()->mapToGlobal(view().visualRect(cell).center()));
    QApplication::sendEvent(view().viewport(), &hover);
    EXPECT_EQ(QToolTip::text(), "kassen leser bare den første [General]");
    QToolTip::hideText();

    EXPECT_EQ(cell.data(Qt::ForegroundRole).value<QBrush>().color(), QColor(0x8C8C8C));
    EXPECT_FALSE(model().indexOfRecId(real, col(SettingsField::Navn)).data(Qt::ForegroundRole).isValid());
    EXPECT_FALSE(model().indexOfRecId(real, col(SettingsField::Navn)).data(Qt::ToolTipRole).isValid());
    // The till's group counts its two settings, not its three rows.
    const QModelIndex tillGroup = cell.parent().parent();
    EXPECT_TRUE(tillGroup.data().toString().contains("(2)")) << tillGroup.data().toString().toStdString();
}

TEST_F(SettingsGridTest, HeaderFilterNarrowsTheRowsAndIsReportedActive) {
    HeaderFilterPopup popup(model(), SettingsField::Seksjon);
    QListWidget* list = popup.list();
    QStringList offered;
    for (int i = 0; i < list->count(); ++i) offered << list->item(i)->text();
    EXPECT_EQ(offered, QStringList({"(Alle)", "Kasse", "Pos"}));

    list->item(2)->setCheckState(Qt::Unchecked);  // Pos
    EXPECT_EQ(list->item(0)->checkState(), Qt::Unchecked) << "(Alle) follows the values";
    popup.apply();
    EXPECT_TRUE(grid.columnFilterActive());
    EXPECT_EQ(grid.gridRows().displayOrder(), std::vector<int>({a, b}));

    HeaderFilterPopup again(model(), SettingsField::Seksjon);
    again.list()->item(0)->setCheckState(Qt::Checked);
    again.apply();
    EXPECT_FALSE(grid.columnFilterActive());
    EXPECT_EQ(grid.gridRows().displayOrder(), std::vector<int>({a, b, c}));
}

TEST_F(SettingsGridTest, ClickingAHeaderSortsAndShowsTheArrow) {
    grid.pmiIngengruppering()->trigger();
    QHeaderView* header = view().header();
    const int navn = col(SettingsField::Navn);
    const QPoint onCaption(header->sectionViewportPosition(navn) + 8, header->height() / 2);

    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, onCaption);
    EXPECT_EQ(grid.gridRows().displayOrder(), std::vector<int>({c, a, b}));  // Lyd, Skriver, Skuff
    EXPECT_EQ(header->sortIndicatorSection(), navn);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);

    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, onCaption);
    EXPECT_EQ(grid.gridRows().displayOrder(), std::vector<int>({b, a, c}));
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
}

TEST_F(SettingsGridTest, SortArrowShowsLeftOfTheFilterButton) {
    grid.pmiIngengruppering()->trigger();
    auto* header = view().gridHeader();
    const int navn = col(SettingsField::Navn);
    const int seksjon = col(SettingsField::Seksjon);
    const QRect section(header->sectionViewportPosition(navn), 0, header->sectionSize(navn),
                        header->height());
    const QRect button = header->filterButtonRect(navn);
    const QRect caption(section.left(), 0, button.left() - section.left(), section.height());
    ASSERT_TRUE(section.contains(button));
    const auto look = [&](const QRect& part) {
        QTest::mouseMove(view().viewport(), QPoint(5, view().viewport()->height() - 5));  // no hover
        return header->viewport()->grab(part).toImage();
    };
    header->setSortIndicator(seksjon, Qt::AscendingOrder);  // another column sorted
    const QImage unsortedCaption = look(caption);
    const QImage unsortedButton = look(button);

    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(section.left() + 8, header->height() / 2));
    ASSERT_EQ(header->sortIndicatorSection(), navn);
    ASSERT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    const QImage ascending = look(caption);
    EXPECT_NE(ascending, unsortedCaption) << "the arrow shows beside the caption";
    EXPECT_EQ(look(button), unsortedButton) << "the arrow keeps clear of the filter button";

    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(section.left() + 8, header->height() / 2));
    ASSERT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    const QImage descending = look(caption);
    EXPECT_EQ(look(button), unsortedButton);

    // The arrow is where the two orders differ; of its dark pixels, how
    // many in its top row and in its bottom row.
    QRect arrow;
    for (int y = 0; y < ascending.height(); ++y)
        for (int x = 0; x < ascending.width(); ++x)
            if (ascending.pixel(x, y) != descending.pixel(x, y)) arrow |= QRect(x, y, 1, 1);
    ASSERT_FALSE(arrow.isEmpty());
    const auto topAndBottom = [&arrow](const QImage& image) {
        std::vector<int> perRow;
        for (int y = arrow.top(); y <= arrow.bottom(); ++y) {
            int dark = 0;
            for (int x = arrow.left(); x <= arrow.right(); ++x) dark += qGray(image.pixel(x, y)) < 128;
            if (dark > 0) perRow.push_back(dark);
        }
        return perRow.empty() ? std::pair(0, 0) : std::pair(perRow.front(), perRow.back());
    };
    const auto [upTop, upBottom] = topAndBottom(ascending);
    EXPECT_LT(upTop, upBottom) << "ascending points up, as the group panel shows it";
    const auto [downTop, downBottom] = topAndBottom(descending);
    EXPECT_GT(downTop, downBottom) << "descending points down";
}

// A header carried into the group panel groups by its column, whether the
// mouse left the header row upwards at once or went along the row first;
// the columns stay in their order.
TEST_F(SettingsGridTest, AHeaderCarriedIntoTheGroupPanelGroupsWhicheverWayItLeftTheRow) {
    for (const HeaderDragPath path : {HeaderDragPath::StraightUp, HeaderDragPath::SidewaysFirst}) {
        SCOPED_TRACE(path == HeaderDragPath::StraightUp ? "straight up" : "sideways first");
        grid.pmiAvdnrKassenrType()->trigger();
        const QStringList columnsBefore = headerTexts();
        GroupByPanel* panel = grid.groupPanel();
        dragHeaderIntoGroupPanel(view(), *panel, SettingsField::Navn,
                                 QPoint(panel->width() - 10, panel->height() / 2), path);
        EXPECT_EQ(model().grouping(),
                  QList<SettingsField>({SettingsField::Ik_Avdelingsnummer, SettingsField::Ik_Kassenummer,
                                        SettingsField::Type, SettingsField::Navn}));
        QStringList columnsAfter = columnsBefore;
        columnsAfter.removeAll(columnHeader(SettingsField::Navn));
        EXPECT_EQ(headerTexts(), columnsAfter) << "no column moved";
        EXPECT_EQ(model().sortKeys(), QList<SettingsGridModel::SortKey>()) << "no click on the header";
        EXPECT_EQ(view().header()->cursor().shape(), Qt::ArrowCursor);
    }
}

// Let go anywhere but on the panel, a carried header does nothing.
TEST_F(SettingsGridTest, AHeaderLetGoOverTheRowsNeitherGroupsNorMoves) {
    const QStringList columnsBefore = headerTexts();
    const QList<SettingsField> groupingBefore = model().grouping();
    QHeaderView* header = view().header();
    const QPoint start(header->sectionViewportPosition(col(SettingsField::Navn)) + 8, header->height() / 2);
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, start);
    QTest::mouseMove(header->viewport(), start + QPoint(40, 0));
    QTest::mouseMove(header->viewport(), start + QPoint(40, 100));
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, start + QPoint(40, 100));
    EXPECT_EQ(model().grouping(), groupingBefore);
    EXPECT_EQ(headerTexts(), columnsBefore);
}

TEST_F(SettingsGridTest, OpenAndCloseAllGroupsFromTheContextMenu) {
    grid.pmiAapneAlleGrupper()->trigger();
    for (int recId : {a, b, c}) {
        for (QModelIndex g = model().indexOfRecId(recId).parent(); g.isValid(); g = g.parent())
            EXPECT_TRUE(view().isExpanded(g));
    }
    grid.pmiLukkAlleGrupper()->trigger();
    for (int r = 0; r < model().rowCount(); ++r) EXPECT_FALSE(view().isExpanded(model().index(r, 0)));
}

TEST_F(SettingsGridTest, GroupPanelButtonsStayInPlaceOverRegroupings) {
    QWidget* panel = grid.groupPanel();
    const auto firstButtonX = [panel] {
        QCoreApplication::processEvents();
        panel->layout()->activate();
        const auto buttons = panel->findChildren<QToolButton*>();
        int x = std::numeric_limits<int>::max();
        for (const QToolButton* b : buttons)
            if (b->isVisible()) x = std::min(x, b->x());
        return x;
    };
    const int before = firstButtonX();
    for (int i = 0; i < 5; ++i) {
        grid.pmiIngengruppering()->trigger();
        grid.pmiAvdnrKassenrType()->trigger();
    }
    EXPECT_EQ(firstButtonX(), before);
}

}  // namespace

// Department and till numbers come in the order a person reads them, in the
// groups and, ungrouped, when their column's header is clicked.
TEST(NumberOrder, DepartmentsAndTillsSortAsNumbers) {
    SettingsWorkbench wb;
    SettingsTable& table = wb.memInnstilling();
    int kuId = 0;
    for (const char* avd : {"100", "9", "1000", "10", "110", "A2", "A10"}) {
        for (const char* kasse : {"10", "2"}) addRow(table, till(++kuId, avd, kasse), "Kasse", "Skuff", "1");
    }
    SettingsGrid grid(table);
    grid.resize(900, 500);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    SettingsGridView& view = *grid.viewMain();
    const auto shown = [&] {
        view.expandAll();
        QStringList places;
        for (QModelIndex i = view.model()->index(0, 0); i.isValid(); i = view.indexBelow(i))
            if (const int recId = grid.model().recIdAt(i)) {
                const SettingsRow& row = *table.findByRecId(recId);
                places << row.Ik_Avdelingsnummer() + "/" + row.Ik_Kassenummer();
            }
        return places;
    };
    const QStringList expected = {"9/2",    "9/10",   "10/2",    "10/10", "100/2", "100/10", "110/2",
                                  "110/10", "1000/2", "1000/10", "A2/2",  "A2/10", "A10/2",  "A10/10"};
    EXPECT_EQ(shown(), expected) << "grouped";

    grid.pmiIngengruppering()->trigger();
    QHeaderView* header = view.header();
    const int column = SettingsGridModel::columnOf(SettingsField::Ik_Avdelingsnummer);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(column) + 8, header->height() / 2));
    const auto departments = [](const QStringList& places) {
        QStringList out;
        for (const QString& place : places) out << place.section(u'/', 0, 0);
        return out;
    };
    EXPECT_EQ(departments(shown()), departments(expected)) << "flat, sorted by a header click";
}

// The file's line order is the grid's order: the window and the command line
// must order the same table alike.
TEST(SharedOrder, TheWindowAndTheCommandLineOrderATableAlike) {
    SettingsWorkbench wb;
    SettingsTable& table = wb.memInnstilling();
    const TillRow t10 = till(1, "10", "1"), t2 = till(2, "2", "1"), t10b = till(3, "10", "2 ");
    for (const auto& [t, type, seksjon, navn] : std::vector<std::tuple<TillRow, QString, QString, QString>>{
             {t10, "TamrikPOS.ini", "Kasse", "Skuff"},
             {t2, "TamrikPOS.ini", "printer", "Navn"},
             {t10, "Registeret", "Kasse", "Lyd"},
             {t10, "TamrikPOS.ini", "KASSE", "skriver"},
             {t10b, "TamrikPOS.ini", QString::fromUtf8("Åpning"), "Fra"},
             {t10, "TamrikPOS.ini", "kasse", "Skriver"},
             {t10, "TamrikPOS.ini", QString::fromUtf8("Ærend"), "A"},
             {t10b, "TamrikPOS.ini", "Zed", "z"},
             {t10, "TamrikPOS.ini", "Kasse", "beta"},
             {t10, "TamrikPOS.ini", "Kasse", "Beta"},
         })
        addRow(table, t, seksjon, navn, "1", std::nullopt, HandlingIngenEndring, type);

    SettingsGrid grid(table);
    grid.resize(900, 500);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    grid.gridRows().sortBySectionAndName();

    // What a person sees, top to bottom, with every group open.
    SettingsGridView& view = *grid.viewMain();
    view.expandAll();
    std::vector<int> shown;
    for (QModelIndex i = view.model()->index(0, 0); i.isValid(); i = view.indexBelow(i))
        if (const int recId = grid.model().recIdAt(i)) shown.push_back(recId);

    const HeadlessGridRows commandLine(table);
    EXPECT_EQ(shown, commandLine.displayOrder());
    EXPECT_EQ(grid.gridRows().displayOrder(), commandLine.displayOrder());
}
