/*
 * Tests HeadlessGridRows, which builds the grid's row order and selection from a SettingsTable
 * with no view. Rows are grouped by till and type, then sorted by section and name under a given
 * locale, and only rows the table's filter admits are shown.
 */
#include "workbench/HeadlessGridRows.h"

#include <gtest/gtest.h>

using namespace tamrik;

namespace {

// All rows share Ik_Ku_Id 1 and department "10"; only till number, type, section and name vary,
// since the ordering reads those.
int add(SettingsTable& t, const QString& kasse, const QString& type, const QString& seksjon,
        const QString& navn) {
    SettingsRow r;
    r.Ik_Ku_Id = 1;
    r.owner = std::make_shared<const RowOwner>(RowOwner{"10", kasse, {}, type});
    r.Seksjon = seksjon;
    r.Navn = navn;
    return t.appendRow(r);
}

}  // namespace

TEST(HeadlessGridRows, GroupsByTillAndTypeThenSortsBySectionAndNameIgnoringCaseTiesInTableOrder) {
    SettingsTable t;
    // Added first and under another type, so it heads till 1's rows.
    const int reg = add(t, "1", "Registeret", "A", "a");
    const int printerNavn = add(t, "1", "TamrikPOS.ini", "printer", "Navn");
    const int aa = add(t, "1", "TamrikPOS.ini", "Ålesund", "x");
    const int tieFirst = add(t, "1", "TamrikPOS.ini", "Display", "linje");
    const int printerBunn = add(t, "1", "TamrikPOS.ini", "Printer", "bunntekst");
    const int tieSecond = add(t, "1", "TamrikPOS.ini", "display", "Linje");
    const int zed = add(t, "1", "TamrikPOS.ini", "Zed", "x");
    // Till 2's row is added last and sorts after every till 1 row.
    const int till2 = add(t, "2", "TamrikPOS.ini", "A", "a");

    HeadlessGridRows order(t, QLocale(QLocale::NorwegianBokmal, QLocale::Norway));
    // Norwegian collation puts Å after Z; equal keys keep table order.
    EXPECT_EQ(order.displayOrder(),
              (std::vector<int>{reg, tieFirst, tieSecond, printerBunn, printerNavn, zed, aa, till2}));
}

TEST(HeadlessGridRows, ShowsOnlyAdmittedRowsAndTheGivenSelection) {
    SettingsTable t;
    add(t, "1", "TamrikPOS.ini", "B", "b");
    const int a = add(t, "1", "TamrikPOS.ini", "A", "a");
    // The filter admits only section "A", so the "B" row is left out of displayOrder.
    struct OnlyA : RowFilter {
        bool admits(const SettingsRow& r) const override { return r.Seksjon == "A"; }
    } onlyA;
    t.setFilterRule(&onlyA);
    t.setFiltered(true);
    HeadlessGridRows order(t);
    EXPECT_EQ(order.displayOrder(), std::vector<int>{a});
    order.select({a});
    EXPECT_EQ(order.selectedRecIds(), std::vector<int>{a});
}
