/*
 * Tests SettingsTable, an in-memory list of settings rows with a current-row cursor. It covers
 * RecId numbering, the edit, post and cancel cycle with the Endret flag and action code, and
 * case-insensitive key searches. It also covers position saving, display suspensions that fold
 * refreshes into one reset signal, and replacing one till's rows in place. Rows come from the
 * fixture addRow, and signals are counted with QSignalSpy.
 */
#include "workbench/SettingsTable.h"

#include "support/Error.h"
#include "testsupport/SettingsFixtures.h"

#include <gtest/gtest.h>
#include <QSignalSpy>

using namespace tamrik;
using namespace tamrik::testing;

namespace {

// Department "10", till number "1" and id 1, which is why the searches below pass 1 and "1".
const TillRow kTill = till(1, "10", "1");

}  // namespace

TEST(SettingsTable, RecIdsAreUniqueAndIncreaseInAppendOrder) {
    SettingsTable t;
    const int a = addRow(t, kTill, "Kasse", "A", "1");
    const int b = addRow(t, kTill, "Kasse", "B", "2");
    // RecIds are positive, so 0 is free to mean "not found" in the searches below.
    EXPECT_GT(a, 0);
    EXPECT_GT(b, a);
    EXPECT_EQ(t.rowAt(0).RecId, a);
    EXPECT_EQ(t.currentRecId(), b) << "an appended row becomes current";
}

TEST(SettingsTable, ChangedFlagFollowsTheValuesAsStored) {
    // Endret compares the new value with the old one exactly. A leading zero, a trailing blank or
    // another letter case count as a change. A missing new value never does, while an empty new
    // value against a non-empty old one does.
    const struct {
        QString gammel;
        std::optional<QString> ny;
        bool endret;
    } cases[] = {
        {"1", "1", false},          {"1", "01", true},         {"1", "1 ", true}, {"ABC", "abc", true},
        {"1", std::nullopt, false}, {"", std::nullopt, false}, {"x", "", true},   {"", "", false},
    };
    for (const auto& c : cases) {
        SettingsTable t;
        addRow(t, kTill, "S", "N", c.gammel, c.ny);
        EXPECT_EQ(t.current().Endret, c.endret)
            << c.gammel.toStdString() << " -> " << c.ny.value_or("<none>").toStdString();
    }
}

// The later assignment of NyVerdi overrides the HandlingFjern set just before it, even though the
// value stays the same. Endret stays false because the values still match.
TEST(SettingsTable, AssigningNyVerdiSetsHandlingEvenToTheSameValue) {
    SettingsTable t;
    addRow(t, kTill, "S", "N", "1", "1", HandlingFjern);
    t.edit();
    t.setHandling(HandlingFjern);
    t.setNyVerdi(t.current().NyVerdi);
    t.post();
    EXPECT_EQ(t.current().handlingCode(), HandlingEndre);
    EXPECT_FALSE(t.current().Endret) << "the flag does not depend on the action code";
}

TEST(SettingsTable, AHandlingWithoutValueCountsAsZero) {
    SettingsTable t;
    // Both the new value and the action code are left absent.
    addRow(t, kTill, "S", "N", "1", std::nullopt, std::nullopt);
    EXPECT_FALSE(t.current().Handling.has_value());
    EXPECT_EQ(t.current().handlingCode(), HandlingIngenEndring);
}

// Setting a field outside edit throws. next() during an edit posts it first, so the table is back
// in Browse and the new value is stored with Endret set.
TEST(SettingsTable, SettingFieldsOutsideEditFailsAndMovingAwayPosts) {
    SettingsTable t;
    addRow(t, kTill, "S", "A", "1");
    addRow(t, kTill, "S", "B", "2");
    EXPECT_THROW(t.setNyVerdi(QString("x")), Error);

    t.first();
    t.edit();
    t.setNyVerdi(QString("9"));
    t.next();  // posts the edit
    EXPECT_EQ(t.state(), SettingsTable::State::Browse);
    EXPECT_EQ(t.rowAt(0).NyVerdi, QString("9"));
    EXPECT_TRUE(t.rowAt(0).Endret);
}

