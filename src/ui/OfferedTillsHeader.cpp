#include "ui/OfferedTillsHeader.h"

#include <QMouseEvent>
#include <QPainter>

#include "ui/OfferedTillsFilter.h"

namespace tamrik {

namespace {
constexpr int kButtonWidth = 14;
}

OfferedTillsHeader::OfferedTillsHeader(const OfferedTillsFilter& filter, QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent), filter_(filter) {}

QRect OfferedTillsHeader::filterButtonRect(int logicalIndex) const {
    if (logicalIndex < 0 || isSectionHidden(logicalIndex)) return {};
    const int x = sectionViewportPosition(logicalIndex);
    return QRect(x + sectionSize(logicalIndex) - kButtonWidth - 2, 0, kButtonWidth, height());
}

void OfferedTillsHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    painter->save();
    QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();
    const QRect button(rect.right() - kButtonWidth - 1, rect.top(), kButtonWidth, rect.height());
    const QPoint c = button.center();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(filter_.hasColumnFilter(logicalIndex) ? QColor(0x1f, 0x5f, 0xbf)
                                                            : palette().color(QPalette::Mid));
    painter->drawPolygon(
        QPolygon({QPoint(c.x() - 4, c.y() - 2), QPoint(c.x() + 4, c.y() - 2), QPoint(c.x(), c.y() + 3)}));
    painter->restore();
}

void OfferedTillsHeader::mousePressEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    const int logical = logicalIndexAt(pos);
    if (event->button() == Qt::LeftButton && logical >= 0 && filterButtonRect(logical).contains(pos)) {
        emit filterButtonClicked(logical, mapToGlobal(QPoint(sectionViewportPosition(logical), height())));
        return;
    }
    QHeaderView::mousePressEvent(event);
}

}  // namespace tamrik
