/*
 * Tests how SettingsWorkbench::LoadSettingsRows reads a till's file lines into settings rows. It
 * covers which lines become rows, how later blocks of a repeated section are marked, how equal
 * texts share storage, which till owns the rows, and how reading copes with huge or odd input.
 * ReaderTest keeps one till, 10/1 with id 7. load reads lines for that till and returns the
 * admitted rows, and everyRow lists every row together with its repeated flag.
 */
#include "workbench/SettingsFileParser.h"
#include "workbench/SettingsWorkbench.h"

#include "testsupport/SettingsFixtures.h"

#include <gtest/gtest.h>
#include <QSignalSpy>

using namespace tamrik;
using namespace tamrik::testing;

namespace {

class ReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        wb.memKasse().empty();
        ASSERT_TRUE(wb.memKasse().append(kTill));
    }

    QStringList load(const QStringList& lines) {
        wb.LoadSettingsRows("10", "1", lines);
        return admittedRows(wb.memInnstilling());
    }

    // Every row with all that reading decides, in table order.
    QStringList everyRow() const {
        QStringList rows;
        const SettingsTable& t = wb.memInnstilling();
        for (int i = 0; i < t.totalCount(); ++i) {
            const SettingsRow& r = t.rowAt(i);
            rows << QStringLiteral("%1|%2|%3|%4")
                        .arg(r.Seksjon, r.Navn, r.GammelVerdi)
                        .arg(r.inRepeatedSection);
        }
        return rows;
    }

    const TillRow kTill = till(7, "10", "1", "Storgata");
    SettingsWorkbench wb;
};

}  // namespace

// Expected rows are written section/name=value. A repeated section, in any letter case, reads the
// first block's lines again under the repeated header's spelling. So "[KASSE] B=2" yields
// KASSE/A=1 and B is never read. A section line followed by a comment is not a section line.
TEST_F(ReaderTest, ReadsSettingLinesAsTheRulesSay) {
    const struct {
        const char* what;
        QStringList file;
        QStringList rows;
    } cases[] = {
        {"blanks around names and values",
         {"[Kasse]", "Skriver = 1", "  Skuff=2  "},
         {"Kasse/Skriver=1", "Kasse/Skuff=2"}},
        {"lines before the first section, empty lines, comments",
         {"A=1", "", "[S]", "   ", "; x=1", "  ;y=2", "B=2"},
         {"S/B=2"}},
        {"# and / lines and lines without =",
         {"[S]", "#A=1", "/B=2", "//C=3", "no equals", "D=4"},
         {"S/D=4"}},
        {"empty value and empty name", {"[S]", "A=", "=5"}, {"S/A=", "S/=5"}},
        {"two equals signs", {"[S]", "A=b=c"}, {"S/A=b=c"}},
        {"a comment after a value belongs to it", {"[S]", "A=1 ; note"}, {"S/A=1 ; note"}},
        {"a section line with a comment is an ordinary line",
         {"[S]", "A=1", "[T] ; c", "B=2"},
         {"S/A=1", "S/B=2"}},
        {"a commented section line with no section before", {"[T] ; c", "B=2"}, {}},
        {"same name in other letter case reads the first entry again",
         {"[Kasse]", "A=1", "[KASSE]", "B=2"},
         {"Kasse/A=1", "KASSE/A=1"}},
        {"the same name twice", {"[S]", "A=1", "[S]", "B=2"}, {"S/A=1", "S/A=1"}},
        {"empty brackets begin a section with no name", {"[]", "A=1", "[ x ]", "B=2"}, {"/A=1", "x/B=2"}},
        {"a lone bracket is no section", {"["}, {}},
        {"no section at all", {"A=1", "B=2"}, {}},
        {"control characters are trimmed",
         {"\t[S]\r",
          "\x01"
          "A\t=\t1\x1f"},
         {"S/A=1"}},
    };
    // The same lines packed into one block must give identical rows, repeated flag included.
    for (const auto& c : cases) {
        wb.memInnstilling().empty();
        EXPECT_EQ(load(c.file), c.rows) << c.what;
        // The same file packed in one block gives the same rows.
        const QStringList fromList = everyRow();
        wb.memInnstilling().empty();
        wb.LoadSettingsRows("10", "1", PackedLines(c.file));
        EXPECT_EQ(everyRow(), fromList) << c.what << " (packed)";
    }
}

