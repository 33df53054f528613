/*
 * Checks the main settings window as a person meets it: its tabs, buttons and Alt letters; which
 * commands are enabled at start, after the fixture fills the table and after emptying; what
 * closing asks; and how grid selection, the context menu, keys and the changed-lines box act on
 * the settings table. Each test starts from the fixture's started window and, in most tests, fills
 * it with fillTwoTills. It then drives widgets found by object name through part<> and checks the
 * workbench's memInnstilling table and the scripted prompts' recorded questions, tones and errors.
 * Tests that click in the grid first show the window and wait until it is exposed, because their
 * click points come from the view's visual rects. The helpers below build the edit and the click
 * points that several tests share.
 */
#include "MainWindowFixture.h"

#include "ui/SettingsGrid.h"
#include "ui/SettingsGridModel.h"
#include "ui/SettingsGridView.h"

#include <QScrollBar>
#include "testsupport/WindowPart.h"
#include "workbench/EditingCommands.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QMap>
#include <QMenu>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

namespace tamrik::testing {
namespace {

using MainWindowTest = MainWindowFixture;

TEST_F(MainWindowTest, LayoutAsThePersonSeesIt) {
    TfrmMain& w = startedWindow();
    // ASSERT rather than EXPECT, so that with fewer than five tabs the tabText lookups that follow
    // never run past the end.
    ASSERT_EQ(part<QTabWidget>(w, "pgMain")->count(), 5);
    EXPECT_EQ(part<QTabWidget>(w, "pgMain")->tabText(0), "Innstillinger");
    EXPECT_EQ(part<QTabWidget>(w, "pgMain")->tabText(1), "Logg");
    EXPECT_EQ(part<QTabWidget>(w, "pgMain")->tabText(2), "Avvik");
    EXPECT_EQ(part<QTabWidget>(w, "pgMain")->tabText(3), "Status");
    EXPECT_EQ(part<QTabWidget>(w, "pgMain")->tabText(4), "Regler");
    // Right after start, the settings tab is the one in front.
    EXPECT_EQ(part<QTabWidget>(w, "pgMain")->currentWidget(), part<QWidget>(w, "tsInnstillinger"));

    EXPECT_EQ(part<QToolButton>(w, "btnHentInnstillinger")->text(), "&Hent innstillinger");
    EXPECT_EQ(part<QToolButton>(w, "btnOppdaterEndringer")->text(), "&Oppdater endringer...");
    EXPECT_EQ(part<QCheckBox>(w, "cbImmediateUpgrade")->text(), "Umiddelbar virkning");
    EXPECT_EQ(part<QCheckBox>(w, "cbVisKunEndredeLinjer")->text(), "Vis kun linjer med endringer");
    EXPECT_FALSE(part<QCheckBox>(w, "cbImmediateUpgrade")->isChecked());
    EXPECT_FALSE(part<QCheckBox>(w, "cbVisKunEndredeLinjer")->isChecked());
    // Exact pixel heights; a change of margins, font or layout that resizes the top box or the
    // status bar fails here.
    EXPECT_EQ(part<QGroupBox>(w, "gboxTop")->height(), 105);

    EXPECT_EQ(part<QGroupBox>(w, "gboxHandlinger")->title(), "Handlinger");
    EXPECT_EQ(part<QToolButton>(w, "btnNewValue")->text(), "&Ny verdi");
    EXPECT_EQ(part<QToolButton>(w, "btnSlett")->text(), "&Slett");
    EXPECT_EQ(part<QToolButton>(w, "btnIkkeSlett")->text(), "&Ikke slett");
    EXPECT_EQ(part<QToolButton>(w, "btnGroup")->text(), "&Gruppering");
    // Only these two buttons are required to carry an icon.
    EXPECT_FALSE(part<QToolButton>(w, "btnNewValue")->icon().isNull());
    EXPECT_FALSE(part<QToolButton>(w, "btnSlett")->icon().isNull());
    // Tab order: Ny verdi, Slett, Gruppering, Ikke slett.
    EXPECT_EQ(part<QToolButton>(w, "btnNewValue")->nextInFocusChain(), part<QToolButton>(w, "btnSlett"));
    EXPECT_EQ(part<QToolButton>(w, "btnSlett")->nextInFocusChain(), part<QToolButton>(w, "btnGroup"));
    EXPECT_EQ(part<QToolButton>(w, "btnGroup")->nextInFocusChain(), part<QToolButton>(w, "btnIkkeSlett"));

    // Without this ASSERT, the equality below would also pass if both the button's menu and the
    // grid's pmGroup were null.
    ASSERT_NE(part<QToolButton>(w, "btnGroup")->menu(), nullptr);
    EXPECT_EQ(part<QToolButton>(w, "btnGroup")->menu(), part<SettingsGrid>(w, "grMain")->pmGroup());
    // The grid must sit inside the settings tab, not merely somewhere in the window.
    EXPECT_TRUE(part<QWidget>(w, "tsInnstillinger")->isAncestorOf(part<SettingsGrid>(w, "grMain")));
    EXPECT_EQ(part<QStatusBar>(w, "statusBar")->height(), 20);
}

// Every main command has an Alt letter of its own, shown underlined: no two
// buttons or boxes of the window share one.
TEST_F(MainWindowTest, TheMainCommandsHaveAltLettersThatDoNotClash) {
    TfrmMain& w = startedWindow();
    // The expected Alt letter of each listed command. QKeySequence(QString(letter))[0].key() turns
    // the letter into its key code, so 'H' is compared as Alt+H with what mnemonic() reads after
    // the "&" in the caption.
    const std::pair<const char*, QChar> commands[] = {{"btnHentInnstillinger", u'H'},
                                                      {"btnOppdaterEndringer", u'O'},
                                                      {"btnForhandsvis", u'F'},
                                                      {"btnNewValue", u'N'},
                                                      {"btnSlett", u'S'},
                                                      {"btnIkkeSlett", u'I'},
                                                      {"btnGroup", u'G'},
                                                      {"btnEksporter", u'E'}};
    for (const auto& [name, letter] : commands) {
        SCOPED_TRACE(name);
        // A caption with no "&", or with "&" before another letter, yields a different sequence
        // and fails here under the button's name.
        EXPECT_EQ(QKeySequence::mnemonic(part<QAbstractButton>(w, name)->text()),
                  QKeySequence(Qt::ALT | QKeySequence(QString(letter))[0].key()));
    }
    // Maps each Alt key already seen to the first button that used it. The loop covers every
    // button in the window, not just the listed ones, so an unlisted checkbox that reuses a letter
    // is caught too.
    QMap<QKeySequence, QString> taken;
    for (const QAbstractButton* button : w.findChildren<QAbstractButton*>()) {
        const QKeySequence key = QKeySequence::mnemonic(button->text());
        // A caption without "&" gives an empty sequence and takes no letter.
        if (key.isEmpty()) continue;
        EXPECT_FALSE(taken.contains(key))
            << button->objectName().toStdString() << " and " << taken.value(key).toStdString() << " share "
            << key.toString().toStdString();
        taken.insert(key, button->objectName());
    }
}

// Caption ("&" before its Alt letter) and enabled state of each command,
// right after start and after a fill.
struct CommandState {
    const char* action;
    // Expected action text, "&" included.
    const char* caption;
    // Enabled state right after start; the test also expects it again after the table is emptied.
    bool atStart;
    // Enabled state once the fixture has filled the table.
    bool withRows;
};

// Seven actions. "Oppdater endringer..." is off in both columns because a fill by itself leaves
// nothing to send.
const CommandState kCommands[] = {
    {"actiHentInnstillinger", "&Hent innstillinger", true, true},
    {"actiOppdaterEndringer", "&Oppdater endringer...", false, false},
    {"actiNewValue", "&Ny verdi", false, true},
    {"actiDelete", "&Slett", false, true},
    {"actiDoNotDelete", "&Ikke slett", true, true},
    {"actiKopierVerdiTilAlleSomEksisterer", "Kopier verdi til alle som eksisterer", true, true},
    {"actiKopierVerdiTilAlle", "Kopier eller legg til verdi til alle", true, true},
};

TEST_F(MainWindowTest, CommandsEnabledAtStartAfterAFillAndAfterEmptying) {
    TfrmMain& w = startedWindow();
    // Looks the action up by object name each time it is called; findChild gives nullptr for a
    // missing name, hence the ASSERT before any use.
    const auto action = [&w](const char* name) { return w.findChild<QAction*>(QLatin1String(name)); };
    for (const CommandState& c : kCommands) {
        ASSERT_NE(action(c.action), nullptr) << c.action;
        EXPECT_EQ(action(c.action)->text(), QString::fromUtf8(c.caption)) << c.action;
        EXPECT_EQ(action(c.action)->isEnabled(), c.atStart) << c.action << " at start";
    }
    fillTwoTills();
    for (const CommandState& c : kCommands)
        EXPECT_EQ(action(c.action)->isEnabled(), c.withRows) << c.action << " with rows";
    // The toolbar buttons follow their actions' enabled state.
    EXPECT_TRUE(part<QToolButton>(w, "btnNewValue")->isEnabled());
    EXPECT_TRUE(part<QToolButton>(w, "btnSlett")->isEnabled());

    // Emptying the table must bring every command back to its start state, not leave the with-rows
    // state behind.
    w.workbench().memInnstilling().empty();
    for (const CommandState& c : kCommands)
        EXPECT_EQ(action(c.action)->isEnabled(), c.atStart) << c.action << " emptied";
    EXPECT_FALSE(part<QToolButton>(w, "btnNewValue")->isEnabled());
}

TEST_F(MainWindowTest, CloseWithoutChangesAsksNothing) {
    TfrmMain& w = startedWindow();
    fillTwoTills();
    // Shown, so that close() has a visible window to close and its true result means the window
    // really went.
    w.show();
    EXPECT_TRUE(w.close());
    EXPECT_TRUE(prompts.questions.isEmpty());
}

// Moves to the first row, opens it for editing, sets NyVerdi to "9" and posts it, which leaves the
// window dirty. Other tests call it to get exactly one changed row.
void editFirstRow(SettingsTable& t) {
    t.first();
    t.edit();
    t.setNyVerdi(QStringLiteral("9"));
    t.post();
}

TEST_F(MainWindowTest, CloseWithUnsentChangesNoKeepsTheWindowAndItsData) {
    TfrmMain& w = startedWindow();
    fillTwoTills();
    editFirstRow(w.workbench().memInnstilling());
    ASSERT_TRUE(w.IsDirty());
    w.show();

    // The scripted answer queue: false is No. The close is refused, the window stays visible, and
    // the table keeps its four rows and its dirty state.
    prompts.answers = {false};
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    ASSERT_EQ(prompts.questions.size(), 1);
    EXPECT_EQ(
        prompts.questions[0],
        QStringLiteral("Det er gjort endringer uten at disse er oppdatert i kassene. Vil du likevel avslutte "
                       "(du mister endringene)?"));
    EXPECT_EQ(prompts.tones[0], Prompts::Tone::Warning);
    EXPECT_EQ(w.workbench().memInnstilling().count(), 4);
    EXPECT_TRUE(w.IsDirty());

    // Asked again, answered Yes: the window closes, and the count of questions grows to two.
    prompts.answers = {true};
    EXPECT_TRUE(w.close());
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(prompts.questions.size(), 2);
}

// Selects the rows with these RecIds in the grid.
void selectInGrid(SettingsGrid& grid, std::initializer_list<int> recIds) {
    QItemSelectionModel* selection = grid.viewMain()->selectionModel();
    // Cleared first, so that rows selected before the call are not kept.
    selection->clearSelection();
    for (const int recId : recIds) {
        // Select|Rows marks the whole row of each RecId, adding to the selection rather than
        // replacing it.
        selection->select(grid.model().indexOfRecId(recId),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

// The handling code of the table row with that RecId, read from the table rather than from the
// grid.
int handlingOf(const TfrmMain& w, int recId) {
    return w.workbench().memInnstilling().findByRecId(recId)->handlingCode();
}

TEST_F(MainWindowTest, HandlingerButtonsMarkTheSelectedRows) {
    TfrmMain& w = startedWindow();
    fillTwoTills();
    const SettingsTable& t = w.workbench().memInnstilling();
    const int first = t.rowAt(0).RecId;
    const int third = t.rowAt(2).RecId;
    w.show();

    // Rows 0 and 2 are selected and row 1 is left out, so the test shows that only the selected
    // rows are marked.
    selectInGrid(*part<SettingsGrid>(w, "grMain"), {first, third});
    part<QToolButton>(w, "btnSlett")->click();  // Slett
    EXPECT_EQ(handlingOf(w, first), HandlingFjern);
    EXPECT_EQ(handlingOf(w, t.rowAt(1).RecId), HandlingIngenEndring);
    EXPECT_EQ(handlingOf(w, third), HandlingFjern);

    // Only the third row is selected now: "Ikke slett" sets it back to no change, while the first
    // keeps its delete mark.
    selectInGrid(*part<SettingsGrid>(w, "grMain"), {third});
    part<QToolButton>(w, "btnIkkeSlett")->click();  // Ikke slett
    EXPECT_EQ(handlingOf(w, first), HandlingFjern);
    EXPECT_EQ(handlingOf(w, third), HandlingIngenEndring);
    EXPECT_TRUE(prompts.errors.isEmpty());
}

TEST_F(MainWindowTest, ContextMenuCopiesTheCurrentValueToTheOtherTill) {
    TfrmMain& w = startedWindow();
    fillTwoTills();
    SettingsTable& t = w.workbench().memInnstilling();
    editFirstRow(t);  // till 1 POS/Printer: 1 -> 9
    const int otherTillsPrinter = t.rowAt(2).RecId;

    // Triggered directly, without opening the menu; it copies the current row's value, "9" from
    // the first row, to the same setting on the other till without adding a row.
    part<SettingsGrid>(w, "grMain")->pmiKopierVerdiTilAlle()->trigger();
    EXPECT_EQ(t.findByRecId(otherTillsPrinter)->NyVerdi, std::optional<QString>("9"));
    EXPECT_EQ(t.count(), 4);

    // Copy-or-add adds a row only for a till that lacks the setting; with two tills that both have
    // it, the count stays 4.
    part<SettingsGrid>(w, "grMain")->pmiKopierEllerLeggTilVerdiTilAlle()->trigger();
    EXPECT_EQ(t.count(), 4);  // both tills have the setting: nothing added
    EXPECT_TRUE(prompts.errors.isEmpty());
}

TEST_F(MainWindowTest, NewValueAddsThroughThePromptAndAFailureIsShownInAnErrorBox) {
    TfrmMain& w = startedWindow();
    fillTwoTills();
    SettingsTable& t = w.workbench().memInnstilling();
    t.first();

    // The scripted prompt answers: section POS, name Kvittering, value Ja, current till only. The
    // table grows from 4 to 5 rows.
    newValuePrompt.answer = newValueAnswer("POS", "Kvittering", "Ja", /*allTills=*/false);
    part<QToolButton>(w, "btnNewValue")->click();
    EXPECT_EQ(t.count(), 5);
    EXPECT_TRUE(prompts.errors.isEmpty());

    // The same key again: refused with a message box, the window goes on.
    t.first();
    // The same scripted answer a second time hits an existing key. It is refused with one error
    // box carrying KeyExistsError's text, the count stays 5, and the window and the command stay
    // usable.
    part<QToolButton>(w, "btnNewValue")->click();
    EXPECT_EQ(t.count(), 5);
    EXPECT_EQ(prompts.errors, QStringList{KeyExistsError().message()});
    EXPECT_TRUE(w.isEnabled());
    EXPECT_TRUE(part<QAction>(w, "actiNewValue")->isEnabled());
}

TEST_F(MainWindowTest, ShowOnlyChangedLinesFiltersTheTable) {
    TfrmMain& w = startedWindow();
    fillTwoTills();
    SettingsTable& t = w.workbench().memInnstilling();
    editFirstRow(t);

    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    auto* box = part<QCheckBox>(w, "cbVisKunEndredeLinjer");
    // A point 8 pixels in from the left edge at half height, so that the synthetic click lands
    // inside the box and toggles it.
    const QPoint boxPoint(8, box->height() / 2);
    QTest::mouseClick(box, Qt::LeftButton, {}, boxPoint);
    // With only the first row edited, the filter leaves one row, and the grid model's displayed
    // count follows the table.
    EXPECT_TRUE(t.filtered());
    EXPECT_EQ(t.count(), 1);
    EXPECT_EQ(part<SettingsGrid>(w, "grMain")->model().displayedRowCount(), 1);

    // The second click clears the filter, and all four rows come back in the table and in the
    // grid.
    QTest::mouseClick(box, Qt::LeftButton, {}, boxPoint);
    EXPECT_FALSE(t.filtered());
    EXPECT_EQ(t.count(), 4);
    EXPECT_EQ(part<SettingsGrid>(w, "grMain")->model().displayedRowCount(), 4);
}

// Where a person clicks to reach a row of the grid: its groups opened and
// scrolled into view.
QPoint rowPoint(SettingsGridView& view, const QModelIndex& index) {
    // scrollTo opens the row's groups and brings it into view. Without it, visualRect of a row in
    // a closed group or off screen would not give a point a click can hit.
    view.scrollTo(index);
    return view.visualRect(index).center();
}

// The Navn cell of the table's row at that position, found through its RecId, so the click lands
// on a setting row's data cell.
QModelIndex settingsRow(const TfrmMain& w, int admittedIndex) {
    return part<SettingsGrid>(w, "grMain")
        ->model()
        .indexOfRecId(w.workbench().memInnstilling().rowAt(admittedIndex).RecId,
                      SettingsGridModel::columnOf(SettingsField::Navn));
}

TEST_F(MainWindowTest, AfterSwitchingTheViewNyVerdiIsForTheHighlightedRow) {
    TfrmMain& w = startedWindow();
    fillTwoTills();
    SettingsTable& t = w.workbench().memInnstilling();
    for (int i : {0, 2}) {  // Printer on both tills changed
        t.moveTo(t.rowAt(i).RecId);
        t.edit();
        t.setNyVerdi(QStringLiteral("9"));
        t.post();
    }
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    SettingsGridView& view = *part<SettingsGrid>(w, "grMain")->viewMain();
    const QModelIndex tillTwo = settingsRow(w, 2);
    // Clicking the second till's printer row makes it the table's current row.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, rowPoint(view, tillTwo));
    ASSERT_EQ(t.current().Ik_Kassenummer(), "2");

    // The filter leaves the two changed printer rows. After the switch, the single selected row
    // must still be the current one, and the "Ny verdi" request must name that row's till.
    QTest::mouseClick(part<QCheckBox>(w, "cbVisKunEndredeLinjer"), Qt::LeftButton, {},
                      QPoint(8, part<QCheckBox>(w, "cbVisKunEndredeLinjer")->height() / 2));
    ASSERT_TRUE(t.filtered());
    const std::vector<int> highlighted = part<SettingsGrid>(w, "grMain")->gridRows().selectedRecIds();
    ASSERT_EQ(highlighted.size(), 1u);
    EXPECT_EQ(highlighted.front(), t.currentRecId()) << "the highlighted row is the current row";

    part<QToolButton>(w, "btnNewValue")->click();
    ASSERT_EQ(newValuePrompt.requests.size(), 1u);
    EXPECT_EQ(newValuePrompt.requests[0].tillLabel, t.findByRecId(highlighted.front())->Ik_Kassenummer());
}

TEST_F(MainWindowTest, OnAGroupRowTheRowCommandsAreOffAndTheContextMenuCopiesNothing) {
    TfrmMain& w = startedWindow();
    fillTwoTills();
    SettingsTable& t = w.workbench().memInnstilling();
    editFirstRow(t);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    SettingsGridView& view = *part<SettingsGrid>(w, "grMain")->viewMain();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, rowPoint(view, settingsRow(w, 0)));
    EXPECT_TRUE(part<QAction>(w, "actiNewValue")->isEnabled());

    // A right click on the department's group row: it becomes the highlighted row.
    view.scrollToTop();
    // Row 0, column 0 at the top level is the department's group row.
    const QModelIndex department = part<SettingsGrid>(w, "grMain")->model().index(0, 0);
    QTest::mouseClick(view.viewport(), Qt::RightButton, {}, view.visualRect(department).center());
    // Lets the right click's context menu come up; it is hidden at once so it cannot hold the
    // later clicks.
    QCoreApplication::processEvents();
    part<SettingsGrid>(w, "grMain")->pmMain()->hide();
    EXPECT_TRUE(part<SettingsGrid>(w, "grMain")->model().isGroupRow(view.currentIndex()));
    EXPECT_FALSE(part<QAction>(w, "actiNewValue")->isEnabled());
    EXPECT_FALSE(part<SettingsGrid>(w, "grMain")->pmiKopierVerdiTilAlle()->isEnabled());
    EXPECT_FALSE(part<SettingsGrid>(w, "grMain")->pmiKopierEllerLeggTilVerdiTilAlle()->isEnabled());
    // Row 2, the other till's printer, must still have no NyVerdi afterwards.
    part<SettingsGrid>(w, "grMain")->pmiKopierVerdiTilAlle()->trigger();
    EXPECT_FALSE(t.findByRecId(t.rowAt(2).RecId)->NyVerdi.has_value()) << "nothing copied from a group row";

    // Clicking a setting row again turns the row commands back on.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, rowPoint(view, settingsRow(w, 1)));
    EXPECT_TRUE(part<QAction>(w, "actiNewValue")->isEnabled());
    EXPECT_TRUE(part<SettingsGrid>(w, "grMain")->pmiKopierVerdiTilAlle()->isEnabled());
}

// "Ikke slett" is the way back from an edit: its button says so in its tip,
// and the row's own menu offers it. Taken back, the edit keeps its value
// but asks for nothing, and closing asks nothing.
TEST_F(MainWindowTest, IkkeSlettFromTheRowsMenuTakesAnEditBack) {
    TfrmMain& w = startedWindow();
    fillTwoTills();
    SettingsTable& t = w.workbench().memInnstilling();
    editFirstRow(t);  // till 1 POS/Printer: 1 -> 9
    const int edited = t.rowAt(0).RecId;
    ASSERT_TRUE(w.IsDirty());
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // The button's tooltip must start with this text.
    EXPECT_TRUE(part<QToolButton>(w, "btnIkkeSlett")->toolTip().startsWith("Tar tilbake endringen"));

    SettingsGridView& view = *part<SettingsGrid>(w, "grMain")->viewMain();
    // A right click: the press selects the row, and the window system then
    // asks for its context menu (QTest sends only the mouse events).
    const QPoint onTheRow = rowPoint(view, settingsRow(w, 0));
    QTest::mouseClick(view.viewport(), Qt::RightButton, {}, onTheRow);
    // Local and global positions of the same point. sendEvent delivers the event at once, and the
    // menu then opens.
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, onTheRow, view.viewport()->mapToGlobal(onTheRow));
    QCoreApplication::sendEvent(view.viewport(), &rightClick);
    QMenu* menu = part<SettingsGrid>(w, "grMain")->pmMain();
    // Waits up to 5000 ms for the menu to appear.
    ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, 5000));
    QAction* undo = part<QAction>(w, "pmiIkkeSlett");
    ASSERT_TRUE(menu->actions().contains(undo));
    EXPECT_TRUE(undo->isEnabled());
    // Clicks in the middle of the item's rectangle, as a person picks a menu entry.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(undo).center());

