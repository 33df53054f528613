#pragma once

#include "workbench/Prompts.h"

#include <QPointer>
#include <QWidget>

namespace tamrik {

// The prompts as message boxes over a window (none: over no window).
class MessageBoxPrompts : public Prompts {
public:
    explicit MessageBoxPrompts(QWidget* owner = nullptr) : owner_(owner) {}

    bool askYesNo(const QString& text, Tone tone = Tone::Confirmation,
                  Default byDefault = Default::Yes) override;
    Answer askYesNoWithOption(const QString& text, const QString& option, Tone tone = Tone::Confirmation,
                              Default byDefault = Default::Yes) override;
    void showError(const QString& text) override;
    void showMessage(const QString& text) override;

private:
    // Only a shown window owns a box; a box over a hidden one would be
    // placed and stacked by a window nobody sees.
    QWidget* visibleOwner() const;

    QPointer<QWidget> owner_;
};

}  // namespace tamrik
