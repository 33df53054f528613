#include "ui/VelgInternkundeKasseChooser.h"

#include <QPointer>
#include <QScopeGuard>

#include "ui/VelgInternkundeKasse.h"

namespace tamrik {

VelgInternkundeKasseChooser::VelgInternkundeKasseChooser(QWidget* owner, const TillCatalogue& catalogue)
    : owner_(owner), catalogue_(catalogue) {}

bool VelgInternkundeKasseChooser::Execute(TKasseCollection& KasseCollection) {
    // QPointer: should the owner go away during the modal loop, it takes the
    // dialog with it, and we must not delete it again.
    QPointer<TfrmVelgInternkundeKasse> dialog = new TfrmVelgInternkundeKasse(catalogue_, owner_);
    const auto release = qScopeGuard([&dialog] { delete dialog.data(); });
    dialog->setMultiSelect(true);
    return dialog->Execute(KasseCollection);
}

}  // namespace tamrik
