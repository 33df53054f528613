#include "ui/TillStatesView.h"

#include "support/Text.h"
#include "ui/NumberAwareItems.h"
#include "workbench/SettingsWorkbench.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tamrik {

namespace {

QString timeText(const std::optional<QDateTime>& when) {
    return when ? text::formatDateTime(QLatin1String(text::kLogTimePattern), *when) : QString();
}

}  // namespace

QColor tillStateColour(TillStateKind kind) {
    switch (kind) {
        case TillStateKind::TakenUp:
            return QColor(210, 240, 210);
        case TillStateKind::Diverges:
        case TillStateKind::Failed:
            return QColor(255, 210, 210);
        case TillStateKind::Waiting:
            return QColor(255, 240, 200);
        case TillStateKind::NotSent:
            break;
    }
    return {};
}

TillStatesView::TillStatesView(SettingsWorkbench& workbench, QWidget* parent)
    : QWidget(parent), wb_(workbench) {
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    btnLesStatus_ = new QPushButton(QStringLiteral("Les status på nytt"), this);
    btnLesStatus_->setObjectName(QStringLiteral("btnLesStatus"));
    counts_ = new QLabel(this);
    counts_->setObjectName(QStringLiteral("lblTilstander"));
    top->addWidget(btnLesStatus_);
    top->addWidget(counts_, 1);
    layout->addLayout(top);

    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("lstTilstander"));
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setColumnCount(6);
    list_->setHeaderLabels({QStringLiteral("Avd.nr."), QStringLiteral("Kassenr."), QStringLiteral("Status"),
                            QStringLiteral("Sendt"), QStringLiteral("Publisert"),
                            QStringLiteral("Forskjeller")});
    for (int column = 0; column < 5; ++column)
        list_->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    list_->header()->setSectionResizeMode(5, QHeaderView::Stretch);
    // The fetch's order until a header is clicked; that sort is kept when
    // the states are read again.
    list_->header()->setSortIndicator(-1, Qt::AscendingOrder);
    list_->setSortingEnabled(true);
    layout->addWidget(list_, 1);

    connect(btnLesStatus_, &QPushButton::clicked, this, &TillStatesView::readRequested);
}

void TillStatesView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();
}

void TillStatesView::refresh() {
    list_->setSortingEnabled(false);
    list_->clear();
    std::vector<TillState> states;
    const TillList& tills = wb_.memKasse();
    if (tills.isOpen()) {
        QList<QTreeWidgetItem*> items;
        for (int i = 0; i < tills.count(); ++i) {
            const TillRow& till = tills.at(i);
            const std::optional<TillState> state = wb_.tillState(till);
            auto* item = new NumberAwareTreeItem;
            item->setText(0, till.departmentForMessages());
            item->setText(1, till.tillForMessages());
            if (state) {
                states.push_back(*state);
                item->setText(2, tillStateName(state->kind));
                item->setText(3, timeText(state->sent));
                item->setText(4, timeText(state->published));
                // "dd.mm.yy" sorts by day as text: the times sort by when.
                if (state->sent) item->setData(3, kSortKeyRole, *state->sent);
                if (state->published) item->setData(4, kSortKeyRole, *state->published);
                item->setText(5, state->differences.join(QStringLiteral("; ")));
                if (const QColor colour = tillStateColour(state->kind); colour.isValid())
                    for (int column = 0; column < list_->columnCount(); ++column)
                        item->setBackground(column, colour);
            } else {
                item->setText(2, QLatin1String(kNotReadText));
            }
            items << item;
        }
        list_->addTopLevelItems(items);
    }
    list_->setSortingEnabled(true);
    counts_->setText(states.empty() ? QStringLiteral("Ingen kasser er lest ennå.") : tillStateCounts(states));
}

}  // namespace tamrik
