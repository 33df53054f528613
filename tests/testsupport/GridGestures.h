#pragma once

// What a person does to the settings grid that QTest cannot send by itself
// on the offscreen platform (whose drags end at once without a drop).
// Header-only: only targets that link the window layer include it.

#include "ui/GridColumnMime.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QWidget>
#include <memory>

namespace tamrik::testing {

// Drops a column header, as dragged out of the header row, onto the
// group-by panel at `at` (panel coordinates).
inline void dropHeaderOnGroupPanel(QWidget* panel, SettingsField field, QPoint at) {
    const std::unique_ptr<QMimeData> mime(GridColumnMime::make(GridColumnMime::kFromHeader, field));
    QDragEnterEvent enter(at, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(panel, &enter);
    QDropEvent drop(QPointF(at), Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(panel, &drop);
}

}  // namespace tamrik::testing
