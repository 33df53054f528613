#pragma once

#include "workbench/UpdatePlan.h"

#include <QDialog>
#include <vector>

class QLabel;
class QPushButton;
class QTableWidget;

namespace tamrik {
class FileCompareTable;
}

namespace tamrik {

// "Forhåndsvis endringer": every till of the working till list with what the
// update would do to it — a new file (settings added, changed, removed), a
// new file without changes, or nothing sent and why. Selecting a till shows
// its current file beside its new file, line by line, removed lines red and
// added lines green. "Oppdater endringer..." closes the review and asks the
// main window to run the update as its own button does; "Lukk" sends nothing.
class UpdateReviewDialog : public QDialog {
    Q_OBJECT
public:
    explicit UpdateReviewDialog(std::vector<TillPlan> plans, QWidget* parent = nullptr);

    QTableWidget* tillTable() const { return tills_; }
    FileCompareTable* fileTable() const { return files_; }
    QLabel* lblSummary() const { return summary_; }
    QPushButton* btnOppdater() const { return btnOppdater_; }
    QPushButton* btnLukk() const { return btnLukk_; }

    QPushButton* btnHistorikk() const { return btnHistorikk_; }

signals:
    void updateRequested();
    // "Historikk..." on the selected till (department and till, trimmed).
    void historyRequested(const QString& department, const QString& till);

private:
    void showTill(int row);

    std::vector<TillPlan> plans_;
    QTableWidget* tills_;
    FileCompareTable* files_;
    QPushButton* btnHistorikk_;
    QLabel* summary_;
    QPushButton* btnOppdater_;
    QPushButton* btnLukk_;
};

}  // namespace tamrik
