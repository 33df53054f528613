/*
 * Edits a cell with a combo box of the three action codes. Each item shows handlingText and
 * carries its code as data. The editor is filled from the cell's edit-role value, and only a code
 * that differs from the cell's current one is written back.
 */
#include "ui/HandlingDelegate.h"

#include "ui/SettingsGridColumns.h"

#include <QComboBox>

namespace tamrik {

QWidget* HandlingDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                        const QModelIndex&) const {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QStringLiteral("HandlingEditor"));
    // The items are added in a fixed order, and each item's data is its code, which findData and
    // currentData rely on.
    for (int code : {HandlingIngenEndring, HandlingEndre, HandlingFjern})
        combo->addItem(handlingText(code), code);
    // A pick is a decision: commit it without waiting for the focus to leave.
    connect(combo, &QComboBox::activated, this,
            [this, combo] { emit const_cast<HandlingDelegate*>(this)->commitData(combo); });
    return combo;
}

void HandlingDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* combo = static_cast<QComboBox*>(editor);
    const int at = combo->findData(index.data(Qt::EditRole).toInt());
    // A cell value that is none of the three codes shows the first item.
    combo->setCurrentIndex(at < 0 ? 0 : at);
}

void HandlingDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                    const QModelIndex& index) const {
    auto* combo = static_cast<QComboBox*>(editor);
    const int code = combo->currentData().toInt();
    // Leaving the editor on the cell's own code writes nothing, so opening and closing the list
    // leaves the model untouched.
    if (code == index.data(Qt::EditRole).toInt()) return;  // nothing picked
    model->setData(index, code, Qt::EditRole);
}

}  // namespace tamrik
