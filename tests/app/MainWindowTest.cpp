#include "MainWindowFixture.h"

#include "ui/SettingsGrid.h"
#include "ui/SettingsGridModel.h"
#include "ui/SettingsGridView.h"
#include "workbench/EditingCommands.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QMenu>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>

namespace tamrik::testing {
namespace {

using MainWindowTest = MainWindowFixture;

TEST_F(MainWindowTest, LayoutAsThePersonSeesIt) {
    TfrmMain& w = startedWindow();
    ASSERT_EQ(w.pgMain()->count(), 2);
    EXPECT_EQ(w.pgMain()->tabText(0), "Innstillinger");
    EXPECT_EQ(w.pgMain()->tabText(1), "Logg");
    EXPECT_EQ(w.pgMain()->currentWidget(), w.cxTabSheet1());

    EXPECT_EQ(w.btnHentInnstillinger()->text(), "Hent innstillinger");
    EXPECT_EQ(w.cxButton1()->text(), "Oppdater endringer...");
    EXPECT_EQ(w.cbImmediateUpgrade()->text(), "Umiddelbar virkning");
    EXPECT_EQ(w.cbVisKunEndredeLinjer()->text(), "Vis kun linjer med endringer");
    EXPECT_FALSE(w.cbImmediateUpgrade()->isChecked());
    EXPECT_FALSE(w.cbVisKunEndredeLinjer()->isChecked());
    EXPECT_EQ(w.gboxTop()->height(), 105);

    EXPECT_EQ(w.cxGroupBox1()->title(), "Handlinger");
    EXPECT_EQ(w.btnNewValue()->text(), "Ny verdi");
    EXPECT_EQ(w.cxButton3()->text(), "Slett");
    EXPECT_EQ(w.cxButton2()->text(), "Ikke slett");
    EXPECT_EQ(w.btnGroup()->text(), "Gruppering");
    EXPECT_FALSE(w.btnNewValue()->icon().isNull());
    EXPECT_FALSE(w.cxButton3()->icon().isNull());
    // Tab order: Ny verdi, Slett, Gruppering, Ikke slett.
    EXPECT_EQ(w.btnNewValue()->nextInFocusChain(), w.cxButton3());
    EXPECT_EQ(w.cxButton3()->nextInFocusChain(), w.btnGroup());
    EXPECT_EQ(w.btnGroup()->nextInFocusChain(), w.cxButton2());

    ASSERT_NE(w.btnGroup()->menu(), nullptr);
    EXPECT_EQ(w.btnGroup()->menu(), w.grMain()->pmGroup());
    EXPECT_TRUE(w.cxTabSheet1()->isAncestorOf(w.grMain()));
    EXPECT_EQ(w.statusBar()->height(), 20);
}

// Caption and enabled state of each command, right after start and after a fill.
struct CommandState {
    const char* action;
    const char* caption;
    bool atStart;
    bool withRows;
};

const CommandState kCommands[] = {
    {"actiHentInnstillinger", "Hent innstillinger", true, true},
    {"actiOppdaterEndringer", "Oppdater endringer...", false, false},
    {"actiNewValue", "Ny verdi", false, true},
    {"actiDelete", "Slett", false, true},
    {"actiDoNotDelete", "Ikke slett", true, true},
    {"actiKopierVerdiTilAlleSomEksisterer", "Kopier verdi til alle som eksisterer", true, true},
    {"actiKopierVerdiTilAlle", "Kopier eller legg til verdi til alle", true, true},
};

TEST_F(MainWindowTest, CommandsEnabledAtStartAfterAFillAndAfterEmptying) {
    TfrmMain& w = startedWindow();
    const auto action = [&w](const char* name) { return w.findChild<QAction*>(QLatin1String(name)); };
    for (const CommandState& c : kCommands) {
        ASSERT_NE(action(c.action), nullptr) << c.action;
        EXPECT_EQ(action(c.action)->text(), QString::fromUtf8(c.caption)) << c.action;
        EXPECT_EQ(action(c.action)->isEnabled(), c.atStart) << c.action << " at start";
    }
    fillTwoTills();
    for (const CommandState& c : kCommands) EXPECT_EQ(action(c.action)->isEnabled(), c.withRows) << c.action << " with rows";
    EXPECT_TRUE(w.btnNewValue()->isEnabled());
    EXPECT_TRUE(w.cxButton3()->isEnabled());

    w.workbench().memInnstilling().empty();
    for (const CommandState& c : kCommands) EXPECT_EQ(action(c.action)->isEnabled(), c.atStart) << c.action << " emptied";
    EXPECT_FALSE(w.btnNewValue()->isEnabled());
}

TEST_F(MainWindowTest, CloseWithoutChangesAsksNothing) {
    TfrmMain& w = startedWindow();
    fillTwoTills();
    w.show();
    EXPECT_TRUE(w.close());
    EXPECT_TRUE(prompts.questions.isEmpty());
}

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

