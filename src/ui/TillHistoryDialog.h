#pragma once

#include "data/TillHistory.h"
#include "data/TillLink.h"

#include <QDialog>
#include <QStringList>
#include <vector>

class QLabel;
class QPushButton;
class QTableWidget;

namespace tamrik {

class FileCompareTable;

// "Historikk": the files kept for one till, oldest first. The selected file
// stands beside the file the till published at the last fetch, differences
// marked; "Send tilbake..." asks for it to be sent back to the till.
class TillHistoryDialog : public QDialog {
    Q_OBJECT
public:
    // The link keeps the till's history and reads a kept file as the till
    // files' code page has it.
    TillHistoryDialog(const TillLink& link, QString department, QString till, QStringList currentFile,
                      QWidget* parent = nullptr);

    static constexpr const char* kCurrentCaption = "Filen radene bygger på (sist hentet eller sendt)";

    // Lists the kept files again (after a restore has added one).
    void reload();
    // The till was sent another file since its rows were read: the left
    // pane's file is no longer what it has, and its caption says so.
    void markCurrentFileOutdated();

    QTableWidget* fileList() const { return list_; }
    FileCompareTable* compareTable() const { return compare_; }
    QPushButton* btnSendTilbake() const { return btnRestore_; }
    QPushButton* btnLukk() const { return btnClose_; }

signals:
    void restoreRequested(const QString& department, const QString& till, const QString& fileName);

private:
    void showEntry(int row);

    const TillLink& link_;
    const TillHistory& history_;
    QString department_;
    QString till_;
    QStringList currentFile_;
    std::vector<HistoryEntry> entries_;
    QTableWidget* list_;
    FileCompareTable* compare_;
    QLabel* message_;
    QPushButton* btnRestore_;
    QPushButton* btnClose_;
};

}  // namespace tamrik
