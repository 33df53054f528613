#include "app/FileDialogPrompt.h"

#include <QFileDialog>

namespace tamrik {

std::optional<QString> FileDialogPrompt::askSaveFileName(const QString& caption,
                                                         const QString& suggestedName) {
    const QString name = QFileDialog::getSaveFileName(
        parent_, caption, suggestedName,
        QStringLiteral("CSV (*.csv);;TSV, tabulatorseparert (*.tsv);;JSON (*.json)"));
    if (name.isEmpty()) return std::nullopt;
    return name;
}

}  // namespace tamrik
