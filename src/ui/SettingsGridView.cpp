#include "ui/SettingsGridView.h"

#include "ui/HandlingDelegate.h"
#include "ui/HeaderFilterPopup.h"
#include "ui/NyVerdiDelegate.h"
#include "ui/SettingsGridColumns.h"
#include "ui/SettingsGridHeader.h"
#include "ui/SettingsGridModel.h"
#include "workbench/SettingsTable.h"

#include <QScrollBar>

namespace tamrik {

SettingsGridView::SettingsGridView(SettingsGridModel& model, QWidget* parent)
    : QTreeView(parent), model_(model), table_(model.table()), header_(new SettingsGridHeader(model, this)) {
    setObjectName(QStringLiteral("viewMain"));
    setHeader(header_);
    setModel(&model_);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    // Every row has the same height: the view then never asks each row for
    // its size, which keeps a huge grid quick.
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setAlternatingRowColors(false);
    setAnimated(false);
    header_->setStretchLastSection(false);
    header_->setSortIndicatorShown(true);
    header_->setSortIndicator(-1, Qt::AscendingOrder);
    setItemDelegateForColumn(SettingsGridModel::columnOf(SettingsField::NyVerdi), new NyVerdiDelegate(this));
    setItemDelegateForColumn(SettingsGridModel::columnOf(SettingsField::Handling), new HandlingDelegate(this));

    connect(header_, &QHeaderView::sectionClicked, this, &SettingsGridView::headerClicked);
    connect(header_, &SettingsGridHeader::filterButtonClicked, this, &SettingsGridView::openFilter);
    connect(&model_, &SettingsGridModel::groupingChanged, this, &SettingsGridView::applyColumns);
    connect(&model_, &QAbstractItemModel::layoutChanged, this, &SettingsGridView::spanGroupRows);
    connect(&model_, &QAbstractItemModel::modelReset, this, &SettingsGridView::spanGroupRows);
    connect(&model_, &SettingsGridModel::sortingChanged, this, [this] {
        const auto keys = model_.sortKeys();
        if (keys.size() == 1)
            header_->setSortIndicator(SettingsGridModel::columnOf(keys[0].field), keys[0].order);
        else
            header_->setSortIndicator(-1, Qt::AscendingOrder);
    });
    connect(&table_, &SettingsTable::currentChanged, this, &SettingsGridView::followTable);

    applyColumns();
    spanGroupRows();
}

void SettingsGridView::applyColumns() {
    const auto& columns = settingsGridColumns();
    const QList<SettingsField> grouped = model_.grouping();
    for (size_t i = 0; i < columns.size(); ++i) {
        const int column = int(i) + 1;
        setColumnHidden(column, !columns[i].shown || grouped.contains(columns[i].field));
    }
    stretchColumns();
    spanGroupRows();
}

void SettingsGridView::stretchColumns() {
    const int levels = int(model_.grouping().size());
    const int groupWidth = std::max(1, levels) * indentation() + 8;
    setColumnWidth(SettingsGridModel::kGroupColumn, groupWidth);
    const auto& columns = settingsGridColumns();
    int total = 0;
    for (size_t i = 0; i < columns.size(); ++i)
        if (!isColumnHidden(int(i) + 1)) total += columns[i].designWidth;
    const int available = std::max(0, viewport()->width() - groupWidth);
    if (total == 0 || available == 0) return;
    for (size_t i = 0; i < columns.size(); ++i)
        if (!isColumnHidden(int(i) + 1)) setColumnWidth(int(i) + 1, available * columns[i].designWidth / total);
}

void SettingsGridView::resizeEvent(QResizeEvent* event) {
    QTreeView::resizeEvent(event);
    stretchColumns();
}

void SettingsGridView::spanGroupRows() {
    // A group row's caption runs across the row.
    std::vector<QModelIndex> pending;
    for (int r = 0; r < model_.rowCount(); ++r) {
        const QModelIndex top = model_.index(r, 0);
        if (!model_.isGroupRow(top)) break;
        pending.push_back(top);
    }
    while (!pending.empty()) {
        const QModelIndex group = pending.back();
        pending.pop_back();
        setFirstColumnSpanned(group.row(), group.parent(), true);
        const int rows = model_.rowCount(group);
        for (int r = 0; r < rows; ++r) {
            const QModelIndex child = model_.index(r, 0, group);
            if (!model_.isGroupRow(child)) break;
            pending.push_back(child);
        }
    }
}

void SettingsGridView::headerClicked(int logicalIndex) {
    const auto field = SettingsGridModel::fieldOf(logicalIndex);
    if (!field) return;
    const auto keys = model_.sortKeys();
    const bool ascendingNow = keys.size() == 1 && keys[0].field == *field && keys[0].order == Qt::AscendingOrder;
    model_.sort(logicalIndex, ascendingNow ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void SettingsGridView::openFilter(int logicalIndex, const QPoint& globalPos) {
    const auto field = SettingsGridModel::fieldOf(logicalIndex);
    if (!field) return;
    auto* popup = new HeaderFilterPopup(model_, *field, this);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->popup(globalPos);
}

int SettingsGridView::firstShownColumn() const {
    for (int visual = 0; visual < header_->count(); ++visual) {
        const int logical = header_->logicalIndex(visual);
        if (logical != SettingsGridModel::kGroupColumn && !header_->isSectionHidden(logical)) return logical;
    }
    return SettingsGridModel::kGroupColumn;
}

void SettingsGridView::followTable(int recId) {
    if (following_) return;
    const QModelIndex target = model_.indexOfRecId(recId, firstShownColumn());
    if (!target.isValid() || target == currentIndex()) return;
    following_ = true;
    // Keep a selection the user has made; otherwise the focused row is it.
    const auto flags = selectionModel()->hasSelection() ? QItemSelectionModel::NoUpdate
                                                        : QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
    selectionModel()->setCurrentIndex(target, flags);
    scrollTo(target);
    following_ = false;
}

void SettingsGridView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTreeView::currentChanged(current, previous);
    if (following_) return;
    const int recId = model_.recIdAt(current);
    if (recId == 0 || recId == table_.currentRecId() || table_.displaySuspended()) return;
    following_ = true;
    table_.moveTo(recId);
    following_ = false;
}

void SettingsGridView::focusFirstRow() {
    const std::vector<int> order = model_.displayOrder();
    if (order.empty()) return;
    const QModelIndex first = model_.indexOfRecId(order.front(), firstShownColumn());
    selectionModel()->setCurrentIndex(first, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(first);
}

}  // namespace tamrik
