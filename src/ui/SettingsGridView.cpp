#include "ui/SettingsGridView.h"

#include "ui/HandlingDelegate.h"
#include "ui/HeaderFilterPopup.h"
#include "ui/NyVerdiDelegate.h"
#include "ui/SettingsGridColumns.h"
#include "ui/SettingsGridHeader.h"
#include "ui/SettingsGridModel.h"
#include "workbench/SettingsTable.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

namespace tamrik {

SettingsGridView::SettingsGridView(SettingsGridModel& model, QWidget* parent)
    : QTreeView(parent), model_(model), table_(model.table()), header_(new SettingsGridHeader(model, this)) {
    setObjectName(QStringLiteral("viewMain"));
    setHeader(header_);
    // setHeader() turns the header's clicks off; a click on a header sorts.
    header_->setSectionsClickable(true);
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
    setItemDelegateForColumn(SettingsGridModel::columnOf(SettingsField::Handling),
                             new HandlingDelegate(this));

    connect(header_, &QHeaderView::sectionClicked, this, &SettingsGridView::headerClicked);
    connect(header_, &SettingsGridHeader::filterButtonClicked, this, &SettingsGridView::openFilter);
    connect(header_, &SettingsGridHeader::sectionResizedByPerson, this, &SettingsGridView::resizedByPerson);
    connect(&model_, &SettingsGridModel::groupingChanged, this, &SettingsGridView::applyColumns);
    // Fetched rows bring new widths; the same rows seen through the
    // changed-lines view keep theirs.
    connect(&table_, &SettingsTable::reset, this, [this] {
        if (table_.totalCount() == rowsWhenStretched_) return;
        rowsWhenStretched_ = table_.totalCount();
        stretchColumns();
    });
    connect(&model_, &SettingsGridModel::sortingChanged, this, [this] {
        const auto keys = model_.sortKeys();
        if (keys.size() == 1)
            header_->setSortIndicator(SettingsGridModel::columnOf(keys[0].field), keys[0].order);
        else
            header_->setSortIndicator(-1, Qt::AscendingOrder);
    });
    connect(&table_, &SettingsTable::currentChanged, this, &SettingsGridView::followTable);
    // After the view's own handling of the change (connected in setModel).
    connect(&model_, &QAbstractItemModel::layoutAboutToBeChanged, this,
            &SettingsGridView::noteCurrentRowPlace);
    connect(&model_, &QAbstractItemModel::layoutChanged, this, &SettingsGridView::keepCurrentRowInSight);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { emit onGroupRowChanged(model_.isGroupRow(current)); });

    applyColumns();
}

void SettingsGridView::applyColumns() {
    const auto& columns = settingsGridColumns();
    const QList<SettingsField> grouped = model_.grouping();
    for (size_t i = 0; i < columns.size(); ++i) {
        const int column = int(i) + 1;
        setColumnHidden(column, !columns[i].shown || grouped.contains(columns[i].field));
    }
    stretchColumns();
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
    // Each column first gets what its caption (with the sort arrow and the
    // filter button) and the first rows' values need; what is left is
    // shared by the design widths.
    const std::vector<int> need = neededWidths();
    if (!personWidths_.empty()) {
        // A person's widths hold; a column they never sized gets what it needs.
        for (size_t i = 0; i < columns.size(); ++i) {
            if (isColumnHidden(int(i) + 1)) continue;
            const auto set = personWidths_.find(columns[i].field);
            setColumnWidth(int(i) + 1, set != personWidths_.end() ? set->second : need[i]);
        }
        return;
    }
    int needed = 0;
    for (size_t i = 0; i < columns.size(); ++i)
        if (!isColumnHidden(int(i) + 1)) needed += need[i];
    const int extra = std::max(0, available - needed);
    for (size_t i = 0; i < columns.size(); ++i)
        if (!isColumnHidden(int(i) + 1))
            setColumnWidth(int(i) + 1, need[i] + extra * columns[i].designWidth / total);
}

std::vector<int> SettingsGridView::neededWidths() const {
    constexpr int kSampleRows = 200;     // enough to see the usual widths, cheap on a large fleet
    constexpr int kCellRoom = 14;        // margins and the focus frame
    constexpr int kMostForValues = 280;  // a long value does not take the whole grid
    const auto& columns = settingsGridColumns();
    const QFontMetrics cellText(font());
    std::vector<int> need(columns.size(), 0);
    const int sample = std::min(kSampleRows, model_.displayedRowCount());
    for (size_t i = 0; i < columns.size(); ++i) {
        const int column = int(i) + 1;
        if (isColumnHidden(column)) continue;
        int values = 0;
        for (int p = 0; p < sample; ++p)
            if (const SettingsRow* row = model_.displayedRow(p))
                values = std::max(values, cellText.horizontalAdvance(
                                              SettingsGridModel::displayText(*row, columns[i].field)));
        need[i] = std::max(header_->captionWidth(column), std::min(values, kMostForValues) + kCellRoom);
    }
    return need;
}

