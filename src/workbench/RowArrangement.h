#pragma once

#include "workbench/SettingsTable.h"

#include <QList>
#include <QLocale>
#include <QMap>
#include <QSet>
#include <optional>
#include <vector>

namespace tamrik {

// One key of the order: a field and its direction.
struct OrderKey {
    SettingsField field;
    Qt::SortOrder order = Qt::AscendingOrder;
    bool operator==(const OrderKey&) const = default;
};

// The order in which the settings grid shows the table, worked out without a
// window; the grid and the command line both use it, so a till's file comes
// out the same from either.
//
// Rows pass the column filter (per field, the display texts it lets
// through), then come grouped by the grouping fields (outermost first), then
// sorted by the sort keys. Texts are collated as the grid collates them
// (the locale's order, letter case ignored; in department and till numbers
// the digits read as numbers); rows whose sort keys collate
// equal but differ are ordered by the keys' exact texts, so the order never
// depends on the order of insertion. Only rows whose keys are equal keep
// table order.
struct RowArrangement {
    QList<OrderKey> grouping = standardGrouping();
    QList<OrderKey> sortKeys;
    QMap<SettingsField, QSet<QString>> columnFilter;
    QLocale locale;

    // Department, till, type: the grouping the grid starts with.
    static QList<OrderKey> standardGrouping();
    // Seksjon, then Navn, both ascending: the sort the writer sets.
    static QList<OrderKey> bySectionAndName();

    // The admitted rows that pass the column filter (admitted indexes), in
    // display order, with each grouping level's ranks per admitted index.
    struct Result {
        std::vector<int> rows;
        std::vector<std::vector<int>> groupRanks;
    };
    Result order(const SettingsTable& table) const;
    // The same rows as RecIds.
    std::vector<int> recIds(const SettingsTable& table) const;

    // Whether the column filter lets the row through, leaving out one
    // field's filter when asked (a drop-down offers what the others let through).
    bool passesColumnFilter(const SettingsRow& row, std::optional<SettingsField> except = std::nullopt) const;
};

// The text a cell shows for a field of a row, which the column filter compares.
QString settingsFieldText(const SettingsRow& row, SettingsField field);

// Texts of the action codes as the grid shows them, and the code of such a
// text (-1 when it is none of them).
QString handlingText(int code);
int handlingCode(const QString& text);

}  // namespace tamrik
