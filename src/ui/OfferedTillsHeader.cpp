#include "ui/OfferedTillsHeader.h"

#include "ui/OfferedTillsFilter.h"

#include <QMouseEvent>

namespace tamrik {

OfferedTillsHeader::OfferedTillsHeader(const OfferedTillsFilter& filter, QWidget* parent)
    : FilterButtonHeader(parent), filter_(filter) {}

bool OfferedTillsHeader::filterActive(int logicalIndex) const {
    return filter_.hasColumnFilter(logicalIndex);
}

void OfferedTillsHeader::mousePressEvent(QMouseEvent* event) {
    if (!pressFilterButton(event)) QHeaderView::mousePressEvent(event);
}

}  // namespace tamrik
