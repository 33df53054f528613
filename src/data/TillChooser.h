#pragma once

#include "data/KasseCollection.h"

namespace tamrik {

// How the till catalogue asks a person to choose tills, without a window:
// the main window answers with the till selection dialog (several tills may
// be chosen), tests with scripted answers.
class TillChooser {
public:
    virtual ~TillChooser() = default;

    // Empties `KasseCollection` and fills it with the chosen tills in the
    // order they stand in the list. False when the person cancelled.
    virtual bool Execute(TKasseCollection& KasseCollection) = 0;
};

}  // namespace tamrik
