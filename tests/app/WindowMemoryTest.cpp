/*
 * Tests that the main window remembers its size, place, grouping, column order and widths between
 * two windows that share one state file, and that it still starts from damaged state files. The
 * helpers open a window on the fixture's setup, pointed at a state file in the test's folder, and
 * send mouse drags to the grid header through QTest. The first test changes everything in one
 * window, destroys it, and checks that a second window brings it all back. The parameterized test
 * writes a state file before opening the window and checks what survives.
 */
#include "MainWindowFixture.h"

#include "testsupport/GridGestures.h"
#include "testsupport/WindowPart.h"
#include "ui/GroupByPanel.h"
#include "ui/SettingsGrid.h"
#include "ui/SettingsGridModel.h"
#include "ui/SettingsGridView.h"

#include <QDir>
#include <QHeaderView>
#include <QTest>

namespace tamrik::testing {
namespace {

// The window remembers its size, place, grouping, column order and the
// column widths a person set, in a file of the test's own folder.
class WindowMemoryTest : public MainWindowFixture {
protected:
    TfrmMain& openWindow() {
        TfrmMainSetup s = setup();
        s.windowStateFile = stateFile();
        window = std::make_unique<TfrmMain>(s);
        // EXPECT rather than ASSERT, because ASSERT macros can only return from functions that
        // return void, and this helper returns a reference.
        EXPECT_TRUE(window->startedUp());
        fillTwoTills();
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return *window;
    }

    QString stateFile() const { return folder + "state/window.ini"; }