void SettingsGridView::resizedByPerson(int logicalIndex, int newSize) {
    const auto field = SettingsGridModel::fieldOf(logicalIndex);
    if (!field || isColumnHidden(logicalIndex)) return;
    if (personWidths_.empty()) {
        // The other columns stay as they are now rather than as stretched later.
        const auto& columns = settingsGridColumns();
        for (size_t i = 0; i < columns.size(); ++i)
            if (!isColumnHidden(int(i) + 1)) personWidths_[columns[i].field] = columnWidth(int(i) + 1);
    }
    personWidths_[*field] = newSize;
}

void SettingsGridView::setPersonWidths(const std::map<SettingsField, int>& widths) {
    personWidths_ = widths;
    stretchColumns();
}

std::vector<SettingsField> SettingsGridView::columnOrder() const {
    std::vector<SettingsField> order;
    for (int visual = 0; visual < header_->count(); ++visual)
        if (const auto field = SettingsGridModel::fieldOf(header_->logicalIndex(visual)))
            order.push_back(*field);
    return order;
}

void SettingsGridView::setColumnOrder(const std::vector<SettingsField>& order) {
    // The group column first, the named columns in their order, the others
    // after them as they were.
    std::vector<int> wanted{SettingsGridModel::kGroupColumn};
    const auto add = [&wanted](int logical) {
        if (std::find(wanted.begin(), wanted.end(), logical) == wanted.end()) wanted.push_back(logical);
    };
    for (const SettingsField field : order)
        if (const int logical = SettingsGridModel::columnOf(field); logical >= 0) add(logical);
    for (int visual = 0; visual < header_->count(); ++visual) add(header_->logicalIndex(visual));
    for (int visual = 0; visual < int(wanted.size()); ++visual)
        header_->moveSection(header_->visualIndex(wanted[size_t(visual)]), visual);
}

void SettingsGridView::resizeEvent(QResizeEvent* event) {
    QTreeView::resizeEvent(event);
    stretchColumns();
}

void SettingsGridView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    if (model_.isGroupRow(index))
        drawGroupRow(painter, option, index);
    else
        QTreeView::drawRow(painter, option, index);
}

void SettingsGridView::drawGroupRow(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    // The caption runs across the whole row, after the branch of its level.
    const QModelIndex group = index.siblingAtColumn(SettingsGridModel::kGroupColumn);
    int depth = 0;
    for (QModelIndex p = group.parent(); p.isValid(); p = p.parent()) ++depth;
    const int branchWidth = indentation() * (depth + (rootIsDecorated() ? 1 : 0));
    const int left = -horizontalOffset();
    const int right = std::max(header_->length() - horizontalOffset(), viewport()->width());

    QStyleOptionViewItem opt = option;
    opt.rect = QRect(left, option.rect.y(), right - left, option.rect.height());
    const bool selected = selectionModel()->isSelected(group);
    const bool focused = currentIndex().isValid() && currentIndex().row() == group.row() &&
                         currentIndex().parent() == group.parent();
    opt.state.setFlag(QStyle::State_Selected, selected);
    opt.state.setFlag(QStyle::State_HasFocus, focused && hasFocus());
    style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &opt, painter, this);

    drawBranches(painter, QRect(left, opt.rect.y(), branchWidth, opt.rect.height()), group);

    QStyleOptionViewItem caption = opt;
    caption.rect.setLeft(left + branchWidth);
    itemDelegateForIndex(group)->paint(painter, caption, group);
}

void SettingsGridView::keyPressEvent(QKeyEvent* event) {
    // "*" opens the focused group and all below it. The tree view's own "*"
    // would also mark every settings row below as expanded, one persistent
    // index per row, which every later refresh has to carry.
    if (event->key() == Qt::Key_Asterisk && model_.isGroupRow(currentIndex())) {
        expandGroupTree(currentIndex());
        event->accept();
        return;
    }
    // The grid's keys for deleting and inserting rows run the visible
    // commands: Delete marks for removal as "Slett" does (a row removed
    // silently would drop a setting without the red marking), Insert opens
    // "Ny verdi".
    if (event->modifiers() == Qt::NoModifier && state() != QAbstractItemView::EditingState) {
        if (event->key() == Qt::Key_Delete) {
            emit deleteKeyPressed();
            event->accept();
            return;
        }
        if (event->key() == Qt::Key_Insert) {
            emit insertKeyPressed();
            event->accept();
            return;
        }
    }
    QTreeView::keyPressEvent(event);
}

