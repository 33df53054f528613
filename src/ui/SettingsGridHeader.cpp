#include "ui/SettingsGridHeader.h"

#include "ui/GridColumnMime.h"
#include "ui/SettingsGridModel.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QStyleOptionHeader>

namespace tamrik {

namespace {
constexpr int kButtonWidth = 14;
}

SettingsGridHeader::SettingsGridHeader(SettingsGridModel& model, QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent), model_(model) {
    setObjectName(QStringLiteral("SettingsGridHeader"));
    setSectionsClickable(true);
    setSectionsMovable(true);
    setAcceptDrops(true);
    connect(&model_, &SettingsGridModel::columnFilterChanged, viewport(), [this] { viewport()->update(); });
    connect(this, &QHeaderView::sectionResized, this, [this](int logical, int, int newSize) {
        if (leftDown_) emit sectionResizedByPerson(logical, newSize);
    });
}

bool SettingsGridHeader::hasFilterButton(int logicalIndex) const {
    return SettingsGridModel::fieldOf(logicalIndex).has_value();
}

QRect SettingsGridHeader::filterButtonRect(int logicalIndex) const {
    if (!hasFilterButton(logicalIndex) || isSectionHidden(logicalIndex)) return {};
    const int x = sectionViewportPosition(logicalIndex);
    const int w = sectionSize(logicalIndex);
    return QRect(x + w - kButtonWidth - 2, 0, kButtonWidth, height());
}

void SettingsGridHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    if (!rect.isValid()) return;
    if (!hasFilterButton(logicalIndex)) {
        painter->save();
        QHeaderView::paintSection(painter, rect, logicalIndex);
        painter->restore();
        return;
    }
    // The section's background spans the whole section; the caption and the
    // sort arrow are laid out in what is left of the filter button, so the
    // style's arrow (at the right of the section) never lands on the button.
    QStyleOptionHeader section;
    initStyleOption(&section);
    initStyleOptionForIndex(&section, logicalIndex);
    section.rect = rect;
    painter->save();
    style()->drawControl(QStyle::CE_HeaderSection, &section, painter, this);
    QStyleOptionHeader inner = section;
    inner.rect = rect.adjusted(0, 0, -(kButtonWidth + 2), 0);
    QStyleOptionHeader label = inner;
    label.rect = style()->subElementRect(QStyle::SE_HeaderLabel, &inner, this);
    label.text = fontMetrics().elidedText(section.text, textElideMode(), label.rect.width());
    style()->drawControl(QStyle::CE_HeaderLabel, &label, painter, this);
    if (section.sortIndicator != QStyleOptionHeader::None) {
        QStyleOptionHeader arrow = inner;
        // Up for ascending, as the group panel's buttons show it.
        arrow.sortIndicator = sortIndicatorOrder() == Qt::AscendingOrder ? QStyleOptionHeader::SortUp
                                                                         : QStyleOptionHeader::SortDown;
        arrow.rect = style()->subElementRect(QStyle::SE_HeaderArrow, &inner, this);
        style()->drawPrimitive(QStyle::PE_IndicatorHeaderArrow, &arrow, painter, this);
    }
    painter->restore();

    const auto field = SettingsGridModel::fieldOf(logicalIndex);
    const bool active = model_.hasColumnFilter(*field);
    const QRect button(rect.right() - kButtonWidth - 1, rect.top(), kButtonWidth, rect.height());
    const QPoint c = button.center();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(active ? QColor(0x1f, 0x5f, 0xbf) : palette().color(QPalette::Mid));
    painter->drawPolygon(
        QPolygon({QPoint(c.x() - 4, c.y() - 2), QPoint(c.x() + 4, c.y() - 2), QPoint(c.x(), c.y() + 3)}));
    painter->restore();
}

void SettingsGridHeader::mousePressEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    const int logical = logicalIndexAt(pos);
    if (event->button() == Qt::LeftButton && logical >= 0 && filterButtonRect(logical).contains(pos)) {
        const QPoint below = mapToGlobal(QPoint(sectionViewportPosition(logical), height()));
        emit filterButtonClicked(logical, below);
        return;
    }
    pressPos_ = pos;
    pressed_ = event->button() == Qt::LeftButton ? logical : -1;
    leftDown_ = event->button() == Qt::LeftButton;
    QHeaderView::mousePressEvent(event);
}

void SettingsGridHeader::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    const QPoint moved = pos - pressPos_;
    const auto field = SettingsGridModel::fieldOf(pressed_);
    // Down (or up) out of the header row, before any sideways move: the
    // column goes to the group-by panel rather than to another place.
    if (pressed_ >= 0 && field && (event->buttons() & Qt::LeftButton) && !rect().contains(pos) &&
        std::abs(moved.x()) < QApplication::startDragDistance()) {
        pressed_ = -1;
        leftDown_ = false;
        // Let the header forget the press without taking it as a click.
        setSectionsClickable(false);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(pressPos_), mapToGlobal(QPointF(pressPos_)),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QHeaderView::mouseReleaseEvent(&release);
        setSectionsClickable(true);
        auto* drag = new QDrag(this);
        drag->setMimeData(GridColumnMime::make(GridColumnMime::kFromHeader, *field));
        drag->exec(Qt::MoveAction);
        return;
    }
    QHeaderView::mouseMoveEvent(event);
}

void SettingsGridHeader::mouseReleaseEvent(QMouseEvent* event) {
    pressed_ = -1;
    leftDown_ = false;  // a click sorts on release, which may resize nothing by hand
    QHeaderView::mouseReleaseEvent(event);
}

void SettingsGridHeader::dragEnterEvent(QDragEnterEvent* event) {
    if (GridColumnMime::read(event->mimeData(), GridColumnMime::kFromGroupPanel))
        event->acceptProposedAction();
    else
        event->ignore();
}

void SettingsGridHeader::dragMoveEvent(QDragMoveEvent* event) {
    if (GridColumnMime::read(event->mimeData(), GridColumnMime::kFromGroupPanel))
        event->acceptProposedAction();
    else
        event->ignore();
}

void SettingsGridHeader::dropEvent(QDropEvent* event) {
    if (const auto field = GridColumnMime::read(event->mimeData(), GridColumnMime::kFromGroupPanel)) {
        model_.ungroup(*field);
        event->acceptProposedAction();
    }
}

}  // namespace tamrik
