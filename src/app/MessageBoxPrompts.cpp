#include "app/MessageBoxPrompts.h"

#include <QMessageBox>

namespace tamrik {

namespace {
QString title() { return QStringLiteral("TamrikPOS Manager"); }
}  // namespace

QWidget* MessageBoxPrompts::visibleOwner() const {
    return owner_ && owner_->isVisible() ? owner_.data() : nullptr;
}

bool MessageBoxPrompts::askYesNo(const QString& text, Tone tone, Default byDefault) {
    const QMessageBox::Icon icon = tone == Tone::Warning ? QMessageBox::Warning : QMessageBox::Question;
    QMessageBox box(icon, title(), text, QMessageBox::Yes | QMessageBox::No, visibleOwner());
    // A warning's risky answer is never the default.
    box.setDefaultButton(byDefault == Default::No || tone == Tone::Warning ? QMessageBox::No
                                                                           : QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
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
