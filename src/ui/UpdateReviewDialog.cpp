#include "ui/UpdateReviewDialog.h"

#include "ui/FileCompareTable.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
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
    files_ = new FileCompareTable(QStringLiteral("Filen kassen har nå"), QStringLiteral("Ny fil"), splitter);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 2);
    layout->addWidget(splitter, 1);

    auto* buttons = new QHBoxLayout;
    btnHistorikk_ = new QPushButton(QStringLiteral("Historikk..."), this);
    // Until a till is selected and the plan is complete: a restore from the
    // history changes what the plan is being built from.
    btnHistorikk_->setEnabled(false);
    buttons->addWidget(btnHistorikk_);
    buttons->addStretch(1);
    btnOppdater_ = new QPushButton(QStringLiteral("Oppdater endringer..."), this);
    btnLukk_ = new QPushButton(QStringLiteral("Lukk"), this);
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
        const int row = tills_->currentRow();
        if (row < 0 || size_t(row) >= plans_.size()) return;
        emit historyRequested(plans_[size_t(row)].department, plans_[size_t(row)].till);
    });

    plans_.reserve(size_t(std::max(0, tills)));
    summary_->setText(QStringLiteral("Bygger planen for %1 kasser...").arg(tills));
    setCursor(Qt::BusyCursor);
}

void UpdateReviewDialog::addPlans(const std::vector<TillPlan>& plans) {
    const bool first = plans_.empty();
    int r = tills_->rowCount();
    tills_->setRowCount(r + int(plans.size()));
    for (const TillPlan& plan : plans) {
        tills_->setItem(r, 0, new QTableWidgetItem(plan.department));
        tills_->setItem(r, 1, new QTableWidgetItem(plan.till));
        tills_->setItem(r, 2, new QTableWidgetItem(describeOutcome(plan)));
        plans_.push_back(plan);
        ++r;
    }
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

void UpdateReviewDialog::showTill(int row) {
    if (row < 0 || size_t(row) >= plans_.size()) {
        files_->showFiles({}, {});
        return;
    }
    const TillPlan& plan = plans_[size_t(row)];
    files_->showFiles(plan.currentFile, plan.newFile);  // the new file is empty when nothing is sent
    btnHistorikk_->setEnabled(complete_);
}

}  // namespace tamrik