// The rows of a later block of a section are marked: the till reads the first block only.
TEST_F(ReaderTest, RowsOfARepeatedSectionBlockAreMarkedAsNeverRead) {
    // "[Printer ]" is the same section as [Printer] once the blank is trimmed. Each later block
    // yields the first block's names, marked as repeated.
    load({"[General]", "A=1", "[Printer]", "P=1", "[general]", "B=2", "[Printer ]", "Q=1"});
    const SettingsTable& t = wb.memInnstilling();
    QStringList marked;
    for (int i = 0; i < t.count(); ++i)
        marked << t.rowAt(i).Seksjon + "/" + t.rowAt(i).Navn +
                      (t.rowAt(i).inRepeatedSection ? " (gjentatt)" : "");
    EXPECT_EQ(marked,
              QStringList({"General/A", "Printer/P", "general/A (gjentatt)", "Printer/P (gjentatt)"}));
}

// Names repeat across a fleet's tills: rows share one copy of each spelling,
// and a name spelt otherwise keeps its own spelling.
TEST_F(ReaderTest, RowsShareOneCopyOfEachSpellingOfANameAndKeepTheirOwnSpelling) {
    // A second till, 20/1 with id 8, is added. Rows 0 and 1 share one Navn and one Seksjon buffer,
    // as the equal constData pointers show. SKRIVER on the same till still becomes its own row and
    // keeps its own spelling.
    ASSERT_TRUE(wb.memKasse().append(till(8, "20", "1")));
    load({"[Kasse]", "Skriver=1"});
    wb.LoadSettingsRows("20", "1", {"[Kasse]", "Skriver=2", "SKRIVER=3"});
    const SettingsTable& t = wb.memInnstilling();
    ASSERT_EQ(t.count(), 3);
    EXPECT_EQ(t.rowAt(0).Navn.constData(), t.rowAt(1).Navn.constData());
    EXPECT_EQ(t.rowAt(0).Seksjon.constData(), t.rowAt(1).Seksjon.constData());
    EXPECT_EQ(t.rowAt(2).Navn, "SKRIVER");
    EXPECT_EQ(t.rowAt(1).GammelVerdi, "2");
}

// Tills mostly hold the same values: the rows share one string per value,
// and a value that differs in letter case or inner blanks keeps its own.
TEST_F(ReaderTest, RowsShareOneCopyOfEachValue) {
    // A value equal after outer trimming shares one buffer across tills. Values that differ in
    // letter case or inner blanks keep separate strings.
    ASSERT_TRUE(wb.memKasse().append(till(8, "20", "1")));
    load({"[Kasse]", "Skriver=COM 1", "Lyd=com 1"});
    wb.LoadSettingsRows("20", "1", {"[Kasse]", "Skriver = COM 1 ", "Lyd=com  1"});
    const SettingsTable& t = wb.memInnstilling();
    ASSERT_EQ(t.count(), 4);
    EXPECT_EQ(t.rowAt(0).GammelVerdi, "COM 1");
    EXPECT_EQ(t.rowAt(2).GammelVerdi, "COM 1");
    EXPECT_EQ(t.rowAt(0).GammelVerdi.constData(), t.rowAt(2).GammelVerdi.constData());
    EXPECT_EQ(t.rowAt(1).GammelVerdi, "com 1");
    EXPECT_EQ(t.rowAt(3).GammelVerdi, "com  1");
}

TEST_F(ReaderTest, RowsCarryTheTillAndStartUnchanged) {
    load({"[Kasse]", "Skriver=1"});
    const SettingsRow& r = wb.memInnstilling().rowAt(0);
    EXPECT_EQ(r.Ik_Ku_Id, 7);
    EXPECT_EQ(r.Ik_Avdelingsnummer(), "10");
    EXPECT_EQ(r.Ik_Kassenummer(), "1");
    EXPECT_EQ(r.Ku_Adresse1(), "Storgata");
    EXPECT_EQ(r.Type(), "TamrikPOS.ini");
    EXPECT_EQ(r.Handling, HandlingIngenEndring);
    EXPECT_FALSE(r.NyVerdi.has_value());
    EXPECT_FALSE(r.Endret);
    EXPECT_FALSE(wb.IsDirty()) << "rows as the file has them ask for no change";
}

