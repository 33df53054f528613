/*
 * Tests EditingCommands against an in-memory SettingsWorkbench. The commands covered are marking
 * selected rows, the two copy commands that spread the current row's value to other tills, and
 * newValue, which adds a typed setting through a scripted prompt. Each test puts tills into
 * memKasse and rows into memInnstilling, runs one command, then checks row fields, the current
 * row, the dirty flag and how often the table's reset signal fired. Grids and prompts are scripted
 * fakes, so selection reads and prompt requests can be counted. ThrowingGrid and a throwing
 * after-post hook drive the failure paths.
 */
#include "workbench/EditingCommands.h"

#include "testsupport/ScriptedGridRows.h"
#include "testsupport/ScriptedNewValuePrompt.h"
#include "testsupport/SettingsFixtures.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tamrik;
using namespace tamrik::testing;

namespace {

// Members are built in declaration order, so wb must come before table (a reference into wb) and
// before commands (which wraps wb); reordering them would bind both to an unconstructed workbench.
class EditingCommandsTest : public ::testing::Test {
protected:
    // Every test starts with an emptied till list; a workbench that skips this is the closed-list
    // case, where copyValueToAll throws.
    void SetUp() override {
        wb.memKasse().empty();
        // Counting reset signals lets each test assert that a whole command refreshes the grid
        // exactly once.
        QObject::connect(&table, &SettingsTable::reset, [this] { ++resets; });
    }

    // A fatal assertion inside a helper returns only from the helper, so a failed append is
    // reported but the test body keeps running.
    void addTill(const TillRow& r) { ASSERT_TRUE(wb.memKasse().append(r)); }
    void addTills(std::initializer_list<TillRow> rows) {
        for (const TillRow& r : rows) addTill(r);
    }

    // For an unknown recId this records a non-fatal failure and returns a static default row, so
    // callers can read fields without null checks.
    const SettingsRow& row(int recId) const {
        const SettingsRow* r = table.findByRecId(recId);
        EXPECT_NE(r, nullptr) << "row " << recId;
        static const SettingsRow none;
        return r ? *r : none;
    }
    QString nyVerdi(int recId) const { return row(recId).NyVerdi.value_or(QStringLiteral("<none>")); }

    // RecIds of one till's rows with this name, ignoring letter case,
    // hidden or not.
    std::vector<int> rowsNamed(const TillRow& t, const QString& navn) const {
        // Passes the till number trimmed, so padded tills such as "1 " are looked up by their bare
        // number.
        std::vector<int> out;
        for (int recId : table.rowsOfTill({t.Ik_Ku_Id, t.Ik_Kassenummer.trimmed()}))
            if (row(recId).Navn.compare(navn, Qt::CaseInsensitive) == 0) out.push_back(recId);
        return out;
    }

    SettingsWorkbench wb;
    SettingsTable& table = wb.memInnstilling();
    EditingCommands commands{wb};
    int resets = 0;

    // Arguments are Ik_Ku_Id, department, till number and address; a and b share till number "1"
    // but differ in id and department.
    const TillRow a = till(1, "10", "1", "Storgata");
    const TillRow b = till(2, "20", "1", "Ås sentrum");
    const TillRow c = till(3, "30", "2", "Øvre");
};

// Reading the selection throws, which checks that marking puts back the position and the display
// when it fails midway.
class ThrowingGrid : public GridRows {
public:
    std::vector<int> selectedRecIds() const override { throw Error("grid gone"); }
    void sortBySectionAndName() override {}
    std::vector<int> displayOrder() const override { return {}; }
};

}  // namespace

// --- marking ---------------------------------------------------------------------

