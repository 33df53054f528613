/*
 * Tests SettingsWorkbench, which ties the till list (memKasse) to the settings table
 * (memInnstilling). It covers the changed-lines view, the filter on the current till, the dirty
 * flag, each till's note built from fetched files and states, and SettingExists lookups. SetUp
 * empties the till list, so each test adds only the tills it needs.
 */
#include "workbench/SettingsWorkbench.h"

#include "testsupport/SettingsFixtures.h"

#include <gtest/gtest.h>

using namespace tamrik;
using namespace tamrik::testing;

namespace {

class WorkbenchTest : public ::testing::Test {
protected:
    void SetUp() override { wb.memKasse().empty(); }

    void addTill(const TillRow& r) { ASSERT_TRUE(wb.memKasse().append(r)); }

    SettingsWorkbench wb;
    SettingsTable& table = wb.memInnstilling();
};

}  // namespace

// The view admits rows that ask the till for something: a new value that differs, or
// HandlingFjern. A HandlingEndre row whose new value equals the old one is left out. Turning the
// view off brings all four rows back.
TEST_F(WorkbenchTest, ChangedLinesViewShowsChangedAndRemovedRowsOnly) {
    const TillRow t = till(1, "10", "1");
    addRow(table, t, "S", "unchanged", "1");
    addRow(table, t, "S", "changed", "1", "2", HandlingEndre);
    addRow(table, t, "S", "removed", "1", std::nullopt, HandlingFjern);
    addRow(table, t, "S", "endre-uten-endring", "1", "1", HandlingEndre);

    wb.showOnlyChangedLines(true);
    EXPECT_EQ(admittedRows(table), QStringList({"S/changed=1", "S/removed=1"}));
    EXPECT_EQ(table.currentRecId(), table.rowAt(0).RecId) << "the current row becomes the first admitted";

    // Setting the value back to the current one drops the row when posted.
    table.first();
    table.edit();
    // Setting the value back to the old one takes the row out of the view, but only once the edit
    // is posted.
    table.setNyVerdi(QString("1"));
    EXPECT_EQ(table.count(), 2) << "nothing changes while the row is edited";
    table.post();
    EXPECT_EQ(admittedRows(table), QStringList({"S/removed=1"}));

    wb.showOnlyChangedLines(false);
    EXPECT_EQ(table.count(), 4);
}

TEST_F(WorkbenchTest, TillFilterTrimsBothSidesAndKeepsLetterCase) {
    // Till numbers match once trimmed on both sides, but exactly otherwise: "01" is not "1", and
    // letter case counts.
    const struct {
        QString rowKasse, currentKasse;
        bool admitted;
    } cases[] = {
        {"1", "1 ", true}, {" 1", "1", true}, {"1", "01", false}, {"a1", "A1", false}, {"A1", "A1", true},
    };
    for (const auto& c : cases) {
        SettingsWorkbench w;
        w.memKasse().empty();
        ASSERT_TRUE(w.memKasse().append(till(5, "10", c.currentKasse)));
        addRow(w.memInnstilling(), till(5, "10", c.rowKasse), "S", "N", "v");
        // The flag only arms the filter; setFiltered on the table applies it.
        w.setInnstillingFiltered(true);
        w.memInnstilling().setFiltered(true);
        EXPECT_EQ(w.memInnstilling().count(), c.admitted ? 1 : 0)
            << "row '" << c.rowKasse.toStdString() << "' till '" << c.currentKasse.toStdString() << "'";
    }
}

TEST_F(WorkbenchTest, TillFilterTakesOnlyTheCurrentTillsRowsAndWinsOverTheView) {
    // a and c share the till id and department but differ in till number, so c's row stays out.
    // Both of a's rows are admitted although neither is changed, showing the till filter takes the
    // place of the changed-lines view.
    const TillRow a = till(1, "10", "1"), b = till(2, "20", "1"), c = till(1, "10", "2");
    addTill(a);
    addTill(b);
    addTill(c);
    for (const TillRow& t : {a, b, c, a})
        addRow(table, t, "S", t.Ik_Avdelingsnummer + "-" + t.Ik_Kassenummer, "v");
    wb.showOnlyChangedLines(true);  // nothing changed: the view alone admits nothing
    EXPECT_EQ(table.count(), 0);

    wb.memKasse().first();
    wb.setInnstillingFiltered(true);
    EXPECT_EQ(table.count(), 0) << "the flag alone changes nothing until the filter is switched";
    table.setFiltered(true);
    EXPECT_EQ(admittedRows(table), QStringList({"S/10-1=v", "S/10-1=v"}));
}

