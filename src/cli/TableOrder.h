#pragma once

#include "workbench/GridOrder.h"
#include "workbench/SettingsTable.h"

#include <QLocale>

namespace tamrik::cli {

// The grid's order without a grid: the rows the table admits, grouped by
// department, till and type, then sorted by Seksjon and Navn, collated as the
// grid collates (letter case ignored), ties in table order. The selection is
// whatever the command line's change chose.
class TableOrder : public GridOrder {
public:
    explicit TableOrder(const SettingsTable& table, QLocale locale = QLocale());

    void select(std::vector<int> recIds) { selection_ = std::move(recIds); }
    std::vector<int> selectedRecIds() const override { return selection_; }
    // The order is always sorted by section and name.
    void sortBySectionAndName() override {}
    std::vector<int> displayOrder() const override;

private:
    const SettingsTable& table_;
    QLocale locale_;
    std::vector<int> selection_;
};

}  // namespace tamrik::cli
