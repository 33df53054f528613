#include "ui/SettingsGridRows.h"

#include "ui/SettingsGridModel.h"

#include <QItemSelectionModel>
#include <algorithm>

namespace tamrik {

SettingsGridRows::SettingsGridRows(SettingsGridModel& model, const QItemSelectionModel& selection)
    : model_(model), selection_(selection) {}

std::vector<int> SettingsGridRows::selectedRecIds() const {
    // Ranges rather than selectedRows(): a range covers many rows at once,
    // and a row counts once however many of its cells are selected.
    std::vector<int> recIds;
    for (const QItemSelectionRange& range : selection_.selection()) {
        for (int row = range.top(); row <= range.bottom(); ++row) {
            const int recId = model_.recIdAt(model_.index(row, 0, range.parent()));
            if (recId != 0) recIds.push_back(recId);
        }
    }
    std::sort(recIds.begin(), recIds.end());
    recIds.erase(std::unique(recIds.begin(), recIds.end()), recIds.end());

    // In the order the grid shows them.
    std::sort(recIds.begin(), recIds.end(),
              [this](int a, int b) { return model_.displayPositionOf(a) < model_.displayPositionOf(b); });
    return recIds;
}

void SettingsGridRows::sortBySectionAndName() { model_.sortBySectionAndName(); }

// Fresh from the table: the writer asks while the display is suspended.
std::vector<int> SettingsGridRows::displayOrder() const { return model_.tableOrder(); }
std::vector<int> SettingsGridRows::fileOrder() const { return model_.fileOrder(); }

bool SettingsGridRows::columnFilterAdmits(const SettingsRow& row) const {
    return model_.columnFilterAdmits(row);
}

bool SettingsGridRows::columnFilterActive() const { return model_.columnFilterActive(); }

}  // namespace tamrik
