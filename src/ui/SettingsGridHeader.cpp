#include "ui/SettingsGridHeader.h"

#include "ui/GridColumnMime.h"
#include "ui/SettingsGridModel.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMouseEvent>

namespace tamrik {

SettingsGridHeader::SettingsGridHeader(SettingsGridModel& model, QWidget* parent)
    : FilterButtonHeader(parent), model_(model) {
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

bool SettingsGridHeader::filterActive(int logicalIndex) const {
    const auto field = SettingsGridModel::fieldOf(logicalIndex);
    return field && model_.hasColumnFilter(*field);
}

void SettingsGridHeader::mousePressEvent(QMouseEvent* event) {
    if (pressFilterButton(event)) return;
    const QPoint pos = event->position().toPoint();
    const int logical = logicalIndexAt(pos);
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