    // Handling goes back to no change while the typed "9" stays, and with nothing to send, closing
    // asks no question.
    EXPECT_EQ(handlingOf(w, edited), HandlingIngenEndring);
    EXPECT_EQ(t.findByRecId(edited)->NyVerdi, std::optional<QString>("9")) << "the typed value stays";
    EXPECT_FALSE(w.IsDirty());
    EXPECT_TRUE(w.close());
    EXPECT_TRUE(prompts.questions.isEmpty());
}

TEST_F(MainWindowTest, NewValuesRowBecomesTheHighlightedRow) {
    TfrmMain& w = startedWindow();
    fillTwoTills();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    SettingsGridView& view = *part<SettingsGrid>(w, "grMain")->viewMain();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, rowPoint(view, settingsRow(w, 0)));
    // Same scripted answer as the new-value test: section POS, name Kvittering, value Ja, current
    // till only.
    newValuePrompt.answer = newValueAnswer("POS", "Kvittering", "Ja", /*allTills=*/false);
    part<QToolButton>(w, "btnNewValue")->click();
    const SettingsTable& t = w.workbench().memInnstilling();
    ASSERT_EQ(t.current().Navn, "Kvittering");
    EXPECT_EQ(part<SettingsGrid>(w, "grMain")->gridRows().selectedRecIds(),
              std::vector<int>({t.currentRecId()}));
}

