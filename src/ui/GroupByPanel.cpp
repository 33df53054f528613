/*
 * Shows the model's group keys as a row of buttons, rebuilt whenever the model emits
 * groupingChanged. Each button shows the column header and an arrow for its order. Clicking a
 * button asks the model to flip that order, its context menu ungroups one column or all of them,
 * and dragging it starts a drag that carries its field in the group-panel format. A drop in that
 * format, or a call to takeColumn, turns a point into a place among the buttons and asks the model
 * to group there. The panel never edits its buttons directly: every change goes through the model
 * and returns through rebuild.
 */
#include "ui/GroupByPanel.h"

#include "ui/GridColumnMime.h"
#include "ui/SettingsGridColumns.h"
#include "ui/SettingsGridModel.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QToolButton>
#include <utility>

namespace tamrik {

namespace {

// One grouped column; dragging it away takes it out of the grouping.
class GroupButton : public QToolButton {
public:
    GroupButton(SettingsField field, QWidget* parent) : QToolButton(parent), field_(field) {}
    SettingsField field() const { return field_; }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        // The press point is kept so mouseMoveEvent can measure how far the pointer has moved
        // since the press.
        pressPos_ = event->position().toPoint();
        QToolButton::mousePressEvent(event);
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        // A drag starts only while the left button is held and the pointer has moved at least the
        // platform's start-drag distance, measured as a Manhattan length. Shorter moves are left
        // to the base button.
        if ((event->buttons() & Qt::LeftButton) &&
            (event->position().toPoint() - pressPos_).manhattanLength() >=
                QApplication::startDragDistance()) {
            // The button is drawn released before exec, which runs until the drag ends. Returning
            // early keeps the base handler out of this move.
            setDown(false);
            auto* drag = new QDrag(this);
            drag->setMimeData(GridColumnMime::make(GridColumnMime::kFromGroupPanel, field_));
            // The button does not change the grouping itself. The drop target does that through
            // the model, which then rebuilds the panel.
            drag->exec(Qt::MoveAction);
            return;
        }
        QToolButton::mouseMoveEvent(event);
    }

private:
    SettingsField field_;
    QPoint pressPos_;
};

}  // namespace

GroupByPanel::GroupByPanel(SettingsGridModel& model, QWidget* parent)
    : QFrame(parent),
      model_(model),
      layout_(new QHBoxLayout(this)),
      hint_(new QLabel(QStringLiteral("Dra en kolonneoverskrift hit for å gruppere etter den kolonnen"),
                       this)) {
    setObjectName(QStringLiteral("GroupByPanel"));
    setFrameShape(QFrame::StyledPanel);
    setAcceptDrops(true);
    layout_->setContentsMargins(6, 4, 6, 4);
    hint_->setEnabled(false);
    layout_->addWidget(hint_);
    // The stretch is added only once. Buttons are inserted at indexes 0 to n−1, which keeps them
    // ahead of the hint label and the stretch.
    layout_->addStretch();  // once: the buttons go before it
    connect(&model_, &SettingsGridModel::groupingChanged, this, &GroupByPanel::rebuild);
    rebuild();
}

QStringList GroupByPanel::captions() const {
    QStringList out;
    for (const QToolButton* b : buttons_) out << b->text();
    return out;
}

void GroupByPanel::rebuild() {
    // Later, not now: a button may be the one whose click got us here.
    for (QToolButton* b : std::exchange(buttons_, {})) {
        layout_->removeWidget(b);
        b->hide();
        b->deleteLater();
    }
    const QList<SettingsGridModel::SortKey> keys = model_.groupKeys();
    for (const SettingsGridModel::SortKey& key : keys) {
        auto* button = new GroupButton(key.field, this);
        button->setText(columnHeader(key.field) +
                        (key.order == Qt::AscendingOrder ? QStringLiteral(" ▲") : QStringLiteral(" ▼")));
        button->setContextMenuPolicy(Qt::CustomContextMenu);
        const SettingsField field = key.field;
        // The flipped order is fixed when the button is built. Because every change rebuilds the
        // buttons, a click always flips the order that is currently shown.
        const Qt::SortOrder flipped =
            key.order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
        connect(button, &QToolButton::clicked, this,
                [this, field, flipped] { model_.setGroupOrder(field, flipped); });
        // A new menu is created on the stack for each request and runs modally at the point of the
        // click. Both of its actions only call the model.
        connect(button, &QWidget::customContextMenuRequested, this, [this, button, field](const QPoint& at) {
            QMenu menu;
            menu.addAction(QStringLiteral("Fjern gruppering"), this,
                           [this, field] { model_.ungroup(field); });
            menu.addAction(QStringLiteral("Ingen gruppering"), this, [this] { model_.clearGrouping(); });
            menu.exec(button->mapToGlobal(at));
        });
        // Inserting at the current count puts each button after the earlier ones, in the order of
        // groupKeys.
        layout_->insertWidget(int(buttons_.size()), button);
        button->show();
        buttons_ << button;
    }
    hint_->setVisible(keys.isEmpty());
}

// The count is the number of buttons whose centre lies left of the point. For example, with
// centres at 40 and 120, a drop at x 90 gives 1, the place between them.
int GroupByPanel::dropPosition(const QPoint& pos) const {
    int position = 0;
    for (const QToolButton* b : buttons_) {
        if (pos.x() > b->geometry().center().x()) ++position;
    }
    return position;
}

void GroupByPanel::dragEnterEvent(QDragEnterEvent* event) {
    // Only drags carrying the group-panel format are accepted on entry. Qt sends move and drop
    // events only after an accepted enter, which is why dragMoveEvent can accept unconditionally.
    if (GridColumnMime::read(event->mimeData(), GridColumnMime::kFromGroupPanel))
        event->acceptProposedAction();
}

void GroupByPanel::dragMoveEvent(QDragMoveEvent* event) { event->acceptProposedAction(); }

void GroupByPanel::dropEvent(QDropEvent* event) {
    const auto field = GridColumnMime::read(event->mimeData(), GridColumnMime::kFromGroupPanel);
    // The payload is read again here, and a drop without a valid field does nothing.
    if (!field) return;
    takeColumn(*field, event->position().toPoint());
    event->acceptProposedAction();
}

void GroupByPanel::takeColumn(SettingsField field, const QPoint& at) {
    int position = dropPosition(at);
    // Moving a group to the right: its old place no longer counts.
    const int old = int(model_.grouping().indexOf(field));
    if (old >= 0 && old < position) --position;
    model_.groupBy(field, position);
}

}  // namespace tamrik
