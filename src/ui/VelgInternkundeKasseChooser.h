#pragma once

#include "data/TillCatalogue.h"
#include "data/TillChooser.h"

class QWidget;

namespace tamrik {

// Chooses tills with the real selection dialog: a new dialog for each
// choice, in multi-select mode, owned by the given window while shown,
// released afterwards.
class VelgInternkundeKasseChooser : public TillChooser {
public:
    VelgInternkundeKasseChooser(QWidget* owner, const TillCatalogue& catalogue);

    bool Execute(TKasseCollection& KasseCollection) override;

private:
    QWidget* owner_;
    const TillCatalogue& catalogue_;
};

}  // namespace tamrik
