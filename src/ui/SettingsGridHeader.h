#pragma once

#include "ui/FilterButtonHeader.h"

namespace tamrik {

class SettingsGridModel;

// The grid's column headers: a filter button at the right of each field
// column (drawn highlighted while that column is filtered), dragging a header
// down out of the row hands the column to the group-by panel, and a group
// dropped back onto the headers is ungrouped.
class SettingsGridHeader : public FilterButtonHeader {
    Q_OBJECT
public:
    SettingsGridHeader(SettingsGridModel& model, QWidget* parent = nullptr);

signals:
    // A person dragged a section's border (not the program's own resizing).
    void sectionResizedByPerson(int logicalIndex, int newSize);

protected:
    bool hasFilterButton(int logicalIndex) const override;
    bool filterActive(int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    SettingsGridModel& model_;
    QPoint pressPos_;
    int pressed_ = -1;
    bool leftDown_ = false;  // a resize meanwhile is a person's drag
};

}  // namespace tamrik
