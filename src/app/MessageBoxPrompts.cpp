#include "app/MessageBoxPrompts.h"

#include <QCheckBox>
#include <QMessageBox>

namespace tamrik {

namespace {
QString title() { return QStringLiteral("TamrikPOS Manager"); }

void makeQuestion(QMessageBox& box, Prompts::Tone tone, Prompts::Default byDefault) {
    box.setIcon(tone == Prompts::Tone::Warning ? QMessageBox::Warning : QMessageBox::Question);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    // A warning's risky answer is never the default.
    box.setDefaultButton(byDefault == Prompts::Default::No || tone == Prompts::Tone::Warning
                             ? QMessageBox::No
                             : QMessageBox::Yes);
}
}  // namespace

QWidget* MessageBoxPrompts::visibleOwner() const {
    return owner_ && owner_->isVisible() ? owner_.data() : nullptr;
}

bool MessageBoxPrompts::askYesNo(const QString& text, Tone tone, Default byDefault) {
    QMessageBox box(QMessageBox::NoIcon, title(), text, QMessageBox::NoButton, visibleOwner());
    makeQuestion(box, tone, byDefault);
    return box.exec() == QMessageBox::Yes;
}

Prompts::Answer MessageBoxPrompts::askYesNoWithOption(const QString& text, const QString& option, Tone tone,
                                                      Default byDefault) {
    QMessageBox box(QMessageBox::NoIcon, title(), text, QMessageBox::NoButton, visibleOwner());
    makeQuestion(box, tone, byDefault);
    auto* tick = new QCheckBox(option, &box);
    box.setCheckBox(tick);
    const bool yes = box.exec() == QMessageBox::Yes;
    return {yes, yes && tick->isChecked()};
}

void MessageBoxPrompts::showError(const QString& text) {
    QMessageBox box(QMessageBox::Critical, title(), text, QMessageBox::Ok, visibleOwner());
    box.exec();
}

void MessageBoxPrompts::showMessage(const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, title(), text, QMessageBox::Ok, visibleOwner());
    box.exec();
}

}  // namespace tamrik
