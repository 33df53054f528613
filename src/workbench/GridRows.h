#pragma once

#include "workbench/SettingsRow.h"

#include <vector>

namespace tamrik {

// What the workbench needs of the settings grid: its selection and the order
// in which it shows rows. The window's grid implements it; tests script it.
class GridRows {
public:
    virtual ~GridRows() = default;

    // RecIds of the rows selected in the grid, in the grid's display order.
    virtual std::vector<int> selectedRecIds() const = 0;

    // Removes every sort but the grouping's and sorts by Seksjon, then Navn,
    // both ascending. The sort stays afterwards.
    virtual void sortBySectionAndName() = 0;

    // RecIds of the rows the table admits that pass the grid's own column
    // filter, in display order (grouping, then sorting), rows inside
    // collapsed groups included.
    virtual std::vector<int> displayOrder() const = 0;

    // The same rows in the order the update writes a till's file: the
    // grid's grouping and column filter, sorted by Seksjon and Navn, worked
    // out without changing how the grid is sorted.
    virtual std::vector<int> fileOrder() const { return displayOrder(); }

    // Whether the grid's own column filter lets the row through, whether or
    // not the table admits it now. A grid without such a filter lets every
    // row through.
    virtual bool columnFilterAdmits(const SettingsRow& row) const {
        (void)row;
        return true;
    }
    // Whether the grid's own column filter holds at least one condition.
    virtual bool columnFilterActive() const { return false; }
};

}  // namespace tamrik