    void writeState(const QByteArray& text) {
        // An ASSERT here returns only from this helper, so a failed write ends the helper while
        // the calling test goes on.
        ASSERT_TRUE(QDir().mkpath(folder + "state"));
        QFile file(stateFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    // These look up the grid of whichever window is current, so once the window is replaced they
    // follow the new one.
    SettingsGridView& view() const { return *part<SettingsGrid>(*window, "grMain")->viewMain(); }
    QHeaderView* header() const { return view().header(); }
    static int col(SettingsField field) { return SettingsGridModel::columnOf(field); }

    // A person drags the right border of a column's header by dx.
    void dragBorder(SettingsField field, int dx) {
        const int column = col(field);
        // The point is one pixel inside the section's right edge, at half the header height, so
        // the press lands on the border the test names.
        const QPoint border(header()->sectionViewportPosition(column) + header()->sectionSize(column) - 1,
                            header()->height() / 2);
        QTest::mousePress(header()->viewport(), Qt::LeftButton, {}, border);
        // The move goes halfway first, then the full distance; with dx 37 the steps are 18 and 37
        // pixels, by integer division.
        QTest::mouseMove(header()->viewport(), border + QPoint(dx / 2, 0));
        QTest::mouseMove(header()->viewport(), border + QPoint(dx, 0));
        QTest::mouseRelease(header()->viewport(), Qt::LeftButton, {}, border + QPoint(dx, 0));
    }

    // A person drags a column's header onto the left part of another's (it lands before it).
    void dragColumnOnto(SettingsField field, SettingsField onto) {
        const auto middle = [this](SettingsField f) {
            return QPoint(header()->sectionViewportPosition(col(f)) + header()->sectionSize(col(f)) / 2,
                          header()->height() / 2);
        };
        // The drag starts 10 pixels left of the middle and ends a quarter of the way into the
        // target, which keeps the drop on the target's left part; the four moves cover 1/4, 2/4,
        // 3/4 and all of the way.
        const QPoint from = middle(field) - QPoint(10, 0);
        const QPoint to(header()->sectionViewportPosition(col(onto)) + header()->sectionSize(col(onto)) / 4,
                        header()->height() / 2);
        QTest::mousePress(header()->viewport(), Qt::LeftButton, {}, from);
        for (int step = 1; step <= 4; ++step)
            QTest::mouseMove(header()->viewport(), from + (to - from) * step / 4);
        QTest::mouseRelease(header()->viewport(), Qt::LeftButton, {}, to);
    }

    int visualOf(SettingsField field) const { return header()->visualIndex(col(field)); }
};

TEST_F(WindowMemoryTest, SizePlaceColumnsAndGroupingComeBackInTheNextRun) {
    createSqliteCatalogue();
    TfrmMain& first = openWindow();
    first.resize(720, 520);
    first.move(30, 40);
    GroupByPanel& panel = *part<SettingsGrid>(first, "grMain")->groupPanel();
    // Dropped near the panel's right end, Seksjon joins after the three standard groups, as the
    // second window's expected captions show.
    dragHeaderIntoGroupPanel(view(), panel, SettingsField::Seksjon, QPoint(panel.width() - 10, 10));
    dragColumnOnto(SettingsField::Navn, SettingsField::Ku_Adresse1);
    ASSERT_LT(visualOf(SettingsField::Navn), visualOf(SettingsField::Ku_Adresse1))
        << "the drag moved the column";
    const int navnBefore = view().columnWidth(col(SettingsField::Navn));
    dragBorder(SettingsField::Navn, 37);
    const int navn = view().columnWidth(col(SettingsField::Navn));
    ASSERT_EQ(navn, navnBefore + 37) << "the drag resized the column";
    // GammelVerdi is never dragged, so its width checks that only the dragged column changed.
    const int gjeldende = view().columnWidth(col(SettingsField::GammelVerdi));
    const QRect geometry = first.geometry();
    ASSERT_TRUE(first.close());
    // Once the first window is destroyed, only the state file can carry over what the second
    // window should show.
    window.reset();

    TfrmMain& second = openWindow();
    QCoreApplication::processEvents();
    EXPECT_EQ(second.geometry(), geometry);
    EXPECT_EQ(part<SettingsGrid>(second, "grMain")->groupPanel()->captions(),
              QStringList({"Avd.nr. ▲", "Kassenr. ▲", "Type ▲", "Seksjon ▲"}));
    EXPECT_TRUE(view().isColumnHidden(col(SettingsField::Seksjon)));
    EXPECT_LT(visualOf(SettingsField::Navn), visualOf(SettingsField::Ku_Adresse1));
    EXPECT_EQ(view().columnWidth(col(SettingsField::Navn)), navn);
    EXPECT_EQ(view().columnWidth(col(SettingsField::GammelVerdi)), gjeldende) << "the others as they were";

    // A fetch or an edit refreshes the grid; the person's widths hold.
    part<SettingsGrid>(second, "grMain")->pmiIngengruppering()->trigger();
    second.resize(800, 560);
    QCoreApplication::processEvents();
    EXPECT_EQ(view().columnWidth(col(SettingsField::Navn)), navn);
}

// A damaged or stale file (a column that no longer exists, nonsense
// numbers) loses what cannot be read; the window starts all the same.
struct DamagedState {
    const char* what;
    QByteArray text;
    QStringList grouping;  // as the group panel shows it
    bool personWidths;
};

// googletest calls PrintTo to show a parameter in its messages, so each case appears by its what
// text.
void PrintTo(const DamagedState& c, std::ostream* os) { *os << c.what; }

class DamagedStateTest : public WindowMemoryTest, public ::testing::WithParamInterface<DamagedState> {};

const QStringList kStandardGrouping({"Avd.nr. ▲", "Kassenr. ▲", "Type ▲"});

TEST_P(DamagedStateTest, StartsWithWhatCanBeRead) {
    const DamagedState& c = GetParam();
    createSqliteCatalogue();
    writeState(c.text);
    TfrmMain& w = openWindow();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(part<SettingsGrid>(w, "grMain")->groupPanel()->captions(), c.grouping);
    // A personWidths of true means at least one stored width survived the reading.
    EXPECT_EQ(!view().personWidths().empty(), c.personWidths);
    for (int column = 1; column < header()->count(); ++column)
        EXPECT_TRUE(view().isColumnHidden(column) || view().columnWidth(column) > 0) << column;
    EXPECT_GT(view().gridModel().rowCount(), 0);
    ASSERT_TRUE(w.close());
}

// In the second case the unknown viewMainGone entries drop out, and Seksjon, listed twice, keeps
// its first form with desc, giving one caption with the down arrow; Navn:250 survives, so
// personWidths is true. In the third case neither grouping entry is kept, so the standard grouping
// returns, and none of the four widths survives. An @Invalid() grouping leaves the panel empty,
// while a bare heading gives the standard grouping.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedStateTest,
    ::testing::Values(
        DamagedState{"not a settings file", QByteArray("\x00\xff\xfe[[[grid\n=\n\x01", 14), kStandardGrouping,
                     false},
        DamagedState{"columns that no longer exist",
                     "[grid]\ngrouping=viewMainGone, viewMainSeksjon:desc, viewMainSeksjon\n"
                     "columns=viewMainGone, viewMainNavn\nwidths=viewMainGone:300, viewMainNavn:250\n",
                     {"Seksjon ▼"},
                     true},
        DamagedState{
            "hidden columns and nonsense numbers",
            "[window]\ngeometry=@ByteArray(rubbish)\n[grid]\ngrouping=viewMainRecId, viewMainEndret\n"
            "widths=viewMainNavn:abc, viewMainSeksjon:-5, viewMainNyVerdi:999999, viewMainRecId:50\n",
            kStandardGrouping, false},
        DamagedState{"no grouping as a person chose", "[grid]\ngrouping=@Invalid()\n", {}, false},
        DamagedState{"nothing but a heading", "[grid]\n", kStandardGrouping, false}),
    [](const ::testing::TestParamInfo<DamagedState>& info) {
        // googletest test names may hold only letters, digits and underscores, so spaces become
        // underscores; "not a settings file" becomes not_a_settings_file.
        QString name = QString::fromLatin1(info.param.what);
        name.replace(' ', '_');
        return name.toStdString();
    });

}  // namespace
}  // namespace tamrik::testing
