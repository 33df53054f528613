// The main window's side of the review before sending, of the till history
// and of the export: opening the windows and wiring them to the update, the
// restore and the export.
#include "app/TfrmMain.h"

#include "app/FileDialogPrompt.h"
#include "support/Error.h"
#include "support/Text.h"
#include "ui/SettingsGrid.h"
#include "ui/TillHistoryDialog.h"
#include "ui/UpdateReviewDialog.h"
#include "workbench/TableExport.h"
#include "workbench/TillRestore.h"

#include <QAction>
#include <QCheckBox>

namespace tamrik {

namespace {

// The till of the working till list with these trimmed numbers.
const TillRow* tillNamed(const TillList& tills, const QString& department, const QString& till) {
    if (!tills.isOpen()) return nullptr;
    for (int i = 0; i < tills.count(); ++i) {
        const TillRow& row = tills.at(i);
        if (text::equalsIgnoringCase(row.departmentForMessages(), department) &&
            text::equalsIgnoringCase(row.tillForMessages(), till))
            return &row;
    }
    return nullptr;
}

}  // namespace

UpdateReviewDialog* TfrmMain::review() const { return review_.data(); }
TillHistoryDialog* TfrmMain::historyDialog() const { return history_.data(); }

void TfrmMain::actiForhandsvisEndringerExecute() {
    // Modal to the main window, but not blocking: the review is a window of its own.
    auto* review = new UpdateReviewDialog(
        planUpdate(wb_, grMain_->gridOrder(), QDateTime::currentDateTime(), configuration_.codePage), this);
    review->setAttribute(Qt::WA_DeleteOnClose);
    review->setWindowModality(Qt::WindowModal);
    connect(review, &UpdateReviewDialog::updateRequested, actiOppdaterEndringer_, &QAction::trigger,
            Qt::QueuedConnection);
    connect(review, &UpdateReviewDialog::historyRequested, this,
            [this](const QString& department, const QString& till) {
                runCommand([&] { openHistory(department, till); });
            });
    review_ = review;
    review->show();
}

void TfrmMain::actiEksporterExecute() {
    if (!exportFilePrompt_) {
        ownExportFilePrompt_ = std::make_unique<FileDialogPrompt>(this);
        exportFilePrompt_ = ownExportFilePrompt_.get();
    }
    const std::optional<QString> file = exportFilePrompt_->askSaveFileName(
        QStringLiteral("Eksporter synlige linjer"), QStringLiteral("innstillinger.csv"));
    if (!file) return;
    const int rows = exportRowsToFile(wb_.memInnstilling(), grMain_->gridOrder().displayOrder(), *file);
    AddToLog(QStringLiteral("Eksporterte %1 linjer til %2").arg(rows).arg(*file), false);
}

void TfrmMain::pmiHistorikkClick() {
    const SettingsTable& table = wb_.memInnstilling();
    if (!table.hasCurrent()) return;
    openHistory(text::trimmed(table.current().Ik_Avdelingsnummer),
                text::trimmed(table.current().Ik_Kassenummer));
}

void TfrmMain::openHistory(const QString& department, const QString& till) {
    const TillRow* row = tillNamed(wb_.memKasse(), department, till);
    const QStringList current = row ? wb_.fetchedFiles().linesOf(*row) : QStringList();
    auto* dialog = new TillHistoryDialog(*link_, department, till, current,
                                         review_ ? static_cast<QWidget*>(review_.data()) : this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    connect(dialog, &TillHistoryDialog::restoreRequested, this,
            [this, dialog](const QString& d, const QString& t, const QString& file) {
                runCommand([&] { restoreFromHistory(d, t, file); });
                dialog->reload();
            });
    history_ = dialog;
    dialog->show();
}

void TfrmMain::restoreFromHistory(const QString& department, const QString& till, const QString& fileName) {
    const TillRow* row = tillNamed(wb_.memKasse(), department, till);
    if (!row)
        throw Error(
            QStringLiteral("Avd. %1 kasse %2 er ikke blant de hentede kassene").arg(department, till));
    const TillRow target = *row;  // the list may move while the till is reached
    TillRestore restore(*link_, *prompts_, workflowEvents(), applicationFolder_);
    restore.restore(target, fileName, cbImmediateUpgrade_->isChecked());
}

}  // namespace tamrik
