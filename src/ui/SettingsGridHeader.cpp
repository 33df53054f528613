#include "ui/SettingsGridHeader.h"

#include "ui/GridColumnMime.h"
#include "ui/SettingsGridModel.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QMouseEvent>
#include <utility>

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
    if (carried_) return;
    const auto field = SettingsGridModel::fieldOf(pressed_);
    // Up or down out of the header row, whether or not it went sideways
    // first: the column is carried to the group-by panel, not moved.
    const bool outOfRow = pos.y() < 0 || pos.y() >= height();
    if (pressed_ >= 0 && field && (event->buttons() & Qt::LeftButton) && outOfRow) {
        forgetPress();
        carried_ = field;
        setCursor(Qt::DragMoveCursor);
        return;
    }
    QHeaderView::mouseMoveEvent(event);
}

void SettingsGridHeader::forgetPress() {
    pressed_ = -1;
    leftDown_ = false;
    // Back over the pressed section first, so that a move under way puts
    // the column back where it was; let go there without a click (a sort).
    const QPointF at(pressPos_);
    QMouseEvent back(QEvent::MouseMove, at, mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QHeaderView::mouseMoveEvent(&back);
    setSectionsClickable(false);
    QMouseEvent release(QEvent::MouseButtonRelease, at, mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QHeaderView::mouseReleaseEvent(&release);
    setSectionsClickable(true);
}

void SettingsGridHeader::mouseReleaseEvent(QMouseEvent* event) {
    if (const std::optional<SettingsField> field = std::exchange(carried_, std::nullopt)) {
        unsetCursor();
        emit columnLetGo(*field, mapToGlobal(event->position().toPoint()));
        return;
    }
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