TEST_F(EditingCommandsTest, MarkingWritesOnlyTheCodeOnEverySelectedRowAndKeepsTheCurrentRow) {
    // Each case gives the command, the Handling and NyVerdi the selected rows start with, and the
    // Handling they must end with.
    const struct {
        const char* command;
        std::optional<int> before;
        std::optional<QString> ny;
        int after;
    } cases[] = {
        {"Slett", HandlingIngenEndring, std::nullopt, HandlingFjern},
        {"Slett", HandlingEndre, QString("2"), HandlingFjern},
        {"Slett", std::nullopt, std::nullopt, HandlingFjern},
        {"Ikke slett", HandlingFjern, std::nullopt, HandlingIngenEndring},
        {"Ikke slett", HandlingEndre, QString("2"), HandlingIngenEndring},  // keeps its NyVerdi
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.command);
        table.empty();
        // Only x and y get the case's starting values; other and current stay at defaults to show
        // that rows outside the selection are untouched.
        const int x = addRow(table, a, "POS", "X", "1", k.ny, k.before);
        const int other = addRow(table, a, "POS", "Other", "1");
        const int y = addRow(table, b, "POS", "Y", "1", k.ny, k.before);
        // Added last, so it is the current row before the command, and the command must leave it
        // current.
        const int current = addRow(table, c, "POS", "Current", "1");
        // Clearing the dirty flag and the reset count means the later checks measure only the
        // command.
        wb.clearDirty();
        resets = 0;

        // The selection is given out of table order; both rows must still be marked.
        const ScriptedGridRows grid({y, x});
        if (QString(k.command) == "Slett")
            commands.deleteSelected(grid);
        else
            commands.doNotDeleteSelected(grid);

        for (int recId : {x, y}) {
            EXPECT_EQ(row(recId).handlingCode(), k.after);
            EXPECT_EQ(row(recId).NyVerdi, k.ny) << "only Handling is written";
            EXPECT_EQ(row(recId).Endret, k.ny.has_value());
        }
        EXPECT_EQ(row(other).handlingCode(), HandlingIngenEndring);
        EXPECT_EQ(row(current).handlingCode(), HandlingIngenEndring);
        EXPECT_EQ(table.currentRecId(), current);
        // The command reads the selection once, not once per row.
        EXPECT_EQ(grid.selectionReads, 1);
        EXPECT_EQ(resets, 1) << "one grid refresh";
        // For example, "Ikke slett" on a HandlingFjern row ends at HandlingIngenEndring, so the
        // workbench must not report a change.
        EXPECT_EQ(wb.IsDirty(), k.after != HandlingIngenEndring) << "taking a change back leaves none";
    }
}

// A default ScriptedGridRows has no selection.
TEST_F(EditingCommandsTest, MarkingWithoutSelectionChangesNothing) {
    const int x = addRow(table, a, "POS", "X", "1");
    wb.clearDirty();
    commands.deleteSelected(ScriptedGridRows());
    EXPECT_EQ(row(x).handlingCode(), HandlingIngenEndring);
    EXPECT_FALSE(wb.IsDirty());
    EXPECT_EQ(table.currentRecId(), x);
}

// 999 is no recId in the table, so focusing it fails; x, the current row, must not be marked in
// its place.
TEST_F(EditingCommandsTest, MarkingSkipsARowTheTableCannotFocusInsteadOfMarkingTheCurrentOne) {
    const int x = addRow(table, a, "POS", "X", "1");
    commands.deleteSelected(ScriptedGridRows({999}));
    EXPECT_EQ(row(x).handlingCode(), HandlingIngenEndring);
}

// moveTo(x) makes the current row differ from the last one added, so restoring the position can be
// seen.
TEST_F(EditingCommandsTest, MarkingRestoresPositionAndDisplayAfterAFailure) {
    const int x = addRow(table, a, "POS", "X", "1");
    addRow(table, a, "POS", "Y", "1");
    table.moveTo(x);
    EXPECT_THROW(commands.deleteSelected(ThrowingGrid()), Error);
    EXPECT_EQ(table.currentRecId(), x);
    EXPECT_FALSE(table.displaySuspended());
}

// --- copying: shared cases -----------------------------------------------------------

namespace {

using Command = std::function<void(EditingCommands&)>;
// Both copy commands share most cases; name is used only in the scoped trace.
const struct {
    const char* name;
    Command run;
} kCopyCommands[] = {
    {"Kopier eller legg til verdi til alle", [](EditingCommands& c) { c.copyValueToAll(); }},
    {"Kopier verdi til alle som eksisterer", [](EditingCommands& c) { c.copyValueToAllExisting(); }},
};

}  // namespace

