#pragma once

#include "data/TillCatalogue.h"
#include "data/TillChooser.h"

#include <QSize>
#include <QString>

class QWidget;

namespace tamrik {

// Chooses tills with the real selection dialog: a new dialog for each
// choice, in multi-select mode, owned by the given window while shown,
// released afterwards. The size a person leaves it at is kept in
// `memoryFile` (the window's own settings file; none: only for this run).
class VelgInternkundeKasseChooser : public TillChooser {
public:
    VelgInternkundeKasseChooser(QWidget* owner, const TillCatalogue& catalogue, QString memoryFile = {});

    bool Execute(TKasseCollection& KasseCollection) override;

private:
    QWidget* owner_;
    const TillCatalogue& catalogue_;
    QString memoryFile_;
    QSize lastSize_;
};

}  // namespace tamrik
