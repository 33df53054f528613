#pragma once

#include <QSet>
#include <QSortFilterProxyModel>
#include <QStringList>
#include <map>

namespace tamrik {

// The selection dialog's view of the offered tills: narrowed by the search
// text (any column, letter case ignored) and by each column's filter (the
// values let through), sorted by the header. It can
// also tell the grid order of rows the search hides, so that a choice kept
// through a search is handed on in the order the grid sorts by.
class OfferedTillsFilter : public QSortFilterProxyModel {
    Q_OBJECT

public:
    explicit OfferedTillsFilter(QObject* parent = nullptr);

    // True when source row a stands before source row b in the grid's
    // current sort order (source order when nothing is sorted).
    bool ordersBefore(int sourceRowA, int sourceRowB) const;

    // The column's values, as shown, found in the rows the other columns'
    // filters let through: sorted, at most kMaxFilterValues.
    static constexpr int kMaxFilterValues = 1000;
    QStringList valuesOf(int column) const;
    // Lets only these values of the column through (none when empty).
    void setColumnFilter(int column, const QSet<QString>& values);
    void clearColumnFilter(int column);
    QSet<QString> columnFilter(int column) const;
    bool hasColumnFilter(int column) const { return columnFilters_.count(column) > 0; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    // Numbers by their value, as the grid sorts them.
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    bool passesColumnFilters(int sourceRow, int exceptColumn) const;

    std::map<int, QSet<QString>> columnFilters_;
};

}  // namespace tamrik