TEST_F(EditingCommandsTest, CopyValueIsTheNewValueOnlyWhenTheSourceIsChanged) {
    // The copied value is NyVerdi only for HandlingEndre rows; otherwise it is GammelVerdi. The
    // empty-text case shows that "" counts as a value and is copied instead of "gammel".
    const struct {
        std::optional<QString> ny;
        std::optional<int> handling;
        QString copied;
    } cases[] = {
        {QString("neste"), HandlingEndre, "neste"},    // changed: NyVerdi
        {QString(""), HandlingEndre, ""},              // changed to the empty text
        {QString("gammel"), HandlingEndre, "gammel"},  // Endre, but not changed
        {std::nullopt, HandlingFjern, "gammel"},       // unchanged: GammelVerdi
        {std::nullopt, HandlingIngenEndring, "gammel"},
    };
    for (const auto& command : kCopyCommands) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(command.name) + " / " + c.copied.toStdString());
            table.empty();
            wb.memKasse().empty();
            addTills({a, b});
            // The target is added first and the source last, so the source is current when the
            // command runs.
            const int target = addRow(table, b, "POS", "Skriver", "annen");
            const int source = addRow(table, a, "POS", "Skriver", "gammel", c.ny, c.handling);
            command.run(commands);
            EXPECT_EQ(nyVerdi(target), c.copied);
            // Whatever Handling the source has, the row it writes to the other till is
            // HandlingEndre.
            EXPECT_EQ(row(target).handlingCode(), HandlingEndre);
            EXPECT_EQ(table.currentRecId(), source);
        }
    }
}

// The source till's twin row keeps its state, b's HandlingFjern row becomes HandlingEndre with the
// new value, and the sibling till counts as a target. totalCount stays 4 because every till
// already has the key.
TEST_F(EditingCommandsTest, CopyCommandsNeverTouchTheSourceTillAndOverwriteARemovalWithAChange) {
    for (const auto& command : kCopyCommands) {
        SCOPED_TRACE(command.name);
        table.empty();
        wb.memKasse().empty();
        // It shares Ik_Ku_Id 1 with a, so tills are told apart by till number as well.
        const TillRow sibling = till(1, "10", "2");  // same department, another till
        addTills({a, b, sibling});
        const int twin = addRow(table, a, "POS", "Skriver", "gammel");  // same key, source till
        const int removed = addRow(table, b, "POS", "Skriver", "annen", std::nullopt, HandlingFjern);
        const int atSibling = addRow(table, sibling, "POS", "Skriver", "annen");
        const int source = addRow(table, a, "POS", "Skriver", "gammel", QString("ny"), HandlingEndre);
        resets = 0;
        command.run(commands);

        EXPECT_EQ(row(twin).NyVerdi, std::nullopt);
        EXPECT_EQ(row(twin).handlingCode(), HandlingIngenEndring);
        EXPECT_EQ(nyVerdi(source), "ny");
        EXPECT_EQ(row(removed).handlingCode(), HandlingEndre);
        EXPECT_EQ(nyVerdi(removed), "ny");
        EXPECT_EQ(nyVerdi(atSibling), "ny");
        EXPECT_EQ(table.totalCount(), 4);
        EXPECT_EQ(table.currentRecId(), source);
        EXPECT_EQ(resets, 1) << "one grid refresh";
    }
}

// With no rows there is no current row, so neither command has a key to copy.
TEST_F(EditingCommandsTest, CopyCommandsWithoutACurrentRowDoNothing) {
    addTills({a, b});
    for (const auto& command : kCopyCommands) {
        SCOPED_TRACE(command.name);
        command.run(commands);
        EXPECT_EQ(table.totalCount(), 0) << "no setting without section and name is added";
    }
}

// --- the two comparisons --------------------------------------------------------------