    prompts.answers = {false};
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    ASSERT_EQ(prompts.questions.size(), 1);
    EXPECT_EQ(prompts.questions[0],
              QStringLiteral("Det er gjort endringer uten at disse er oppdatert i kassene. Vil du likevel avslutte "
                             "(du mister endringene)?"));
    EXPECT_EQ(prompts.tones[0], Prompts::Tone::Warning);
    EXPECT_EQ(w.workbench().memInnstilling().count(), 4);
    EXPECT_TRUE(w.IsDirty());

    prompts.answers = {true};
    EXPECT_TRUE(w.close());
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(prompts.questions.size(), 2);
}

// Selects the rows with these RecIds in the grid.
void selectInGrid(SettingsGrid& grid, std::initializer_list<int> recIds) {
    QItemSelectionModel* selection = grid.viewMain()->selectionModel();
    selection->clearSelection();
    for (const int recId : recIds) {
        selection->select(grid.model().indexOfRecId(recId),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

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

    selectInGrid(*w.grMain(), {first, third});
    w.cxButton3()->click();  // Slett
    EXPECT_EQ(handlingOf(w, first), HandlingFjern);
    EXPECT_EQ(handlingOf(w, t.rowAt(1).RecId), HandlingIngenEndring);
    EXPECT_EQ(handlingOf(w, third), HandlingFjern);

    selectInGrid(*w.grMain(), {third});
    w.cxButton2()->click();  // Ikke slett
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

    w.grMain()->pmiKopierVerdiTilAlle()->trigger();
    EXPECT_EQ(t.findByRecId(otherTillsPrinter)->NyVerdi, std::optional<QString>("9"));
    EXPECT_EQ(t.count(), 4);

    w.grMain()->Kopierellerleggtilverditilalle1()->trigger();
    EXPECT_EQ(t.count(), 4);  // both tills have the setting: nothing added
    EXPECT_TRUE(prompts.errors.isEmpty());
}

TEST_F(MainWindowTest, NewValueAddsThroughThePromptAndAFailureIsShownInAnErrorBox) {
    TfrmMain& w = startedWindow();
    fillTwoTills();
    SettingsTable& t = w.workbench().memInnstilling();
    t.first();

    newValuePrompt.answer = newValueAnswer("POS", "Kvittering", "Ja", /*allTills=*/false);
    w.btnNewValue()->click();
    EXPECT_EQ(t.count(), 5);
    EXPECT_TRUE(prompts.errors.isEmpty());

    // The same key again: refused with a message box, the window goes on.
    t.first();
    w.btnNewValue()->click();
    EXPECT_EQ(t.count(), 5);
    EXPECT_EQ(prompts.errors, QStringList{KeyExistsError().message()});
    EXPECT_TRUE(w.isEnabled());
    EXPECT_TRUE(w.actiNewValue()->isEnabled());
}

TEST_F(MainWindowTest, ShowOnlyChangedLinesFiltersTheTable) {
    TfrmMain& w = startedWindow();
    fillTwoTills();
    SettingsTable& t = w.workbench().memInnstilling();
    editFirstRow(t);

    w.cbVisKunEndredeLinjer()->setChecked(true);
    EXPECT_TRUE(t.filtered());
    EXPECT_EQ(t.count(), 1);
    EXPECT_EQ(w.grMain()->model().displayedRowCount(), 1);

    w.cbVisKunEndredeLinjer()->setChecked(false);
    EXPECT_FALSE(t.filtered());
    EXPECT_EQ(t.count(), 4);
    EXPECT_EQ(w.grMain()->model().displayedRowCount(), 4);
}

TEST_F(MainWindowTest, GroupingMenuFromTheGrupperingButton) {
    TfrmMain& w = startedWindow();
    fillTwoTills();
    SettingsGridModel& model = w.grMain()->model();
    const QList<SettingsField> threeLevels{SettingsField::Ik_Avdelingsnummer, SettingsField::Ik_Kassenummer,
                                           SettingsField::Type};
    EXPECT_EQ(model.grouping(), threeLevels);

    const QList<QAction*> items = w.btnGroup()->menu()->actions();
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
