#include "ui/NyVerdiDlgPrompt.h"

#include "ui/NyVerdiDlg.h"

#include <QPointer>
#include <QScopeGuard>

namespace tamrik {

NyVerdiDlgPrompt::NyVerdiDlgPrompt(QWidget* owner) : owner_(owner) {}

std::optional<NewValueAnswer> NyVerdiDlgPrompt::ask(const NewValueRequest& request) {
    // QPointer: should the owner go away during the modal loop, it takes the
    // dialog with it, and we must neither read nor delete it again.
    QPointer<TfrmNyVerdiDlg> dialog = new TfrmNyVerdiDlg(owner_);
    const auto release = qScopeGuard([&dialog] { delete dialog.data(); });

    dialog->setDepartmentText(request.departmentLabel);
    dialog->setTillText(request.tillLabel);
    if (dialog->exec() != QDialog::Accepted || !dialog) return std::nullopt;

    return NewValueAnswer{dialog->verdiType(), dialog->sectionText(), dialog->settingText(),
                          dialog->valueText(), dialog->addToAllTills()};
}

}  // namespace tamrik