TEST_F(EditingCommandsTest, TheTwoCopyCommandsCompareDifferently) {
    // Stored key of the other till's row against the source's POS/Skriver.
    const struct {
        // type is compared as well: a row stored under "Registeret" never matches the source's
        // TamrikPOS.ini row.
        QString type, seksjon, navn;
        bool foundByCopyToAll;     // letter case ignored, stored value untrimmed
        bool foundByCopyExisting;  // stored value trimmed, letter case ignored (as the till reads it)
    } cases[] = {
        {"TamrikPOS.ini", "POS", "Skriver", true, true},
        {"TamrikPOS.ini", "pos", "Skriver", true, true},
        {"TamrikPOS.ini", "POS", "SKRIVER", true, true},
        {"tamrikpos.INI", "POS", "Skriver", true, true},
        {"TamrikPOS.ini", "POS", "Skriver ", false, true},
        {"TamrikPOS.ini", " POS\t", "Skriver", false, true},
        {"TamrikPOS.ini", "POS", "Skrive", false, false},
        {"Registeret", "POS", "Skriver", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(("'" + c.type + "' '" + c.seksjon + "' '" + c.navn + "'").toStdString());
        // Each command runs on a freshly built table, because copyValueToAll may add a row that
        // would change the other command's result.
        for (const bool copyToAll : {true, false}) {
            table.empty();
            wb.memKasse().empty();
            addTills({a, b});
            // The target keeps the case's own spelling and type; the source is added afterwards
            // and becomes current.
            const int target =
                addRow(table, b, c.seksjon, c.navn, "annen", std::nullopt, HandlingIngenEndring, c.type);
            addRow(table, a, "POS", "Skriver", "gammel", QString("ny"), HandlingEndre);
            if (copyToAll) {
                commands.copyValueToAll();
                EXPECT_EQ(nyVerdi(target), c.foundByCopyToAll ? "ny" : "<none>") << "copy to all";
                // When copyValueToAll finds no match, b still lacks the setting and gets a new
                // third row; the unmatched original stays untouched.
                EXPECT_EQ(table.totalCount(), c.foundByCopyToAll ? 2 : 3) << "a till lacking it gets a row";
                const SettingsRow& kept = row(target);
                EXPECT_EQ(kept.Seksjon, c.seksjon) << "the found row keeps its own spelling";
                EXPECT_EQ(kept.Navn, c.navn);
                EXPECT_EQ(kept.Type(), c.type);
            } else {
                commands.copyValueToAllExisting();
                EXPECT_EQ(nyVerdi(target), c.foundByCopyExisting ? "ny" : "<none>") << "copy to existing";
                // copyValueToAllExisting only overwrites rows it finds, so the count stays 2 in
                // every case.
                EXPECT_EQ(table.totalCount(), 2) << "never adds a row";
            }
        }
    }
}

// The list's " a1 " is trimmed to "a1" and matches the stored "A1" ignoring case; the stored row
// is not rewritten.
TEST_F(EditingCommandsTest, CopyToAllFindsTheTillNumberIgnoringCaseAndTrimsOnlyTheListsSide) {
    const TillRow listed = till(2, "20", " a1 ", "Ås");  // the list's till number is trimmed for the search
    addTills({a, listed});
    // This till is made only to give the row its number "A1"; it is not in the till list.
    const int target = addRow(table, till(2, "20", "A1"), "POS", "Skriver", "annen");
    addRow(table, a, "POS", "Skriver", "gammel", QString("ny"), HandlingEndre);
    commands.copyValueToAll();
    EXPECT_EQ(nyVerdi(target), "ny");
    EXPECT_EQ(row(target).Ik_Kassenummer(), "A1");
    EXPECT_EQ(table.totalCount(), 2);
}

// The spaced till carries "20 " and "1 ". The new row copies those fields untrimmed, while b finds
// it through the trimmed number "1".
TEST_F(EditingCommandsTest, CopyToAllAddsTheSettingToATillThatLacksIt) {
    const TillRow spaced = till(2, "20 ", "1 ", "Ås sentrum");
    addTills({a, spaced, c});
    // This till has rows, but none with the copied key.
    addRow(table, spaced, "POS", "Annet", "x");
    const int source = addRow(table, a, "POS", "Skriver", "gammel");  // unchanged: GammelVerdi is copied
    wb.clearDirty();
    commands.copyValueToAll();

    const std::vector<int> added = rowsNamed(b, "Skriver");
    ASSERT_EQ(added.size(), 1u);
    const SettingsRow& r = row(added.front());
    EXPECT_EQ(r.Ik_Ku_Id, 2);
    EXPECT_EQ(r.Ik_Avdelingsnummer(), "20 ") << "till fields as the list stores them";
    EXPECT_EQ(r.Ik_Kassenummer(), "1 ");
    EXPECT_EQ(r.Ku_Adresse1(), "Ås sentrum");
    EXPECT_EQ(r.Type(), typeTamrikPosIni());
    EXPECT_EQ(r.Seksjon, "POS");
    EXPECT_EQ(r.Navn, "Skriver");
    // No value existed at that till, so GammelVerdi is empty and the copied value goes into
    // NyVerdi as a change.
    EXPECT_EQ(r.GammelVerdi, "");
    EXPECT_EQ(r.NyVerdi, QString("gammel"));
    EXPECT_EQ(r.handlingCode(), HandlingEndre);
    EXPECT_TRUE(r.Endret);
    EXPECT_EQ(rowsNamed(c, "Skriver").size(), 1u) << "a till with no rows at all gets one too";
    EXPECT_EQ(table.currentRecId(), source);
    EXPECT_TRUE(wb.IsDirty());
    // copyValueToAll walks the till list to its end and does not rewind it.
    EXPECT_TRUE(wb.memKasse().eof()) << "the list is left past its last till";
}

// The only till in the list is the source's, so there is no target: no row is added and the
// workbench stays clean.
TEST_F(EditingCommandsTest, CopyToAllWithOnlyTheSourceTillChangesNothing) {
    addTill(a);
    const int source = addRow(table, a, "POS", "Skriver", "gammel", QString("ny"), HandlingEndre);
    wb.clearDirty();
    commands.copyValueToAll();
    EXPECT_EQ(table.totalCount(), 1);
    EXPECT_EQ(nyVerdi(source), "ny");
    EXPECT_FALSE(wb.IsDirty());
}

// Both of b's rows match the key ignoring case; only the first in table order is overwritten, and
// no third row is added.
TEST_F(EditingCommandsTest, CopyToAllChangesOnlyTheFirstRowOfARepeatedKey) {
    addTills({a, b});
    const int first = addRow(table, b, "POS", "Skriver", "1");
    const int second = addRow(table, b, "pos", "skriver", "2");
    addRow(table, a, "POS", "Skriver", "gammel", QString("ny"), HandlingEndre);
    commands.copyValueToAll();
    EXPECT_EQ(nyVerdi(first), "ny");
    EXPECT_EQ(row(second).NyVerdi, std::nullopt);
}

// --- mends ---------------------------------------------------------------------------

TEST_F(EditingCommandsTest, CopyCommandsSeeRowsHiddenByTheChangedLinesView) {
    // showOnlyChangedLines hides unchanged rows, so count() sees one admitted row while
    // totalCount() sees all three.
    for (const auto& command : kCopyCommands) {
        SCOPED_TRACE(command.name);
        table.empty();
        wb.memKasse().empty();
        addTills({a, b});
        const int hidden = addRow(table, b, "POS", "Skriver", "annen");  // unchanged: hidden by the view
        const int stillHidden = addRow(table, b, "POS", "Annet", "x");
        const int source = addRow(table, a, "POS", "Skriver", "gammel", QString("ny"), HandlingEndre);
        wb.showOnlyChangedLines(true);
        // Turning the view on may move the cursor, so the source is made current again before the
        // command.
        table.moveTo(source);
        ASSERT_EQ(table.count(), 1);

        command.run(commands);

        EXPECT_EQ(nyVerdi(hidden), "ny");
        EXPECT_EQ(rowsNamed(b, "Skriver").size(), 1u) << "no second row with the key";
        EXPECT_TRUE(table.filtered()) << "the view stays on";
        // A negative admittedIndexOf means the row is not admitted by the view.
        EXPECT_GE(table.admittedIndexOf(hidden), 0) << "the changed row now shows in the view";
        EXPECT_LT(table.admittedIndexOf(stillHidden), 0);
        EXPECT_EQ(table.currentRecId(), source);
        wb.showOnlyChangedLines(false);
    }
}

// A till marked FetchFailed is skipped by copyValueToAll; the other tills still get their row.
TEST_F(EditingCommandsTest, CopyToAllGivesNoRowToATillWhoseLastFetchFailed) {
    addTills({a, b, c});
    const int source = addRow(table, a, "POS", "Skriver", "gammel", QString("ny"), HandlingEndre);
    // The same till, however its number is padded.
    wb.markNotRead(till(2, "20", " 1"), SettingsWorkbench::NotRead::FetchFailed);
    commands.copyValueToAll();
    EXPECT_TRUE(rowsNamed(b, "Skriver").empty());
    EXPECT_EQ(rowsNamed(c, "Skriver").size(), 1u);

    // After clearNotRead the same command adds b's row on the next run.
    wb.clearNotRead();  // a new fetch run rebuilt the list
    table.moveTo(source);
    commands.copyValueToAll();
    EXPECT_EQ(rowsNamed(b, "Skriver").size(), 1u);
}

// --- failures --------------------------------------------------------------------------

TEST_F(EditingCommandsTest, AFailureInsideTheLoopKeepsWhatWasPostedAndRestoresPositionAndDisplay) {
    // Tills b and c already have the key, so the command only overwrites rows and posts twice.
    addTills({a, b, c});
    const int atB = addRow(table, b, "POS", "Skriver", "1");
    const int atC = addRow(table, c, "POS", "Skriver", "1");
    const int source = addRow(table, a, "POS", "Skriver", "gammel", QString("ny"), HandlingEndre);
    int posts = 0;
    // The hook runs after each post. It throws on the second, so both rows are stored when the
    // error leaves the loop, and nothing is undone.
    table.setAfterPost([&posts] {
        if (++posts == 2) throw Error("disk full");
    });
    EXPECT_THROW(commands.copyValueToAll(), Error);
    EXPECT_EQ(nyVerdi(atB), "ny");
    EXPECT_EQ(nyVerdi(atC), "ny") << "stored before the failure; nothing is rolled back";
    EXPECT_EQ(table.currentRecId(), source);
    EXPECT_FALSE(table.displaySuspended());
    // Browse means no edit is left open on the table after the failure.
    EXPECT_EQ(table.state(), SettingsTable::State::Browse);
}

// Without emptying its till list, a new workbench makes copyValueToAll throw before it changes any
// row.
TEST_F(EditingCommandsTest, CopyToAllOnAClosedTillListFailsAndChangesNothing) {
    SettingsWorkbench fresh;  // no fetch yet: the list is closed
    const int source =
        addRow(fresh.memInnstilling(), a, "POS", "Skriver", "gammel", QString("ny"), HandlingEndre);
    EditingCommands freshCommands(fresh);
    EXPECT_THROW(freshCommands.copyValueToAll(), Error);
    EXPECT_EQ(fresh.memInnstilling().totalCount(), 1);
    EXPECT_EQ(fresh.memInnstilling().currentRecId(), source);
    EXPECT_FALSE(fresh.memInnstilling().displaySuspended());
}

// --- Ny verdi -----------------------------------------------------------------------------

TEST_F(EditingCommandsTest, NewValueShowsTheCurrentTillAndAddsTheEntriesTrimmed) {
    // Same Ik_Ku_Id as a, but with padded department and till numbers, to show what the prompt
    // labels and the stored row keep.
    const TillRow spaced = till(1, " 10 ", "1 ", "Storgata");
    addTills({spaced, b});
    addRow(table, spaced, "POS", "Skriver", "1");
    // The fourth argument false keeps the new setting to the current till, which the row count
    // checks.
    ScriptedNewValuePrompt prompt(newValueAnswer(" Ny seksjon ", " Navn ", " verdi ", false, "Registeret"));
    resets = 0;
    commands.newValue(prompt);

    ASSERT_EQ(prompt.requests.size(), 1u);
    // The department label joins the trimmed department " 10 " and the address with a space; the
    // till label keeps its padding.
    EXPECT_EQ(prompt.requests[0].departmentLabel, "10 Storgata");
    EXPECT_EQ(prompt.requests[0].tillLabel, "1 ");

    ASSERT_EQ(table.totalCount(), 2) << "added to the current till only";
    // The added row becomes the current row.
    const SettingsRow& r = table.current();
    EXPECT_EQ(r.Ik_Ku_Id, 1);
    EXPECT_EQ(r.Ik_Avdelingsnummer(), " 10 ");
    EXPECT_EQ(r.Ik_Kassenummer(), "1 ");
    EXPECT_EQ(r.Ku_Adresse1(), "Storgata");
    EXPECT_EQ(r.Type(), "Registeret");
    // Blanks around "Kasse " would pass the key search and give the till a
    // second line it never reads.
    EXPECT_EQ(r.Seksjon, "Ny seksjon");
    EXPECT_EQ(r.Navn, "Navn");
    EXPECT_EQ(r.NyVerdi, QString("verdi"));
    EXPECT_EQ(r.GammelVerdi, "");
    EXPECT_EQ(r.handlingCode(), HandlingEndre);
    EXPECT_TRUE(r.Endret);
    EXPECT_EQ(resets, 1);
}

// A default ScriptedNewValuePrompt answers as cancelled.
TEST_F(EditingCommandsTest, NewValueCancelledChangesNothing) {
    addTills({a, b});
    const int x = addRow(table, a, "POS", "Skriver", "1");
    wb.clearDirty();
    ScriptedNewValuePrompt cancel;
    commands.newValue(cancel);
    EXPECT_EQ(table.totalCount(), 1);
    EXPECT_EQ(table.currentRecId(), x);
    EXPECT_FALSE(wb.IsDirty());
}

// The key search ignores letter case and also sees rows hidden by the changed-lines view.
TEST_F(EditingCommandsTest, NewValueRefusesAKeyTheTillHasInAnyLetterCaseEvenWhenHidden) {
    const struct {
        QString section, setting;
        bool viewOn;
    } cases[] = {
        {"POS", "Skriver", false},
        {"pos", "SKRIVER", false},
        {"Pos", "skriver", true},  // the existing row is hidden by the view
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.section + "/" + c.setting).toStdString());
        table.empty();
        wb.memKasse().empty();
        addTills({a, b});
        addRow(table, a, "POS", "Skriver", "1");
        // current is a changed row, so it stays visible when the view is on and can be made
        // current.
        const int current = addRow(table, a, "POS", "Annet", "1", QString("2"), HandlingEndre);
        wb.showOnlyChangedLines(c.viewOn);
        table.moveTo(current);
        ScriptedNewValuePrompt prompt(newValueAnswer(c.section, c.setting, "9"));
        try {
            commands.newValue(prompt);
            ADD_FAILURE() << "expected the key to be refused";
        } catch (const KeyExistsError& e) {
            EXPECT_EQ(e.message(), "Verdien blir ikke lagt til, fordi denne nøkkelen finnes fra før");
        }
        EXPECT_EQ(table.totalCount(), 2) << "nothing added";
        EXPECT_EQ(table.currentRecId(), current);
        EXPECT_FALSE(table.displaySuspended());
        wb.showOnlyChangedLines(false);
    }
}

