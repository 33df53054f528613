/*
 * Provides the sort comparisons for tree and table widget items. Each item compares its
 * kSortKeyRole data when that is set, and its display text otherwise, through numberAwareLess.
 */
#include "ui/NumberAwareItems.h"

#include "workbench/CollatedRanks.h"

#include <QDateTime>
#include <QTreeWidget>

namespace tamrik {

bool numberAwareLess(const QVariant& a, const QVariant& b) {
    // Only two date-times compare as times. Every other pair, including a date-time against text,
    // is compared as text with numberAwareCompare.
    if (a.typeId() == QMetaType::QDateTime && b.typeId() == QMetaType::QDateTime)
        return a.toDateTime() < b.toDateTime();
    // The collator is built once, on the first comparison, and reused by every later one.
    static const QCollator collator = gridCollator();
    return numberAwareCompare(a.toString(), b.toString(), collator) < 0;
}

namespace {

// The cell's own sort key when it has one, else its text.
template <class Item>
QVariant sortKeyOf(const Item& item, int column) {
    const QVariant key = item.data(column, kSortKeyRole);
    return key.isValid() ? key : item.data(column, Qt::DisplayRole);
}

}  // namespace

bool NumberAwareTreeItem::operator<(const QTreeWidgetItem& other) const {
    const QTreeWidget* tree = treeWidget();
    // An item that is not in a tree compares by column 0.
    const int column = tree ? tree->sortColumn() : 0;
    return numberAwareLess(sortKeyOf(*this, column), sortKeyOf(other, column));
}

bool NumberAwareTableItem::operator<(const QTableWidgetItem& other) const {
    // Table items hold one cell each, so the key is read without a column.
    const auto keyOf = [](const QTableWidgetItem& item) {
        const QVariant key = item.data(kSortKeyRole);
        return key.isValid() ? key : item.data(Qt::DisplayRole);
    };
    return numberAwareLess(keyOf(*this), keyOf(other));
}

}  // namespace tamrik
