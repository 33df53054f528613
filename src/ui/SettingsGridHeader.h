#pragma once

#include <QHeaderView>

namespace tamrik {

class SettingsGridModel;

// The grid's column headers: a filter button at the right of each field
// column (drawn highlighted while that column is filtered), dragging a header
// down out of the row hands the column to the group-by panel, and a group
// dropped back onto the headers is ungrouped.
class SettingsGridHeader : public QHeaderView {
    Q_OBJECT
public:
    SettingsGridHeader(SettingsGridModel& model, QWidget* parent = nullptr);

    // Where a section's filter button is, in header coordinates.
    QRect filterButtonRect(int logicalIndex) const;

signals:
    void filterButtonClicked(int logicalIndex, const QPoint& globalPos);
    // A person dragged a section's border (not the program's own resizing).
    void sectionResizedByPerson(int logicalIndex, int newSize);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool hasFilterButton(int logicalIndex) const;

    SettingsGridModel& model_;
    QPoint pressPos_;
    int pressed_ = -1;
    bool leftDown_ = false;  // a resize meanwhile is a person's drag
};

}  // namespace tamrik