// a gets a new row, b's existing HandlingFjern row is overwritten to HandlingEndre, and c is
// skipped because its fetch failed.
TEST_F(EditingCommandsTest, NewValueToAllTillsLeavesOneRowPerTill) {
    addTills({a, b, c});
    addRow(table, a, "POS", "Annet", "1");
    const int existing = addRow(table, b, "pos", "skriver", "gammel", std::nullopt, HandlingFjern);
    wb.markNotRead(c, SettingsWorkbench::NotRead::FetchFailed);
    ScriptedNewValuePrompt prompt(newValueAnswer("POS", "Skriver", "ny"));
    // first() makes a's first row current, so a is the till the prompt is shown for.
    table.first();
    resets = 0;
    commands.newValue(prompt);

    const std::vector<int> ofA = rowsNamed(a, "Skriver"), ofB = rowsNamed(b, "Skriver");
    ASSERT_EQ(ofA.size(), 1u);
    ASSERT_EQ(ofB.size(), 1u) << "overwritten, not added a second time";
    EXPECT_EQ(ofB.front(), existing);
    for (int recId : {ofA.front(), ofB.front()}) {
        EXPECT_EQ(nyVerdi(recId), "ny");
        EXPECT_EQ(row(recId).handlingCode(), HandlingEndre);
    }
    EXPECT_TRUE(rowsNamed(c, "Skriver").empty()) << "its fetch failed";
    EXPECT_EQ(table.currentRecId(), ofA.front()) << "the new row is current";
    EXPECT_EQ(resets, 1) << "one grid refresh for the whole command";
}

