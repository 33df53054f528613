#include "workbench/Deviations.h"

#include "testsupport/SettingsFixtures.h"

#include <gtest/gtest.h>

namespace tamrik {
namespace {

using testing::addRow;
using testing::till;

// "value: tills" of each value, in the order given.
QStringList valuesOf(const SettingDeviation& d) {
    QStringList out;
    for (const DeviationValue& v : d.values) {
        QStringList tills;
        for (int t : v.tills) tills << QString::number(t);
        out << v.value + ": " + tills.join(',');
    }
    return out;
}

TEST(Deviations, CountsEachTillsFirstValuePerSettingAndPutsDisagreementsFirst) {
    SettingsTable table;
    const TillRow t1 = till(1, "10", "1"), t2 = till(2, "10", "2"), t3 = till(3, "20", "1"),
                  empty = till(4, "20", "2");
    addRow(table, t1, "Kasse", "Skriver", "1");
    addRow(table, t1, "Kasse", "Lyd", "på");
    addRow(table, t1, "Kasse", "Ekstra", "x");
    addRow(table, t1, "Printer", "Navn", "Epson");
    addRow(table, t2, "kasse", "SKRIVER", "1");
    addRow(table, t2, "kasse", "skriver", "9");  // a second line of the name: the till never reads it
    addRow(table, t2, "kasse", "Lyd", "av");
    addRow(table, t2, "Printer", "Navn", "Epson");
    addRow(table, t3, "Kasse", "Skriver", "2");
    addRow(table, t3, "Kasse", "Lyd", "på");
    addRow(table, t3, "Printer", "Navn", "Epson");
    addRow(table, t3, "Printer", "Navn", "Epson", std::nullopt, HandlingIngenEndring, typeRegisteret());

    const FleetDeviations found = findDeviations(table, {{1, "1"}, {2, "2"}, {4, "2"}, {3, "1"}});

    // The till without rows is not compared; the others keep the order given.
    ASSERT_EQ(found.tills.size(), 3u);
    EXPECT_EQ(found.tills[2], (TillKey{3, "1"}));
    QStringList keys;
    for (const SettingDeviation& d : found.settings)
        keys << d.type + "/" + d.section + "/" + d.name + (d.deviates() ? " !" : "");
    EXPECT_EQ(keys, (QStringList{"Registeret/Printer/Navn !", "TamrikPOS.ini/Kasse/Ekstra !",
                                 "TamrikPOS.ini/Kasse/Lyd !", "TamrikPOS.ini/Kasse/Skriver !",
                                 "TamrikPOS.ini/Printer/Navn"}));

    const SettingDeviation& ekstra = found.settings[1];
    EXPECT_EQ(ekstra.tillsWith, 1);
    EXPECT_EQ(ekstra.tillsWithout, (std::vector<int>{1, 2}));
    EXPECT_EQ(valuesOf(found.settings[2]), (QStringList{"på: 0,2", "av: 1"}));
    EXPECT_EQ(valuesOf(found.settings[3]), (QStringList{"1: 0,1", "2: 2"}));
    EXPECT_EQ(found.settings[3].tillsWith, 3);
    EXPECT_TRUE(found.settings[3].tillsWithout.empty());
    EXPECT_EQ(valuesOf(found.settings[4]), (QStringList{"Epson: 0,1,2"}));
}

TEST(Deviations, ValuesDifferingOnlyInLetterCaseDisagree) {
    SettingsTable table;
    addRow(table, till(1, "10", "1"), "Kasse", "Modus", "Test");
    addRow(table, till(2, "10", "2"), "Kasse", "Modus", "test");
    const FleetDeviations found = findDeviations(table, {{1, "1"}, {2, "2"}});
    ASSERT_EQ(found.settings.size(), 1u);
    EXPECT_EQ(valuesOf(found.settings[0]), (QStringList{"Test: 0", "test: 1"}));
}

TEST(Deviations, NoTillsGiveNoSettings) {
    SettingsTable table;
    EXPECT_TRUE(findDeviations(table, {}).settings.empty());
}

}  // namespace
}  // namespace tamrik
