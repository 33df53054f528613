#pragma once

#include "workbench/Deviations.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace tamrik {

class SettingsWorkbench;
class SettingsGridModel;

// Narrows the grid to the rows of one value: its column filters on Type,
// Seksjon, Navn and GammelVerdi replace any the person had set.
void showDeviationRows(SettingsGridModel& grid, const DeviationRowFilter& filter);

// "Avvik": per setting of the fetched tills, how many have it and each of
// its values with how many tills hold it; settings on which the tills
// disagree, or which some lack, first and marked. Worked out afresh whenever
// the view is shown and on "Oppdater". Activating a value (double click,
// Enter) asks for those tills' rows in the grid.
class DeviationsView : public QWidget {
    Q_OBJECT
public:
    explicit DeviationsView(SettingsWorkbench& workbench, QWidget* parent = nullptr);

    void refresh();

    QTreeWidget* tree() const { return tree_; }
    QPushButton* btnOppdater() const { return btnOppdater_; }
    QLabel* lblSummary() const { return summary_; }

    static constexpr const char* kMissingText = "(mangler)";
    static constexpr const char* kEmptyValueText = "(tom)";

signals:
    // The rows of a value, as the grid's column filters should admit them.
    void showRowsRequested(const DeviationRowFilter& filter);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void activate(QTreeWidgetItem* item);

    SettingsWorkbench& wb_;
    FleetDeviations found_;
    QStringList tillNames_;  // per index of found_.tills
    QTreeWidget* tree_;
    QPushButton* btnOppdater_;
    QLabel* summary_;
};

}  // namespace tamrik