// With no current row it throws before the prompt is ever shown.
TEST_F(EditingCommandsTest, NewValueWithoutACurrentRowFails) {
    ScriptedNewValuePrompt prompt(newValueAnswer("POS", "Skriver", "ny"));
    EXPECT_THROW(commands.newValue(prompt), Error);
    EXPECT_TRUE(prompt.requests.empty());
}

// b already has the section spelled "kasse", and both the copied row and the typed row take that
// spelling, not the source's or the typed one.
TEST_F(EditingCommandsTest, CopiedAndTypedRowsTakeTheTillsSpellingOfTheSection) {
    addTills({a, b});
    const int source = addRow(table, a, "Kasse", "Ny", "", QString("1"), HandlingEndre);
    addRow(table, b, "kasse", "skriver", "2");
    table.moveTo(source);
    commands.copyValueToAll();
    ASSERT_EQ(rowsNamed(b, "Ny").size(), 1u);
    EXPECT_EQ(row(rowsNamed(b, "Ny").front()).Seksjon, "kasse") << "b's file keeps one block for it";

    // Making b's row current directs newValue at till b.
    table.moveTo(rowsNamed(b, "skriver").front());
    ScriptedNewValuePrompt prompt(newValueAnswer("KASSE", "Lyd", "på", false));
    commands.newValue(prompt);
    EXPECT_EQ(table.current().Seksjon, "kasse");
}