TEST(SettingsTable, CancelDiscardsAnEdit) {
    SettingsTable t;
    addRow(t, kTill, "S", "A", "1");
    t.edit();
    t.setNyVerdi(QString("2"));
    t.cancel();
    EXPECT_EQ(t.state(), SettingsTable::State::Browse);
    EXPECT_FALSE(t.current().NyVerdi.has_value());
}

// first() on an empty table lands on eof at once, so the walk loop below runs zero times there.
TEST(SettingsTable, WalkSeesEveryRowOnceAndEndsPastTheLast) {
    SettingsTable t;
    t.first();
    EXPECT_TRUE(t.eof());
    for (int i = 0; i < 3; ++i) addRow(t, kTill, "S", QString::number(i), "v");
    int seen = 0;
    for (t.first(); !t.eof(); t.next()) ++seen;
    EXPECT_EQ(seen, 3);
}

// SavedPosition restores the row in its destructor, so the cursor returns to `a` while the
// exception unwinds. On a table with no current row there is nothing to restore, and it leaves
// none.
TEST(SettingsTable, SavedPositionReturnsAlsoAfterAFailure) {
    SettingsTable t;
    const int a = addRow(t, kTill, "S", "A", "1");
    addRow(t, kTill, "S", "B", "2");
    t.moveTo(a);
    try {
        SavedPosition keep(t);
        t.next();
        throw Error("boom");
    } catch (const Error&) {
    }
    EXPECT_EQ(t.currentRecId(), a);

    SettingsTable empty;
    { SavedPosition nothing(empty); }  // no current row: nothing to save
    EXPECT_FALSE(empty.hasCurrent());
}

// Suspensions nest. Only the outermost resume sends reset, and a post under suspension sends no
// rowChanged because the one reset covers it. After that, a single post outside a suspension sends
// one rowChanged and no reset.
TEST(SettingsTable, NestedSuspensionsSendOneResetAtTheLastResume) {
    SettingsTable t;
    QSignalSpy resets(&t, &SettingsTable::reset);
    QSignalSpy changes(&t, &SettingsTable::rowChanged);
    {
        DisplaySuspension outer(t);
        {
            DisplaySuspension inner(t);
            for (int i = 0; i < 100; ++i) addRow(t, kTill, "S", QString::number(i), "v");
        }
        EXPECT_EQ(resets.count(), 0) << "the inner resume does not refresh";
        t.first();
        t.edit();
        t.setNyVerdi(QString("x"));
        t.post();
    }
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(changes.count(), 0);

    // Outside a suspension a value change is one row's change, not a reset.
    t.edit();
    t.setNyVerdi(QString("y"));
    t.post();
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(changes.count(), 1);
}

// Two moves under a suspension give one currentChanged and no reset.
TEST(SettingsTable, MovingUnderSuspensionSendsNoReset) {
    SettingsTable t;
    addRow(t, kTill, "S", "A", "1");
    addRow(t, kTill, "S", "B", "1");
    QSignalSpy resets(&t, &SettingsTable::reset);
    QSignalSpy moves(&t, &SettingsTable::currentChanged);
    {
        DisplaySuspension s(t);
        t.first();
        t.next();
    }
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(moves.count(), 1);
}

// findKey matches the till by id and trimmed till number. It compares section and name ignoring
// case but untrimmed, with no prefix match, and includes the type in the key. Among duplicate keys
// the earliest row wins, so "pos"/"SKRIVER" never hides `first`.
TEST(SettingsTable, KeySearchIgnoresCaseComparesWholeUntrimmedAndFirstRowWins) {
    SettingsTable t;
    const int first = addRow(t, kTill, "POS", "Skriver", "1");
    addRow(t, kTill, "pos", "SKRIVER", "2");  // same key again
    addRow(t, kTill, "pos ", "Skriver", "3");
    const TillRow other = till(2, "10", "2");
    addRow(t, other, "POS", "Skriver", "4");

    const struct {
        int kuId;
        QString kasse, seksjon, navn;
        int expected;  // RecId, 0 for none
    } cases[] = {
        {1, "1", "pos", "skriver", first},  {1, "1", "pos ", "skriver", 3}, {1, "1", "POS", "Skrive", 0},
        {1, "1 ", "POS", "Skriver", first},  // a padded till number names the same till
        {2, "1", "POS", "Skriver", 0},      {2, "2", "Pos", "skriver", 4},
    };
    for (const auto& c : cases)
        EXPECT_EQ(t.findKey(c.kuId, c.kasse, typeTamrikPosIni(), c.seksjon, c.navn), c.expected)
            << c.kuId << "/" << c.kasse.toStdString() << "/" << c.seksjon.toStdString() << "/"
            << c.navn.toStdString();
    EXPECT_EQ(t.findKey(1, "1", "registeret", "POS", "Skriver"), 0) << "type is part of the key";
}

