#pragma once

#include <QStyledItemDelegate>

namespace tamrik {

// Editor of the "Handling" cells: a drop-down list of the three action
// codes by their texts; the picked code goes to the model at once.
class HandlingDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
};

}  // namespace tamrik
