#pragma once

#include <QString>
#include <QTableWidgetItem>
#include <QTreeWidgetItem>

namespace tamrik {

// The order of the window's lists when a person clicks a header: numbers by
// their value (department 20 before 190), the rest as the grid collates its
// text. A cell may carry a key of its own to sort by (a time).
inline constexpr int kSortKeyRole = Qt::UserRole + 40;

bool numberAwareLess(const QVariant& a, const QVariant& b);

class NumberAwareTreeItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    bool operator<(const QTreeWidgetItem& other) const override;
};

class NumberAwareTableItem : public QTableWidgetItem {
public:
    using QTableWidgetItem::QTableWidgetItem;
    bool operator<(const QTableWidgetItem& other) const override;
};

}  // namespace tamrik
