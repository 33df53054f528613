#pragma once

#include <QString>
#include <optional>

namespace tamrik {

// Asks a person where to save a file: the window with a file dialog, tests
// with a scripted name. Empty when the person cancelled.
class FileNamePrompt {
public:
    virtual ~FileNamePrompt() = default;
    virtual std::optional<QString> askSaveFileName(const QString& caption, const QString& suggestedName) = 0;
};

}  // namespace tamrik