// Numbers match in any letter case and ignoring trailing padding, but only as a whole. "b" matches
// neither till, so no row is added.
TEST_F(ReaderTest, TheTillIsFoundIgnoringCaseAndPadding) {
    wb.memKasse().empty();
    ASSERT_TRUE(wb.memKasse().append(till(1, "10", "a1")));
    ASSERT_TRUE(wb.memKasse().append(till(2, "10", "b1 ")));
    wb.LoadSettingsRows("10", "A1", {"[S]", "X=1"});
    EXPECT_EQ(wb.memInnstilling().count(), 1);
    wb.LoadSettingsRows("10", "b1", {"[S]", "X=1"});
    EXPECT_EQ(wb.memInnstilling().count(), 2) << "a char(n) column pads the number; still the same till";
    wb.LoadSettingsRows("10", "b", {"[S]", "X=1"});
    EXPECT_EQ(wb.memInnstilling().count(), 2) << "compared whole";
}

TEST_F(ReaderTest, KeepsTheCurrentTillWhenItHasTheNumbersAlready) {
    // Two tills with equal numbers: the second must get its own rows, and
    // the walk must not be sent back to the first.
    wb.memKasse().empty();
    ASSERT_TRUE(wb.memKasse().append(till(1, "10", "1")));
    ASSERT_TRUE(wb.memKasse().append(till(2, "10", "1")));
    // Puts the till table on its second entry, whose numbers equal the first's. Loading must keep
    // that position and give the rows id 2.
    wb.memKasse().moveTo(1);
    wb.LoadSettingsRows("10", "1", {"[S]", "X=1"});
    EXPECT_EQ(wb.memKasse().position(), 1);
    EXPECT_EQ(wb.memInnstilling().rowAt(0).Ik_Ku_Id, 2);
}

// A long section (80), name (120) and value (301, ending in ø) are stored without truncation.
TEST_F(ReaderTest, LongTextIsKeptWhole) {
    const QString name(120, u'n');
    const QString value = QString(300, u'v') + u'ø';
    const QString section(80, u's');
    load({"[" + section + "]", name + "=" + value});
    const SettingsRow& r = wb.memInnstilling().rowAt(0);
    EXPECT_EQ(r.Seksjon, section);
    EXPECT_EQ(r.Navn, name);
    EXPECT_EQ(r.GammelVerdi, value);
}

// Loading one till emits the table's reset signal once, not once per row.
TEST_F(ReaderTest, OneTillIsOneRefresh) {
    QSignalSpy resets(&wb.memInnstilling(), &SettingsTable::reset);
    load({"[S]", "A=1", "B=2", "C=3"});
    EXPECT_EQ(resets.count(), 1);
}

TEST_F(ReaderTest, SurvivesHostileFiles) {
    QStringList manySections;
    for (int i = 0; i < 100000; ++i) manySections << QStringLiteral("[S%1]").arg(i) << "A=1";
    EXPECT_EQ(load(manySections).size(), 100000);

    wb.memInnstilling().empty();
    QStringList repeated{"[S]", "A=1", "B=2"};
    for (int i = 0; i < 100000; ++i)
        repeated << "[s]"
                 << "C=3";
    // The first block gives A and B, and each of the 100000 repeats reads them again: 2 + 2×100000
    // = 200002.
    EXPECT_EQ(load(repeated).size(), 200002) << "each repeat reads the first entry's two lines";

    wb.memInnstilling().empty();
    const QString megabyte(1 << 20, u'x');
    QString nul = QStringLiteral("B=1");
    nul += QChar(0);
    nul += QStringLiteral("2");
    // The megabyte value is kept whole. The NUL inside B's value does not end the line. The
    // leading NUL before C=3 is trimmed like other control characters. The last line has no = and
    // gives no row, so there are 3 rows.
    EXPECT_EQ(load({"[S]", "A=" + megabyte, nul, QString(QChar(0)) + "C=3", megabyte}).size(), 3);
    EXPECT_EQ(wb.memInnstilling().rowAt(0).GammelVerdi.size(), megabyte.size());
}

// The name is the text before the first =, trimmed, and is empty when there is no =. The value is
// everything after the first =, kept whole, here 400 characters.
TEST(SettingText, NameAndValueOfAStoredLine) {
    const auto name = [](const QString& line) { return SettingLine(line).SettingName(); };
    const auto value = [](const QString& line) { return SettingLine(line).SettingValue(); };
    EXPECT_EQ(name("A=1"), "A");
    EXPECT_EQ(name("=1"), "");
    EXPECT_EQ(name("none"), "");
    EXPECT_EQ(name("A  =  1"), "A");
    EXPECT_EQ(value("A=b=c"), "b=c");
    EXPECT_EQ(value("A="), "");
    EXPECT_EQ(value("A=" + QString(400, u'x')).size(), 400);
}