// rowsWithSetting trims and ignores case, so the padded " pos "/"SKRIVER " row counts as well. It
// returns the matches in table order and leaves out other tills and other types. firstRowOfTill
// gives 0 for a till with no rows.
TEST(SettingsTable, SettingSearchIgnoresBlanksAndCaseAndKeepsTableOrder) {
    SettingsTable t;
    const int a = addRow(t, kTill, "POS", "Skriver", "1");
    addRow(t, kTill, "POS", "Port", "1");
    const int b = addRow(t, kTill, " pos ", "SKRIVER ", "2");  // found by the key search only untrimmed
    addRow(t, till(2, "10", "2"), "POS", "Skriver", "3");
    const int c = addRow(t, kTill, "Pos", "skriver", "4");

    EXPECT_EQ(t.rowsWithSetting({1, "1"}, typeTamrikPosIni(), u"pos", u"skriver"),
              (std::vector<int>{a, b, c}));
    EXPECT_EQ(t.rowsWithSetting({1, "1"}, typeTamrikPosIni(), u"POS", u"Skrive"), std::vector<int>{});
    EXPECT_EQ(t.rowsWithSetting({1, "1"}, u"Registeret", u"POS", u"Skriver"), std::vector<int>{});
    EXPECT_EQ(t.findKey(1, "1", typeTamrikPosIni(), "pos", "skriver"), a);
    EXPECT_EQ(t.findKey(1, "1", typeTamrikPosIni(), " pos ", "skriver "), b);
    EXPECT_EQ(t.firstRowOfTill({1, "1"}), a);
    EXPECT_EQ(t.firstRowOfTill({9, "1"}), 0);
}

// A failed locateKey leaves the cursor on the appended row b. A successful one moves the cursor to
// the match.
TEST(SettingsTable, LocateKeyMovesToTheFoundRowOrStays) {
    SettingsTable t;
    const int a = addRow(t, kTill, "S", "A", "1");
    const int b = addRow(t, kTill, "S", "B", "1");
    EXPECT_FALSE(t.locateKey(1, "1", typeTamrikPosIni(), "S", "C"));
    EXPECT_EQ(t.currentRecId(), b);
    EXPECT_TRUE(t.locateKey(1, "1", typeTamrikPosIni(), "s", "a"));
    EXPECT_EQ(t.currentRecId(), a);
}

TEST(SettingsTable, EmptyingRemovesEveryRow) {
    SettingsTable t;
    addRow(t, kTill, "S", "A", "1");
    t.empty();
    EXPECT_EQ(t.count(), 0);
    EXPECT_FALSE(t.hasCurrent());
    EXPECT_EQ(t.findKey(1, "1", typeTamrikPosIni(), "S", "A"), 0);
}

