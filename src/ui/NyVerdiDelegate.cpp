/*
 * Edits a cell with a frameless line edit. The editor is filled from the cell's edit-role text
 * with its modified flag cleared, and setModelData writes back only when that flag has been set
 * since.
 */
#include "ui/NyVerdiDelegate.h"

#include <QLineEdit>

namespace tamrik {

QWidget* NyVerdiDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                       const QModelIndex&) const {
    auto* editor = new QLineEdit(parent);
    editor->setFrame(false);
    editor->setObjectName(QStringLiteral("NyVerdiEditor"));
    return editor;
}

void NyVerdiDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* line = static_cast<QLineEdit*>(editor);
    line->setText(index.data(Qt::EditRole).toString());
    // From here on, the modified flag turns true only through the user's own edits.
    line->setModified(false);
}

void NyVerdiDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                   const QModelIndex& index) const {
    auto* line = static_cast<QLineEdit*>(editor);
    // An untouched editor writes nothing, so the cell and anything setData would change keep their
    // state.
    if (!line->isModified()) return;
    // An emptied cell holds the empty text, not "no value".
    model->setData(index, line->text().isNull() ? QString(QLatin1String("")) : line->text(), Qt::EditRole);
}

}  // namespace tamrik
