#pragma once

#include "ui/FilterButtonHeader.h"

namespace tamrik {

class OfferedTillsFilter;

// The selection dialog's column headers: a filter button at the right of
// each column, drawn highlighted while that column is filtered.
class OfferedTillsHeader : public FilterButtonHeader {
    Q_OBJECT
public:
    OfferedTillsHeader(const OfferedTillsFilter& filter, QWidget* parent = nullptr);

protected:
    bool hasFilterButton(int) const override { return true; }
    bool filterActive(int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    const OfferedTillsFilter& filter_;
};

}  // namespace tamrik