// The flag follows the rows: up while a posted row asks for a change, down
// again when the change is taken back.
TEST_F(WorkbenchTest, TheTableIsDirtyWhileAPostedRowAsksForAChange) {
    // The flag follows the posted rows. It rises when a new value differs and falls when the
    // action code is set back to HandlingIngenEndring. It rises again for HandlingFjern, and
    // clearDirty drops it.
    EXPECT_FALSE(wb.IsDirty());
    addRow(table, till(1, "10", "1"), "S", "N", "v");
    EXPECT_FALSE(wb.IsDirty()) << "a row as the till has it asks for nothing";
    table.edit();
    EXPECT_FALSE(wb.IsDirty()) << "editing alone is not a change";
    table.setNyVerdi(QString("x"));
    table.post();
    EXPECT_TRUE(wb.IsDirty());
    table.edit();
    table.setHandling(HandlingIngenEndring);
    table.post();
    EXPECT_FALSE(wb.IsDirty()) << "the edit was taken back";
    table.edit();
    table.setHandling(HandlingFjern);
    table.post();
    EXPECT_TRUE(wb.IsDirty());
    wb.clearDirty();
    EXPECT_FALSE(wb.IsDirty()) << "a fetch starts afresh";
}

// A till whose file was taken up no longer waits; one whose rows are older
// than what it has says so; a till whose edit matches its file asks for nothing.
TEST_F(WorkbenchTest, TheTillNoteSaysWhatHoldsNowAndAnEditBackToTheFileIsNoChange) {
    // The note shows when the fetched file began waiting until a TakenUp state replaces it.
    // markOutdated puts its remark in front, and clearTillStates removes the outdated mark.
    const TillRow t = till(1, "10", "1");
    addTill(t);
    wb.LoadSettingsRows("10", "1", QStringList{"[S]", "N=1"});
    TillBase base;
    base.lines = PackedLines(QStringList{"[S]", "N=1"});
    base.waitingSince = QDateTime(QDate(2026, 12, 13), QTime(23, 43));
    wb.fetchedFiles().keep(t, base);
    EXPECT_EQ(wb.tillNote(t.key()), "venter siden 13.12.2026 23:43");
    TillState takenUp;
    takenUp.kind = TillStateKind::TakenUp;
    wb.setTillState(t, takenUp);
    EXPECT_EQ(wb.tillNote(t.key()), "tatt i bruk") << "nothing waits once the till took it up";
    wb.markOutdated(t.key());
    EXPECT_EQ(wb.tillNote(t.key()), "utdatert — hent på nytt, tatt i bruk");
    wb.clearTillStates();
    EXPECT_FALSE(wb.outdated(t.key())) << "a fetch reads the till again";

    table.first();
    table.edit();
    // " 1 " trims to the file's "1", so the till would read the same value and the table is not
    // dirty. The later "2" is a real change.
    table.setNyVerdi(QString(" 1 "));
    table.post();
    EXPECT_FALSE(wb.IsDirty()) << "the till would read what it reads now";
    table.edit();
    table.setNyVerdi(QString("2"));
    table.post();
    EXPECT_TRUE(wb.IsDirty());
}

TEST_F(WorkbenchTest, SettingExistsLooksAtTheCurrentTillIgnoringCaseAndKeepsTheCurrentRow) {
    // The current row belongs to t1, so t2's "Bank" row is not found. Section and name compare
    // ignoring case but untrimmed, the type counts, and every lookup leaves the cursor on
    // `current`.
    const TillRow t1 = till(1, "10", "1"), t2 = till(2, "10", "2");
    addRow(table, t1, "POS", "Skriver", "1");
    const int current = addRow(table, t1, "Kasse", "Skuff", "1");
    addRow(table, t2, "Bank", "Terminal", "1");
    table.moveTo(current);

    const struct {
        QString seksjon, navn;
        bool exists;
    } cases[] = {
        {"pos", "skriver", true},
        {"pos ", "Skriver", false},
        {"Bank", "Terminal", false},
        {"KASSE", "SKUFF", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wb.SettingExists(typeTamrikPosIni(), c.seksjon, c.navn), c.exists)
            << c.seksjon.toStdString();
        EXPECT_EQ(table.currentRecId(), current);
    }
    EXPECT_FALSE(wb.SettingExists(typeRegisteret(), "POS", "Skriver"));
}

TEST_F(WorkbenchTest, SettingExistsSeesRowsHiddenByTheChangedLinesView) {
    // The lookup searches every row, not only those the changed-lines view admits.
    const TillRow t = till(1, "10", "1");
    addRow(table, t, "POS", "Skriver", "1");                           // unchanged: hidden by the view
    addRow(table, t, "POS", "Lyd", "1", std::nullopt, HandlingFjern);  // shown
    wb.showOnlyChangedLines(true);
    ASSERT_EQ(table.count(), 1);
    EXPECT_TRUE(wb.SettingExists(typeTamrikPosIni(), "pos", "skriver"));
}

TEST_F(WorkbenchTest, SettingExistsOnAnEmptyTableIsFalse) {
    EXPECT_FALSE(wb.SettingExists(typeTamrikPosIni(), "S", "N"));
}
