#pragma once

#include "ui/FilterButtonHeader.h"
#include "workbench/SettingsRow.h"

#include <optional>

namespace tamrik {

class SettingsGridModel;

// The grid's column headers: a filter button at the right of each field
// column (drawn highlighted while that column is filtered), a header dragged
// up or down out of the row — straight away or after moving sideways first —
// is let go as a column for the group-by panel rather than moved, and a
// group dropped back onto the headers is ungrouped.
class SettingsGridHeader : public FilterButtonHeader {
    Q_OBJECT
public:
    SettingsGridHeader(SettingsGridModel& model, QWidget* parent = nullptr);

signals:
    // A person dragged a section's border (not the program's own resizing).
    void sectionResizedByPerson(int logicalIndex, int newSize);
    // A header dragged out of the row was let go at this place of the screen.
    void columnLetGo(SettingsField field, const QPoint& globalPos);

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
    // Ends the header's own press without a click or a move of the column.
    void forgetPress();

    SettingsGridModel& model_;
    QPoint pressPos_;
    int pressed_ = -1;
    bool leftDown_ = false;                 // a resize meanwhile is a person's drag
    std::optional<SettingsField> carried_;  // a column carried out of the row
};

}  // namespace tamrik
