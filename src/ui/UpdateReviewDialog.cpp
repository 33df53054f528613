#include "ui/UpdateReviewDialog.h"

#include "ui/FileCompareTable.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tamrik {

UpdateReviewDialog::UpdateReviewDialog(std::vector<TillPlan> plans, QWidget* parent)
    : QDialog(parent), plans_(std::move(plans)) {
    setWindowTitle(QStringLiteral("Forhåndsvis endringer"));
    setObjectName(QStringLiteral("frmForhandsvis"));
    resize(1000, 700);

    auto* layout = new QVBoxLayout(this);
    summary_ = new QLabel(this);
    layout->addWidget(summary_);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    tills_ = new QTableWidget(int(plans_.size()), 3, splitter);
    tills_->setHorizontalHeaderLabels(
        {QStringLiteral("Avdeling"), QStringLiteral("Kasse"), QStringLiteral("Resultat")});
    tills_->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    tills_->verticalHeader()->hide();
    tills_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tills_->setSelectionMode(QAbstractItemView::SingleSelection);
    tills_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    int sent = 0, changed = 0;
    for (int r = 0; r < int(plans_.size()); ++r) {
        const TillPlan& plan = plans_[size_t(r)];
        tills_->setItem(r, 0, new QTableWidgetItem(plan.department));
        tills_->setItem(r, 1, new QTableWidgetItem(plan.till));
        tills_->setItem(r, 2, new QTableWidgetItem(describeOutcome(plan)));
        if (plan.outcome == TillPlan::Outcome::NewFile) {
            ++sent;
            if (!plan.changes.none()) ++changed;
        }
    }
    files_ = new FileCompareTable(QStringLiteral("Filen kassen har nå"), QStringLiteral("Ny fil"), splitter);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 2);
    layout->addWidget(splitter, 1);

    summary_->setText(QStringLiteral("%1 kasser får ny fil (%2 med endringer), %3 sendes ikke.")
                          .arg(sent)
                          .arg(changed)
                          .arg(int(plans_.size()) - sent));

    auto* buttons = new QHBoxLayout;
    btnHistorikk_ = new QPushButton(QStringLiteral("Historikk..."), this);
    btnHistorikk_->setEnabled(false);  // until a till is selected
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
    if (!plans_.empty()) tills_->setCurrentCell(0, 0);
}

void UpdateReviewDialog::showTill(int row) {
    if (row < 0 || size_t(row) >= plans_.size()) {
        files_->showFiles({}, {});
        return;
    }
    const TillPlan& plan = plans_[size_t(row)];
    files_->showFiles(plan.currentFile, plan.newFile);  // the new file is empty when nothing is sent
    btnHistorikk_->setEnabled(true);
}

}  // namespace tamrik