TEST_F(MainWindowTest, DeleteAndInsertKeysRunSlettAndNyVerdi) {
    TfrmMain& w = startedWindow();
    fillTwoTills();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    SettingsGridView& view = *part<SettingsGrid>(w, "grMain")->viewMain();
    const SettingsTable& t = w.workbench().memInnstilling();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, rowPoint(view, settingsRow(w, 0)));
    // A Ctrl-click adds the second row to the selection instead of replacing it.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ControlModifier,
                      rowPoint(view, settingsRow(w, 1)));

    // Delete marks both selected rows Fjern; it does not remove them, so the count stays 4.
    QTest::keyClick(&view, Qt::Key_Delete);
    EXPECT_EQ(handlingOf(w, t.rowAt(0).RecId), HandlingFjern);
    EXPECT_EQ(handlingOf(w, t.rowAt(1).RecId), HandlingFjern);
    EXPECT_EQ(t.count(), 4) << "marked, never removed silently";

    // Insert asks for a new value for the current row's till, which here is till "1".
    QTest::keyClick(&view, Qt::Key_Insert);
    ASSERT_EQ(newValuePrompt.requests.size(), 1u);
    EXPECT_EQ(newValuePrompt.requests[0].tillLabel, "1");
}

TEST_F(MainWindowTest, AfterAFetchTheGridShowsTheTopWithOnlyTheFirstRowsGroupsOpen) {
    TfrmMain& w = startedWindow();
    fillTwoTills();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    SettingsTable& t = w.workbench().memInnstilling();
    t.moveTo(t.rowAt(3).RecId);                        // the last till's row current, its groups open
    part<SettingsGrid>(w, "grMain")->focusFirstRow();  // as the fetch ends

    SettingsGridView& view = *part<SettingsGrid>(w, "grMain")->viewMain();
    SettingsGridModel& model = part<SettingsGrid>(w, "grMain")->model();
    // After focusFirstRow the view is back at the top.
    EXPECT_EQ(view.verticalScrollBar()->value(), 0);
    const QModelIndex department = model.index(0, 0);
    EXPECT_TRUE(view.isExpanded(department));
    // The first till's group under the department stays open.
    EXPECT_TRUE(view.isExpanded(model.index(0, 0, department)));
    EXPECT_FALSE(view.isExpanded(model.index(1, 0, department))) << "the last till's group is closed again";
    EXPECT_EQ(t.currentRecId(), t.rowAt(0).RecId);
}

TEST_F(MainWindowTest, GroupingMenuFromTheGrupperingButton) {
    TfrmMain& w = startedWindow();
    fillTwoTills();
    SettingsGridModel& model = part<SettingsGrid>(w, "grMain")->model();
    const QList<SettingsField> threeLevels{SettingsField::Ik_Avdelingsnummer, SettingsField::Ik_Kassenummer,
                                           SettingsField::Type};
    EXPECT_EQ(model.grouping(), threeLevels);

    // Exactly two items: the first clears the grouping, and the second restores the three levels
    // department, till and type.
    const QList<QAction*> items = part<QToolButton>(w, "btnGroup")->menu()->actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->text(), "Ingen gruppering");
    EXPECT_EQ(items[1]->text(), "Avd.nr , kassenr, type");
    items[0]->trigger();
    EXPECT_TRUE(model.grouping().isEmpty());
    items[1]->trigger();
    EXPECT_EQ(model.grouping(), threeLevels);
}

}  // namespace
}  // namespace tamrik::testing
