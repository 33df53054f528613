#include "ui/VelgInternkundeKasseChooser.h"

#include <QPointer>
#include <QScopeGuard>
#include <QSettings>

#include "ui/VelgInternkundeKasse.h"

namespace tamrik {

namespace {
constexpr const char* kSizeKey = "VelgInternkundeKasse/size";
}  // namespace

VelgInternkundeKasseChooser::VelgInternkundeKasseChooser(QWidget* owner, const TillCatalogue& catalogue,
                                                         QString memoryFile)
    : owner_(owner), catalogue_(catalogue), memoryFile_(std::move(memoryFile)) {
    if (memoryFile_.isEmpty()) return;
    const QSettings stored(memoryFile_, QSettings::IniFormat);
    const QSize size = stored.value(QLatin1String(kSizeKey)).toSize();
    if (size.isValid() && size.width() > 0 && size.height() > 0) lastSize_ = size;
}

bool VelgInternkundeKasseChooser::Execute(TKasseCollection& KasseCollection) {
    // QPointer: should the owner go away during the modal loop, it takes the
    // dialog with it, and we must not delete it again.
    QPointer<TfrmVelgInternkundeKasse> dialog = new TfrmVelgInternkundeKasse(catalogue_, owner_);
    const auto release = qScopeGuard([this, &dialog] {
        if (!dialog) return;
        lastSize_ = dialog->size();
        if (!memoryFile_.isEmpty())
            QSettings(memoryFile_, QSettings::IniFormat).setValue(QLatin1String(kSizeKey), lastSize_);
        delete dialog.data();
    });
    dialog->setMultiSelect(true);
    dialog->setRememberedSize(lastSize_);
    return dialog->Execute(KasseCollection);
}

}  // namespace tamrik
