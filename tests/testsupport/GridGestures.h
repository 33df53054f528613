#pragma once

// What a person does to the settings grid with the mouse, as QTest can send
// it on the offscreen platform.
// Header-only: only targets that link the window layer include it.

#include "ui/GroupByPanel.h"
#include "ui/SettingsGridModel.h"
#include "ui/SettingsGridView.h"

#include <QHeaderView>
#include <QTest>

namespace tamrik::testing {

// How the mouse leaves the header row on its way to the group-by panel.
enum class HeaderDragPath {
    StraightUp,     // up out of the row at once
    SidewaysFirst,  // along the row first (the column starts to move), then up
};

// Presses a column's header, carries it to `at` on the group-by panel (panel
// coordinates) and lets go there.
inline void dragHeaderIntoGroupPanel(SettingsGridView& view, GroupByPanel& panel, SettingsField field,
                                     QPoint at, HeaderDragPath path = HeaderDragPath::StraightUp) {
    QHeaderView* header = view.header();
    QWidget* row = header->viewport();
    const int column = SettingsGridModel::columnOf(field);
    const QPoint start(header->sectionViewportPosition(column) + 8, header->height() / 2);
    const QPoint end = row->mapFromGlobal(panel.mapToGlobal(at));
    QTest::mousePress(row, Qt::LeftButton, {}, start);
    QPoint last = start;
    if (path == HeaderDragPath::SidewaysFirst) {
        // Over the next column's far half: the header shows where the column would go.
        const int next = header->logicalIndex(header->visualIndex(column) + 1);
        last = QPoint(header->sectionViewportPosition(next) + header->sectionSize(next) * 3 / 4, start.y());
        for (int i = 1; i <= 4; ++i) QTest::mouseMove(row, start + (last - start) * i / 4);
    }
    QTest::mouseMove(row, QPoint(last.x(), -2));
    QTest::mouseMove(row, end);
    QTest::mouseRelease(row, Qt::LeftButton, {}, end);
}

}  // namespace tamrik::testing