// A till's rows give way to new ones in their place; every other row keeps
// its place, the indexes follow, and no RecId taken before finds a row.
TEST(SettingsTable, ReplacingATillsRowsKeepsTheOrderAndTheIndexes) {
    // The cases interleave b's rows with c's. b's new rows must take b's first place, so the
    // second old b row disappears from between c1 and c2. d had no rows, so its new rows go to the
    // end. Every row gets a new RecId above the old highest, the cursor goes to the first row, and
    // one reset is sent.
    SettingsTable t;
    const TillRow a = till(1, "10", "1"), b = till(2, "20", "1"), c = till(3, "30", "1"),
                  d = till(4, "40", "1");
    addRow(t, a, "S", "a1", "1");
    const int oldB = addRow(t, b, "S", "gone", "1", "2", HandlingEndre);
    addRow(t, c, "S", "c1", "1");
    addRow(t, b, "S", "gone too", "1");
    addRow(t, c, "S", "c2", "1");
    const int lastOld = t.rowAt(t.count() - 1).RecId;

    QSignalSpy resets(&t, &SettingsTable::reset);
    std::vector<size_t> asked;
    t.replaceRowsOfTills({b.key(), d.key()}, [&](size_t i) {
        asked.push_back(i);
        const TillRow& of = i == 0 ? b : d;
        std::vector<SettingsRow> rows;
        for (const char* name :
             i == 0 ? std::vector<const char*>{"new1", "new2"} : std::vector<const char*>{"d1"})
            rows.push_back(newRowOfTill(of, typeTamrikPosIni(), "S", name));
        return rows;
    });
    EXPECT_EQ(asked, (std::vector<size_t>{0, 1})) << "each till's rows asked for once, in table order";

    QStringList names;
    int previous = lastOld;
    for (int i = 0; i < t.count(); ++i) {
        names << t.rowAt(i).Navn;
        EXPECT_GT(t.rowAt(i).RecId, previous) << "numbered anew, increasing";
        previous = t.rowAt(i).RecId;
    }
    EXPECT_EQ(names, QStringList({"a1", "new1", "new2", "c1", "c2", "d1"}));
    EXPECT_EQ(t.findByRecId(oldB), nullptr);
    EXPECT_EQ(t.findKey(2, "1", typeTamrikPosIni(), "S", "gone"), 0);
    EXPECT_NE(t.findKey(2, "1", typeTamrikPosIni(), "S", "new2"), 0);
    EXPECT_NE(t.findKey(3, "1", typeTamrikPosIni(), "S", "c2"), 0);
    EXPECT_EQ(t.rowsOfTill(b.key()).size(), 2u);
    EXPECT_EQ(t.rowsOfTill(d.key()).size(), 1u);
    EXPECT_EQ(t.currentRecId(), t.rowAt(0).RecId);
    EXPECT_EQ(resets.count(), 1);
}

// A table of several storage chunks: the chunks moved out are given back on
// the way, and every row that stays keeps its values.
TEST(SettingsTable, ReplacingRowsInALargeTableKeepsEveryOtherRow) {
    // 36000 rows, enough to span several chunks. Removing the middle till's 12000 rows and
    // inserting one shifts every row of the third till down by 11999. The every-997th spot checks
    // then cover both sides.
    SettingsTable t;
    const TillRow a = till(1, "10", "1"), b = till(2, "20", "1"), c = till(3, "30", "1");
    constexpr int kRows = 12000;
    for (const TillRow* of : {&a, &b, &c})
        for (int i = 0; i < kRows; ++i) {
            SettingsRow row = newRowOfTill(*of, typeTamrikPosIni(), "S", QString::number(i));
            row.GammelVerdi = of->Ik_Avdelingsnummer + QString::number(i);
            t.appendRow(std::move(row));
        }
    t.replaceRowsOfTills({b.key()}, [&](size_t) {
        std::vector<SettingsRow> rows;
        rows.push_back(newRowOfTill(b, typeTamrikPosIni(), "S", "ny"));
        return rows;
    });
    ASSERT_EQ(t.count(), 2 * kRows + 1);
    for (int i = 0; i < kRows; i += 997) {
        EXPECT_EQ(t.rowAt(i).GammelVerdi, "10" + QString::number(i));
        EXPECT_EQ(t.rowAt(kRows + 1 + i).GammelVerdi, "30" + QString::number(i));
    }
    EXPECT_EQ(t.rowAt(kRows).Navn, "ny");
    const int found = t.findKey(3, "1", typeTamrikPosIni(), "S", "11999");
    ASSERT_NE(found, 0);
    EXPECT_EQ(t.findByRecId(found)->GammelVerdi, "3011999");
}
