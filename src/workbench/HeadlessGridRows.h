#pragma once

#include "workbench/GridRows.h"
#include "workbench/RowArrangement.h"
#include "workbench/SettingsTable.h"

namespace tamrik {

// The grid's order without a grid (the command line's, and the tests'): the
// rows the table admits in the shared settings order, grouped by department,
// till and type, sorted by Seksjon and Navn. The selection is whatever the
// caller chose.
class HeadlessGridRows : public GridRows {
public:
    explicit HeadlessGridRows(const SettingsTable& table, QLocale locale = QLocale());

    void select(std::vector<int> recIds) { selection_ = std::move(recIds); }
    std::vector<int> selectedRecIds() const override { return selection_; }
    // The order is always sorted by section and name.
    void sortBySectionAndName() override {}
    std::vector<int> displayOrder() const override { return order_.recIds(table_); }

    const SettingsTable& table() const { return table_; }

private:
    const SettingsTable& table_;
    RowArrangement order_;
    std::vector<int> selection_;
};

}  // namespace tamrik
