#include "ui/OfferedTillsFilter.h"

#include "ui/NumberAwareItems.h"

#include <algorithm>

namespace tamrik {

OfferedTillsFilter::OfferedTillsFilter(QObject* parent) : QSortFilterProxyModel(parent) {
    setSortLocaleAware(true);
    setSortCaseSensitivity(Qt::CaseInsensitive);
    setFilterCaseSensitivity(Qt::CaseInsensitive);
    setFilterKeyColumn(-1);  // the search looks at every column
}

bool OfferedTillsFilter::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    return numberAwareLess(left.data(sortRole()), right.data(sortRole()));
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

QStringList OfferedTillsFilter::valuesOf(int column) const {
    QSet<QString> found;
    const QAbstractItemModel* source = sourceModel();
    for (int row = 0; source && row < source->rowCount(); ++row)
        if (passesColumnFilters(row, column)) found.insert(source->index(row, column).data().toString());
    QStringList values(found.begin(), found.end());
    // Numbers in numeric order and before words, words as the locale sorts.
    std::sort(values.begin(), values.end(), [](const QString& a, const QString& b) {
        bool aNumber = false;
        bool bNumber = false;
        const double x = a.toDouble(&aNumber);
        const double y = b.toDouble(&bNumber);
        if (aNumber && bNumber) return x < y;
        if (aNumber != bNumber) return aNumber;
        return QString::localeAwareCompare(a.toLower(), b.toLower()) < 0;
    });
    if (values.size() > kMaxFilterValues) values.resize(kMaxFilterValues);
    return values;
}

void OfferedTillsFilter::setColumnFilter(int column, const QSet<QString>& values) {
    columnFilters_[column] = values;
    invalidateRowsFilter();
}

void OfferedTillsFilter::clearColumnFilter(int column) {
    if (columnFilters_.erase(column) > 0) invalidateRowsFilter();
}

QSet<QString> OfferedTillsFilter::columnFilter(int column) const {
    const auto found = columnFilters_.find(column);
    return found == columnFilters_.end() ? QSet<QString>() : found->second;
}

bool OfferedTillsFilter::passesColumnFilters(int sourceRow, int exceptColumn) const {
    for (const auto& [column, values] : columnFilters_)
        if (column != exceptColumn &&
            !values.contains(sourceModel()->index(sourceRow, column).data().toString()))
            return false;
    return true;
}

bool OfferedTillsFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    return passesColumnFilters(sourceRow, -1) &&
           QSortFilterProxyModel::filterAcceptsRow(sourceRow, sourceParent);
}

}  // namespace tamrik
