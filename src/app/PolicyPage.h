#pragma once

#include "workbench/Compliance.h"

#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QChartView;

namespace tamrik {

class Clock;
class SettingsGridModel;
class SettingsWorkbench;

// "Regler": the fleet's policies. A person opens policy files (remembered
// between runs); "Kontroller" judges the fetched tills against them without
// fetching again, one row per policy and till coloured as the "Status" tab
// colours states, the counts at the top, and adds the counts to the
// compliance log, whose trend the chart below draws; a double click shows
// the till's rows that break a rule in the grid; "Rett opp" puts the fixes
// into "Ny verdi" of the non-compliant tills' rows, for review and sending
// as any other change.
class PolicyPage : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        SettingsWorkbench& workbench;
        SettingsGridModel& grid;
        const Clock& clock;
        QString applicationFolder;
        QString memoryFile;                              // empty: nothing remembered
        std::function<QStringList()> choosePolicyFiles;  // the person's choice; empty when cancelled
        std::function<bool(const std::function<void()>&)> runStep;  // shows a failure
    };
    PolicyPage(Dependencies dependencies, QWidget* parent = nullptr);
    ~PolicyPage() override;

    QPushButton* btnApne() const { return btnApne_; }
    QPushButton* btnLukk() const { return btnLukk_; }
    QPushButton* btnKontroller() const { return btnKontroller_; }
    QPushButton* btnRettOpp() const { return btnRettOpp_; }
    QListWidget* files() const { return files_; }
    QTreeWidget* results() const { return results_; }
    QLabel* counts() const { return counts_; }
    QChartView* trend() const { return trend_; }

signals:
    // The grid's filter now shows a till's rows: the grid should be shown.
    void gridFilterChanged();
    // Fixes went into the table ("Rett opp: ..."), for the log.
    void fixed(const QString& logLine);

private:
    struct OpenPolicy;

    void open();
    void closeSelected();
    void addFile(const QString& path);
    void load(OpenPolicy& open, QListWidgetItem* item);
    void check();
    void fix();
    void showRowsOf(QTreeWidgetItem* item);
    void showReports();
    void drawTrend();
    void remember() const;
    void updateButtons();
    std::vector<PolicyReport> judge() const;

    Dependencies d_;
    std::vector<std::unique_ptr<OpenPolicy>> policies_;
    std::vector<PolicyReport> reports_;
    QPushButton* btnApne_;
    QPushButton* btnLukk_;
    QPushButton* btnKontroller_;
    QPushButton* btnRettOpp_;
    QListWidget* files_;
    QLabel* counts_;
    QTreeWidget* results_;
    QChartView* trend_;
};

}  // namespace tamrik
