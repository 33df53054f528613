#pragma once

#include "workbench/GridRows.h"

class QItemSelectionModel;

namespace tamrik {

class SettingsGridModel;

// The grid's answer to what the workbench asks of it: the selected settings
// rows and the display order, read from the model and its selection.
class SettingsGridRows : public GridRows {
public:
    SettingsGridRows(SettingsGridModel& model, const QItemSelectionModel& selection);

    // Selected settings rows in display order; selected group rows add nothing.
    std::vector<int> selectedRecIds() const override;
    void sortBySectionAndName() override;
    std::vector<int> displayOrder() const override;
    std::vector<int> fileOrder() const override;
    bool columnFilterAdmits(const SettingsRow& row) const override;
    bool columnFilterActive() const override;

private:
    SettingsGridModel& model_;
    const QItemSelectionModel& selection_;
};

}  // namespace tamrik
