#pragma once

#include "workbench/SettingsRow.h"

#include <QFrame>

class QHBoxLayout;
class QLabel;
class QToolButton;

namespace tamrik {

class SettingsGridModel;

// The panel above the headers that shows the grouping: one button per
// grouped column, outermost first. A header let go here groups by its
// column at that place; a button dragged onto the headers, or its menu,
// ungroups; clicking a button turns its groups' order round.
class GroupByPanel : public QFrame {
    Q_OBJECT
public:
    explicit GroupByPanel(SettingsGridModel& model, QWidget* parent = nullptr);

    // The grouped columns' captions as the panel shows them, in order.
    QStringList captions() const;
    // A column let go at `at` (panel coordinates): grouped by it there, or
    // moved there when it is grouped already.
    void takeColumn(SettingsField field, const QPoint& at);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void rebuild();
    int dropPosition(const QPoint& pos) const;

    SettingsGridModel& model_;
    QHBoxLayout* layout_;
    QLabel* hint_;
    QList<QToolButton*> buttons_;  // the current grouping's, in order
};

}  // namespace tamrik
