#pragma once

#include <QStyledItemDelegate>

namespace tamrik {

// Editor of the "Ny verdi" cells: a line edit that hands its text to the
// model only when the user has typed. Assigning a new value sets the action
// code, so merely entering and leaving a cell must not assign one.
class NyVerdiDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
};

}  // namespace tamrik
