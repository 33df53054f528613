/*
 * Opens the review and history dialogs over the main window and connects them to the update
 * action, to each other and to a restore. Both dialogs delete themselves on close and are tracked
 * through QPointer, so a closed one reads as null everywhere below. A history opened while a
 * review is up is parented to the review, so it stacks above it. A restore finds its till by
 * department and till number among the fetched tills, and when the restore ends it refreshes
 * whichever dialogs are still open and, only if the till's rows are now outdated, marks them and
 * emits tillRestored.
 */
#include "app/ReviewAndHistory.h"

#include "app/ReviewPlanRun.h"
#include "support/Error.h"
#include "support/Text.h"
#include "ui/TillHistoryDialog.h"
#include "ui/UpdateReviewDialog.h"

#include <QAction>

namespace tamrik {

namespace {

// The till of the working till list with these numbers.
const TillRow* tillNamed(const TillList& tills, const QString& department, const QString& till) {
    // A closed till list gives nullptr without a lookup, so callers treat a closed list and an
    // unknown till alike.
    return tills.isOpen() ? tills.find(department, till) : nullptr;
}

}  // namespace

ReviewAndHistory::ReviewAndHistory(Dependencies dependencies) : d_(std::move(dependencies)) {}

// A no-op when the review already closed and deleted itself; otherwise the review's child
// ReviewPlanRun is destroyed with it, and its destructor ends the run and gives the table back.
ReviewAndHistory::~ReviewAndHistory() { delete review_.data(); }

void ReviewAndHistory::openReview(std::unique_ptr<UpdatePlanner> planner, QAction* update) {
    // The till count is read here because the planner is moved into the run on the next lines.
    auto* review = new UpdateReviewDialog(planner->tillCount(), &d_.window);
    review->setAttribute(Qt::WA_DeleteOnClose);
    review->setWindowModality(Qt::WindowModal);
    auto* run = new ReviewPlanRun(std::move(planner), d_.workbench.memInnstilling(), d_.planSlice, review);
    connect(run, &ReviewPlanRun::planned, review, &UpdateReviewDialog::addPlans);
    connect(run, &ReviewPlanRun::finished, review, &UpdateReviewDialog::finishPlan);
    connect(run, &ReviewPlanRun::failed, review, &UpdateReviewDialog::planFailed);
    // Closed (also by its "Oppdater", before the update starts): the table is given back at once.
    connect(review, &QDialog::finished, run, &ReviewPlanRun::cancel);
    // Queued, so the update action is triggered from the event loop after the dialog's own signal
    // handling has returned.
    connect(review, &UpdateReviewDialog::updateRequested, update, &QAction::trigger, Qt::QueuedConnection);
    connect(review, &UpdateReviewDialog::historyRequested, this,
            [this](const QString& department, const QString& till) {
                d_.runCommand([&] { openHistory(department, till); });
            });
    review_ = review;
    review->show();
    run->start();
}

void ReviewAndHistory::openHistory(const QString& department, const QString& till) {
    const TillRow* row = tillNamed(d_.workbench.memKasse(), department, till);
    // A till not among the fetched tills gets an empty list of current lines rather than an error.
    const QStringList current = row ? d_.workbench.fetchedFiles().linesOf(*row) : QStringList();
    auto* dialog = new TillHistoryDialog(d_.link, department, till, current,
                                         review_ ? static_cast<QWidget*>(review_.data()) : &d_.window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    connect(dialog, &TillHistoryDialog::restoreRequested, this,
            [this](const QString& d, const QString& t, const QString& file) {
                d_.runCommand([&] { restore(d, t, file); });
            });
    history_ = dialog;
    dialog->show();
}

void ReviewAndHistory::openHistoryOfCurrentRow() {
    const SettingsTable& table = d_.workbench.memInnstilling();
    // Nothing opens when the table has no current row.
    if (!table.hasCurrent()) return;
    openHistory(text::trimmed(table.current().Ik_Avdelingsnummer()),
                text::trimmed(table.current().Ik_Kassenummer()));
}

void ReviewAndHistory::restore(const QString& department, const QString& till, const QString& fileName) {
    const TillRow* row = tillNamed(d_.workbench.memKasse(), department, till);
    // Thrown inside the runCommand wrapper set up in openHistory, which receives the failure.
    if (!row)
        throw Error(
            QStringLiteral("Avd. %1 kasse %2 er ikke blant de hentede kassene").arg(department, till));
    // The key, not the row pointer, is captured for the end callback, which runs later when the
    // restore ends.
    const TillKey key = row->key();
    d_.startRestore(RestoreRequest{*row, fileName, d_.immediateEffect(), {}, true},
                    [this, key, department, till] {
                        // The history is reloaded whatever the outcome, so it lists the files as
                        // they now are.
                        if (history_) history_->reload();
                        // Its rows, and the review's plan for it, were read before the restore.
                        if (!d_.workbench.outdated(key)) return;
                        if (history_) history_->markCurrentFileOutdated();
                        if (review_) review_->markOutdated(department, till);
                        emit tillRestored();
                    });
}

}  // namespace tamrik
