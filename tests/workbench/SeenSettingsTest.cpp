/*
 * Tests how SeenSettings builds the settings a till would read, either from file lines or from the
 * table rows meant for that till, and how two such views are compared. It also tests which
 * section, name and value texts whyNotOneLine refuses because they cannot stand on one line. The
 * helper seen flattens a view into "[section] name=value" strings in the view's order, so each
 * expectation is a plain list.
 */
#include "workbench/SeenSettings.h"

#include "testsupport/SettingsFixtures.h"
#include "workbench/SettingText.h"

#include <gtest/gtest.h>

using namespace tamrik;
using namespace tamrik::testing;

namespace {

QStringList seen(const SeenSettings& s) {
    QStringList out;
    for (const SeenSettings::Setting& x : s.settings())
        out << "[" + x.section + "] " + x.name + "=" + x.value;
    return out;
}

}  // namespace

// Lines before the first section are not seen, and neither are lines starting with ;, # or //,
// lines without = or lines with an empty name. Only the first, trimmed Skriver in [Kasse] counts.
// [KASSE] and [SKJÆRM] repeat earlier sections in another letter case, and case folding includes
// Æ/æ, so both repeats are ignored.
TEST(SeenSettings, ATillSeesTheFirstSectionEntryAndTheFirstLineOfEachName) {
    const QStringList file = {"; comment",
                              "Before=section",
                              "[Kasse]",
                              " Skriver = 1 ",
                              "skriver=2",
                              "#Kommentert=1",
                              "//Kommentert=2",
                              "Uten likhetstegn",
                              "=tomt navn",
                              "[KASSE]",
                              "Ny=3",
                              "[Printer] ; kommentar",
                              "Navn=x",
                              QString::fromUtf8("[Skjærm]"),
                              QString::fromUtf8("Æ=1"),
                              QString::fromUtf8("[SKJÆRM]"),
                              QString::fromUtf8("æ=2")};
    // "[Printer] ; kommentar" is no section line: Navn=x belongs to the
    // repeated [KASSE] entry, which nobody reads.
    EXPECT_EQ(seen(SeenSettings::ofFile(file)),
              QStringList({"[Kasse] Skriver=1", QString::fromUtf8("[Skjærm] Æ=1")}));
}

// For each key, the first row asking for a change decides the setting; with no change anywhere,
// the first row does. In these cases, handling 2 removes the setting, and a new value that is
// blank once trimmed also removes it. A row whose name is blank after trimming is dropped. A
// changed row speaks in its own section spelling, here "KASSE".
TEST(SeenSettings, TheFirstRowWithAChangeSpeaksForASetting) {
    const TillRow t = till(1, "10", "1");
    SettingsTable table;
    const struct {
        const char* what;
        std::vector<std::tuple<QString, QString, QString, std::optional<QString>, int>> rows;
        QStringList asked;
    } cases[] = {
        {"no change: the first row",
         {{"Kasse", "A", "1", {}, 0}, {"KASSE", "a", "2", {}, 0}},
         {"[Kasse] A=1"}},
        {"a change on a later row",
         {{"Kasse", "A", "1", {}, 0}, {"KASSE", "A", "1", QString("5"), 1}},
         {"[KASSE] A=5"}},
        {"removal of a later row", {{"Kasse", "A", "1", {}, 0}, {"Kasse", "A", "1", {}, 2}}, {}},
        {"a blank new value removes; blanks are trimmed",
         {{"S", "A", "1", QString("  "), 1}, {"S", " B ", "1", QString(" 2 "), 1}, {"S", " ", "3", {}, 0}},
         {"[S] B=2"}},
    };
    // One table is emptied for each case. addRow returns a recId, and findByRecId turns it into
    // the row pointer askedBy takes.
    for (const auto& c : cases) {
        table.empty();
        std::vector<const SettingsRow*> rows;
        for (const auto& [seksjon, navn, gammel, ny, handling] : c.rows)
            rows.push_back(table.findByRecId(addRow(table, t, seksjon, navn, gammel, ny, handling)));
        EXPECT_EQ(seen(SeenSettings::askedBy(rows)), c.asked) << c.what;
    }
}

// firstDifference returns nullopt when two views agree, ignoring letter case. Otherwise it names
// the first key that is missing, has another value, or is extra compared with what is asked. The
// last case shows that B placed only in a repeated [pos] block counts as missing.
TEST(SeenSettings, TheFirstDifferenceIsNamed) {
    const SeenSettings asked = SeenSettings::ofFile({"[POS]", "A=1", "B=2"});
    EXPECT_EQ(SeenSettings::ofFile({"[pos]", "a=1", "b=2"}).firstDifference(asked), std::nullopt);
    const struct {
        QStringList file;
        QString difference;
    } cases[] = {
        {{"[POS]", "A=1"}, "B i seksjonen [POS] mangler (skulle vært \"2\")"},
        {{"[POS]", "A=1", "B=3"}, "B i seksjonen [POS] ville vært \"3\", ikke \"2\""},
        {{"[POS]", "A=1", "B=2", "C=4"}, "C i seksjonen [POS] ville fått \"4\", som ingen har bedt om"},
        {{"[POS]", "A=1", "[pos]", "B=2"}, "B i seksjonen [POS] mangler (skulle vært \"2\")"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SeenSettings::ofFile(c.file).firstDifference(asked), c.difference)
            << c.file.join('|').toStdString();
}

// Blanks and line ends around each text are trimmed before judging. Inner line breaks, NUL,
// U+2028, tabs and other control characters are refused. So are brackets in a section or name, and
// names starting with [, ;, # or /, or containing =. Non-ASCII letters fit.
TEST(SettingText, OnlyTextThatStandsOnOneLineIsAccepted) {
    const struct {
        QString seksjon, navn, verdi;
        bool fits;
    } cases[] = {
        {"Kasse", "Skriver", "a=b;c # d", true},
        {" Kasse ", " Skriver ", " 1 \r\n", true},  // what the writer trims away does no harm
        {"Ka[s]se", "Navn]", "[x]", false},
        {"Kasse", "Skriver", "1\n2", false},
        {"Kasse", "Skriver", QString("1") + QChar(0) + "2", false},
        {"Kasse", "Skriver", QString("1") + QChar(0x2028) + "2", false},
        {"Kasse", "Skriver", "1\t2", false},
        {"Kasse", "[Skriver", "1", false},
        {"Kasse", ";Skriver", "1", false},
        {"Kasse", "#Skriver", "1", false},
        {"Kasse", "/Skriver", "1", false},
        {"Kasse", "Skri=ver", "1", false},
        {"Kas\nse", "Skriver", "1", false},
        {"Kasse", "Skri\x01ver", "1", false},
        {QString::fromUtf8("Skjærm"), QString::fromUtf8("Å"), QString::fromUtf8("ø"), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(!whyNotOneLine(c.seksjon, c.navn, c.verdi).has_value(), c.fits)
            << c.seksjon.toStdString() << "/" << c.navn.toStdString() << "/" << c.verdi.toStdString();
}