void SettingsGridView::expandGroupTree(const QModelIndex& group) {
    // Laid out once, afterwards: each expand() then only records the group.
    scheduleDelayedItemsLayout();
    std::vector<QModelIndex> pending{group.siblingAtColumn(SettingsGridModel::kGroupColumn)};
    while (!pending.empty()) {
        const QModelIndex g = pending.back();
        pending.pop_back();
        expand(g);
        const int rows = model_.rowCount(g);
        for (int r = 0; r < rows; ++r) {
            const QModelIndex child = model_.index(r, SettingsGridModel::kGroupColumn, g);
            if (!model_.isGroupRow(child)) break;  // settings rows: nothing to open below
            pending.push_back(child);
        }
    }
}

void SettingsGridView::headerClicked(int logicalIndex) {
    const auto field = SettingsGridModel::fieldOf(logicalIndex);
    if (!field) return;
    const auto keys = model_.sortKeys();
    const bool ascendingNow =
        keys.size() == 1 && keys[0].field == *field && keys[0].order == Qt::AscendingOrder;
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
    if (!target.isValid()) return;
    // The highlighted row is the one the commands act on: a selection the
    // person made is kept while the current row is inside it; a current row
    // outside it (a filter switched, a new row added) becomes the selection.
    const bool highlighted = selectionModel()->isSelected(target);
    if (model_.recIdAt(currentIndex()) == recId) {
        // Already on that row, maybe in another cell with an editor open:
        // moving the cell would close the editor under its own delegate.
        if (!highlighted)
            selectionModel()->select(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        return;
    }
    following_ = true;
    const auto flags = highlighted ? QItemSelectionModel::NoUpdate
                                   : QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
    selectionModel()->setCurrentIndex(target, flags);
    scrollTo(target);
    following_ = false;
}

void SettingsGridView::noteCurrentRowPlace() {
    // On a group row nothing is kept, unless a filter hid the person's row
    // before: that is the one to come back to.
    const int recId = model_.recIdAt(currentIndex());
    keptRecId_ = recId != 0 ? recId : hiddenRecId_;
    const QRect place = visualRect(currentIndex());
    keptTop_ = recId != 0 && place.isValid() && viewport()->rect().intersects(place) ? place.top() : -1;
}

void SettingsGridView::keepCurrentRowInSight() {
    if (keptRecId_ == 0) return;
    const QModelIndex row = model_.indexOfRecId(keptRecId_, firstShownColumn());
    if (!row.isValid()) {
        hiddenRecId_ = keptRecId_;
        return;
    }
    hiddenRecId_ = 0;
    if (model_.recIdAt(currentIndex()) != keptRecId_)
        selectionModel()->setCurrentIndex(row,
                                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    else if (!selectionModel()->isSelected(currentIndex()))
        selectionModel()->select(currentIndex(),
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Its groups open, laid out at once so that the scroll range is there;
    // then where it was, or as near as the rows above and below allow.
    bool opened = false;
    for (QModelIndex group = row.parent(); group.isValid(); group = group.parent())
        if (!isExpanded(group)) {
            expand(group);
            opened = true;
        }
    if (opened) scheduleDelayedItemsLayout();
    executeDelayedItemsLayout();
    scrollTo(row, keptTop_ >= 0 ? QAbstractItemView::PositionAtTop : QAbstractItemView::PositionAtCenter);
    if (keptTop_ < 0) return;
    const QRect now = visualRect(row);
    const int down = now.top() - keptTop_;
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->value() +
                  (verticalScrollMode() == ScrollPerPixel ? down : down / std::max(1, now.height())));
}

void SettingsGridView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTreeView::currentChanged(current, previous);
    if (following_) return;
    const int recId = model_.recIdAt(current);
    if (recId != 0) hiddenRecId_ = 0;  // the person has moved on
    if (recId == 0 || recId == table_.currentRecId() || table_.displaySuspended()) return;
    following_ = true;
    table_.moveTo(recId);
    following_ = false;
}

void SettingsGridView::focusFirstRow() {
    // From the top, every group closed but the first row's.
    collapseAll();
    const std::vector<int> order = model_.displayOrder();
    if (order.empty()) return;
    const QModelIndex first = model_.indexOfRecId(order.front(), firstShownColumn());
    selectionModel()->setCurrentIndex(first, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(first);
    scrollToTop();
}

void SettingsGridView::expandAllGroups() {
    for (int r = 0; r < model_.rowCount(); ++r) {
        const QModelIndex top = model_.index(r, SettingsGridModel::kGroupColumn);
        if (!model_.isGroupRow(top)) break;
        expandGroupTree(top);
    }
}

bool SettingsGridView::onGroupRow() const { return model_.isGroupRow(currentIndex()); }

}  // namespace tamrik
