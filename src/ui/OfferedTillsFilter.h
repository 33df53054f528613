#pragma once

#include <QSortFilterProxyModel>

namespace tamrik {

// The selection dialog's view of the offered tills: narrowed by the search
// text (any column, letter case ignored) and sorted by the header. It can
// also tell the grid order of rows the search hides, so that a choice kept
// through a search is handed on in the order the grid sorts by.
class OfferedTillsFilter : public QSortFilterProxyModel {
    Q_OBJECT

public:
    explicit OfferedTillsFilter(QObject* parent = nullptr);

    // True when source row a stands before source row b in the grid's
    // current sort order (source order when nothing is sorted).
    bool ordersBefore(int sourceRowA, int sourceRowB) const;
};

}  // namespace tamrik
