#include "ui/UpdateReviewDialog.h"

#include "ui/FileCompareTable.h"
#include "ui/NumberAwareItems.h"
#include "ui/SettingsCompareTable.h"
#include "workbench/SettingsWorkbench.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace tamrik {

UpdateReviewDialog::UpdateReviewDialog(int tills, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Forhåndsvis endringer"));
    setObjectName(QStringLiteral("frmForhandsvis"));
    resize(1000, 700);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    summary_ = new QLabel(this);
    top->addWidget(summary_, 1);
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("pbPlan"));
    progress_->setRange(0, std::max(1, tills));
    progress_->setValue(0);
    top->addWidget(progress_);
    layout->addLayout(top);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    tills_ = new QTableWidget(0, 3, splitter);
    tills_->setHorizontalHeaderLabels(
        {QStringLiteral("Avdeling"), QStringLiteral("Kasse"), QStringLiteral("Resultat")});
    tills_->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    tills_->verticalHeader()->hide();
    tills_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tills_->setSelectionMode(QAbstractItemView::SingleSelection);
    tills_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tills_->setSortingEnabled(true);
    tills_->horizontalHeader()->setSortIndicatorShown(true);
    tills_->sortByColumn(-1, Qt::AscendingOrder);  // the update's order until a header is clicked
    tillTabs_ = new QTabWidget(splitter);
    tillTabs_->setObjectName(QStringLiteral("tabKassen"));
    settings_ = new SettingsCompareTable(tillTabs_);
    settings_->setObjectName(QStringLiteral("tblInnstillinger"));
    tillTabs_->addTab(settings_, QStringLiteral("&Innstillinger som endres"));
    files_ = new FileCompareTable(QStringLiteral("Filen kassen har nå"), QStringLiteral("Ny fil"), tillTabs_);
    files_->setObjectName(QStringLiteral("tblFiler"));
    tillTabs_->addTab(files_, QStringLiteral("&Filene"));
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 2);
    layout->addWidget(splitter, 1);

    auto* buttons = new QHBoxLayout;
    btnHistorikk_ = new QPushButton(QStringLiteral("&Historikk..."), this);
    // Until a till is selected and the plan is complete: a restore from the
    // history changes what the plan is being built from.
    btnHistorikk_->setEnabled(false);
    buttons->addWidget(btnHistorikk_);
    buttons->addStretch(1);
    btnOppdater_ = new QPushButton(QStringLiteral("&Oppdater endringer..."), this);
    btnLukk_ = new QPushButton(QStringLiteral("&Lukk"), this);
    btnLukk_->setDefault(true);
    buttons->addWidget(btnOppdater_);
    buttons->addWidget(btnLukk_);
    layout->addLayout(buttons);

    connect(tills_, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int, int) { showTill(row); });
    connect(btnLukk_, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnOppdater_, &QPushButton::clicked, this, [this] {
        accept();
        emit updateRequested();
    });
    connect(btnHistorikk_, &QPushButton::clicked, this, [this] {
        if (const TillPlan* plan = planAt(tills_->currentRow()))
            emit historyRequested(plan->department, plan->till);
    });

    plans_.reserve(size_t(std::max(0, tills)));
    summary_->setText(QStringLiteral("Bygger planen for %1 kasser...").arg(tills));
    setCursor(Qt::BusyCursor);
}

void UpdateReviewDialog::addPlans(const std::vector<TillPlan>& plans) {
    const bool first = plans_.empty();
    int r = tills_->rowCount();
    // Rows are placed where the sort wants them once they are whole.
    tills_->setSortingEnabled(false);
    tills_->setRowCount(r + int(plans.size()));
    for (const TillPlan& plan : plans) {
        auto* department = new NumberAwareTableItem(plan.department);
        department->setData(Qt::UserRole, int(plans_.size()));  // which plan the row shows
        tills_->setItem(r, 0, department);
        tills_->setItem(r, 1, new NumberAwareTableItem(plan.till));
        tills_->setItem(r, 2, new NumberAwareTableItem(describeOutcome(plan)));
        plans_.push_back(plan);
        ++r;
    }
    tills_->setSortingEnabled(true);
    progress_->setValue(int(plans_.size()));
    if (first && !plans_.empty() && tills_->currentRow() < 0) tills_->setCurrentCell(0, 0);
}

void UpdateReviewDialog::finishPlan() {
    int sent = 0, changed = 0;
    for (const TillPlan& plan : plans_) {
        if (plan.outcome != TillPlan::Outcome::NewFile) continue;
        ++sent;
        if (!plan.changes.none()) ++changed;
    }
    summary_->setText(QStringLiteral("%1 kasser får ny fil (%2 med endringer), %3 sendes ikke.")
                          .arg(sent)
                          .arg(changed)
                          .arg(int(plans_.size()) - sent));
    complete_ = true;
    btnHistorikk_->setEnabled(tills_->currentRow() >= 0);
    endBuilding();
}

void UpdateReviewDialog::planFailed(const QString& message) {
    summary_->setText(QStringLiteral("Planen kunne ikke bygges: %1").arg(message));
    endBuilding();
}

void UpdateReviewDialog::endBuilding() {
    progress_->hide();
    unsetCursor();
}

void UpdateReviewDialog::markOutdated(const QString& department, const QString& till) {
    for (int row = 0; row < tills_->rowCount(); ++row) {
        const TillPlan* plan = planAt(row);
        if (!plan || plan->department != department || plan->till != till) continue;
        const int index = tills_->item(row, 0)->data(Qt::UserRole).toInt();
        outdated_.insert(index);
        tills_->item(row, 2)->setText(QString::fromUtf8(SettingsWorkbench::kOutdatedText));
        if (row == tills_->currentRow()) showTill(row);
    }
}

const TillPlan* UpdateReviewDialog::planAt(int row) const {
    const QTableWidgetItem* item = row < 0 ? nullptr : tills_->item(row, 0);
    if (!item) return nullptr;
    const int index = item->data(Qt::UserRole).toInt();
    return index >= 0 && size_t(index) < plans_.size() ? &plans_[size_t(index)] : nullptr;
}

void UpdateReviewDialog::showTill(int row) {
    const TillPlan* plan = planAt(row);
    if (!plan) {
        settings_->showNote({});
        files_->showFiles({}, {});
        return;
    }
    const int index = tills_->item(row, 0)->data(Qt::UserRole).toInt();
    if (outdated_.contains(index)) {
        // Its plan was made from a file the till no longer has.
        const QString why = QStringLiteral("Kassen har fått en annen fil siden planen ble laget; %1.")
                                .arg(QString::fromUtf8(SettingsWorkbench::kOutdatedText));
        settings_->showNote(why);
        files_->showOneFile({}, why);
    } else if (plan->outcome == TillPlan::Outcome::NewFile) {
        settings_->showChanges(plan->currentFile, plan->newFile);
        files_->showFiles(plan->currentFile, plan->newFile);
    } else {
        // Nothing is sent, so nothing of its file goes away: it says why.
        const QString why = QStringLiteral("Kassen %1.").arg(describeOutcome(*plan));
        settings_->showNote(why);
        files_->showOneFile(plan->currentFile, why);
    }
    btnHistorikk_->setEnabled(complete_);
}

}  // namespace tamrik
