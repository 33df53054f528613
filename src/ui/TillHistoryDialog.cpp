#include "ui/TillHistoryDialog.h"

#include "support/Error.h"
#include "ui/FileCompareTable.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tamrik {

TillHistoryDialog::TillHistoryDialog(const TillLink& link, QString department, QString till,
                                     QStringList currentFile, QWidget* parent)
    : QDialog(parent),
      link_(link),
      history_(link.history()),
      department_(std::move(department)),
      till_(std::move(till)),
      currentFile_(std::move(currentFile)) {
    setObjectName(QStringLiteral("frmHistorikk"));
    setWindowTitle(QStringLiteral("Historikk for avd. %1 kasse %2").arg(department_, till_));
    resize(1000, 650);

    auto* layout = new QVBoxLayout(this);
    auto* splitter = new QSplitter(Qt::Vertical, this);
    list_ = new QTableWidget(0, 3, splitter);
    list_->setHorizontalHeaderLabels(
        {QStringLiteral("Fil"), QStringLiteral("Tid"), QStringLiteral("Retning")});
    list_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    list_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    list_->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    list_->verticalHeader()->hide();
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The file the grid's rows were read from: the one fetched, or the one
    // sent since, which is what the till will see next.
    compare_ =
        new FileCompareTable(QString::fromUtf8(kCurrentCaption), QStringLiteral("Lagret fil"), splitter);
    splitter->setStretchFactor(1, 2);
    layout->addWidget(splitter, 1);
    message_ = new QLabel(this);
    layout->addWidget(message_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnRestore_ = new QPushButton(QStringLiteral("Send &tilbake..."), this);
    btnClose_ = new QPushButton(QStringLiteral("&Lukk"), this);
    buttons->addWidget(btnRestore_);
    buttons->addWidget(btnClose_);
    layout->addLayout(buttons);

    connect(list_, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int, int) { showEntry(row); });
    connect(btnClose_, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnRestore_, &QPushButton::clicked, this, [this] {
        const int row = list_->currentRow();
        if (row < 0 || size_t(row) >= entries_.size()) return;
        emit restoreRequested(department_, till_, entries_[size_t(row)].fileName);
    });
    reload();
}

void TillHistoryDialog::reload() {
    entries_ = history_.entries(department_, till_);
    list_->setRowCount(int(entries_.size()));
    for (int r = 0; r < int(entries_.size()); ++r) {
        const HistoryEntry& e = entries_[size_t(r)];
        list_->setItem(r, 0, new QTableWidgetItem(e.fileName));
        list_->setItem(r, 1, new QTableWidgetItem(e.time.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"))));
        list_->setItem(r, 2, new QTableWidgetItem(historyEntryKindName(e)));
    }
    btnRestore_->setEnabled(!entries_.empty());
    message_->setText(entries_.empty() ? QStringLiteral("Ingen lagrede filer for denne kassen.") : QString());
    if (!entries_.empty())
        list_->setCurrentCell(int(entries_.size()) - 1, 0);  // the newest
    else
        compare_->showFiles(currentFile_, {});
}

void TillHistoryDialog::markCurrentFileOutdated() {
    compare_->setHorizontalHeaderItem(
        0, new QTableWidgetItem(
               QStringLiteral("%1 (utdatert — hent på nytt)").arg(QString::fromUtf8(kCurrentCaption))));
}

void TillHistoryDialog::showEntry(int row) {
    if (row < 0 || size_t(row) >= entries_.size()) return;
    try {
        const QByteArray bytes = history_.read(department_, till_, entries_[size_t(row)].fileName);
        compare_->showFiles(currentFile_, link_.readSettingsFile(bytes));
        message_->clear();
    } catch (const Error& e) {
        compare_->showFiles(currentFile_, {});
        message_->setText(e.message());
    }
}

}  // namespace tamrik