// The rows are loaded for the bare numbers "20" and "1" and must land on the padded till.
TEST_F(EditingCommandsTest, APaddedTillNumberIsTheSameTillForRepeatedCopies) {
    // SQL Server's char(n) columns pad the numbers with blanks.
    const TillRow padded = till(2, "20  ", "1   ");
    addTills({a, padded});
    wb.LoadSettingsRows("20", "1", {"[POS]", "Skriver=1"});
    ASSERT_EQ(rowsNamed(padded, "Skriver").size(), 1u) << "the fetch finds the padded till";
    const int source = addRow(table, a, "POS", "Skriver", "9");
    // Both rounds must find the loaded row; a second round that failed to match it would add a
    // duplicate.
    for (int round = 0; round < 2; ++round) {
        table.moveTo(source);
        commands.copyValueToAll();
    }
    ASSERT_EQ(rowsNamed(padded, "Skriver").size(), 1u) << "found again, not added twice";
    EXPECT_EQ(nyVerdi(rowsNamed(padded, "Skriver").front()), "9");
}

// "Kasse " and " Skriver" are trimmed before the search, so they match the existing Kasse/Skriver
// and are refused.
TEST_F(EditingCommandsTest, NewValueTrimsWhatWasTypedBeforeTheKeySearch) {
    addTills({a});
    addRow(table, a, "Kasse", "Skriver", "1");
    table.first();
    ScriptedNewValuePrompt prompt(newValueAnswer("Kasse ", " Skriver", "2", false));
    EXPECT_THROW(commands.newValue(prompt), KeyExistsError)
        << "a blank around the name is still the same setting";
    EXPECT_EQ(table.totalCount(), 1);
}

// The entries hold a line break, a bracket or '=' in the name, or ']' in the section; each would
// change how the line reads in the file.
TEST_F(EditingCommandsTest, NewValueRefusesTextThatCannotStandOnOneLine) {
    addTills({a, b});
    addRow(table, a, "POS", "Skriver", "1");
    addRow(table, b, "POS", "Skriver", "1");
    for (const auto& [seksjon, navn, verdi] :
         std::vector<std::tuple<QString, QString, QString>>{{"POS", "Lyd", "x\r\n[POS]\r\nC=hacked"},
                                                            {"POS", "[Lyd", "1"},
                                                            {"POS", "Lyd=på", "1"},
                                                            {"P]OS", "Lyd", "1"}}) {
        table.first();
        // true asks for all tills, and the error message names till a (department 10, till 1) as
        // the first one refused.
        ScriptedNewValuePrompt prompt(newValueAnswer(seksjon, navn, verdi, true));
        try {
            commands.newValue(prompt);
            ADD_FAILURE() << "accepted " << navn.toStdString();
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().contains("avd. 10 kasse 1")) << e.message().toStdString();
        }
        EXPECT_EQ(table.totalCount(), 2) << "nothing added";
    }
}
