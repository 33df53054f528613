#pragma once

#include "workbench/FileNamePrompt.h"

class QWidget;

namespace tamrik {

// The file dialog, over the main window; CSV, TSV or JSON by the name's ending.
class FileDialogPrompt : public FileNamePrompt {
public:
    explicit FileDialogPrompt(QWidget* parent) : parent_(parent) {}
    std::optional<QString> askSaveFileName(const QString& caption, const QString& suggestedName) override;

private:
    QWidget* parent_;
};

}  // namespace tamrik
