#pragma once

#include "workbench/UpdatePlan.h"

#include <QDialog>
#include <QSet>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTableWidget;

namespace tamrik {
class FileCompareTable;
class SettingsCompareTable;
}  // namespace tamrik

namespace tamrik {

// "Forhåndsvis endringer": every till of the working till list with what the
// update would do to it — a new file (settings added, changed, removed), a
// new file without changes, or nothing sent and why. Selecting a till shows
// what its new file changes, setting by setting as the till reads it, and
// its current file beside its new file, line by line, removed lines red and
// added lines green; a till that gets no file says why. "Oppdater endringer..." closes the review and asks
// the main window to run the update as its own button does; "Lukk" sends nothing.
//
// The plans come in a few at a time while they are built: the first till is
// shown as soon as it is in, a progress bar and a busy cursor show that more
// are coming, and the summary follows once every till is in.
class UpdateReviewDialog : public QDialog {
    Q_OBJECT
public:
    // For a plan of `tills` tills, none of them in yet.
    explicit UpdateReviewDialog(int tills, QWidget* parent = nullptr);

    // The next tills' plans, in order.
    void addPlans(const std::vector<TillPlan>& plans);
    // Every till is in: the summary shows.
    void finishPlan();
    // The plan could not be built; the message says why.
    void planFailed(const QString& message);
    // The till was sent another file since its plan was made: its row says
    // so instead of showing the plan as current.
    void markOutdated(const QString& department, const QString& till);
    bool planComplete() const { return complete_; }
    QProgressBar* progress() const { return progress_; }

    QTableWidget* tillTable() const { return tills_; }
    // The selected till: what changes setting by setting, and its two files.
    SettingsCompareTable* settingsTable() const { return settings_; }
    FileCompareTable* fileTable() const { return files_; }
    QTabWidget* tillTabs() const { return tillTabs_; }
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
    // The plan shown in a row of the till table, however it is sorted.
    const TillPlan* planAt(int row) const;

    void endBuilding();

    std::vector<TillPlan> plans_;
    QSet<int> outdated_;  // plans made before their till was sent another file
    bool complete_ = false;
    QProgressBar* progress_;
    QTableWidget* tills_;
    QTabWidget* tillTabs_;
    SettingsCompareTable* settings_;
    FileCompareTable* files_;
    QPushButton* btnHistorikk_;
    QLabel* summary_;
    QPushButton* btnOppdater_;
    QPushButton* btnLukk_;
};

}  // namespace tamrik
