#include "ui/OfferedTillsFilter.h"

namespace tamrik {

OfferedTillsFilter::OfferedTillsFilter(QObject* parent) : QSortFilterProxyModel(parent) {
    setSortLocaleAware(true);
    setSortCaseSensitivity(Qt::CaseInsensitive);
    setFilterCaseSensitivity(Qt::CaseInsensitive);
    setFilterKeyColumn(-1);  // the search looks at every column
}

bool OfferedTillsFilter::ordersBefore(int sourceRowA, int sourceRowB) const {
    const int column = sortColumn();
    if (column < 0 || !sourceModel()) return sourceRowA < sourceRowB;
    const QModelIndex a = sourceModel()->index(sourceRowA, column);
    const QModelIndex b = sourceModel()->index(sourceRowB, column);
    const bool ascending = sortOrder() == Qt::AscendingOrder;
    if (lessThan(a, b)) return ascending;
    if (lessThan(b, a)) return !ascending;
    return sourceRowA < sourceRowB;  // equal keys keep the query's order, as the sort does
}

}  // namespace tamrik
