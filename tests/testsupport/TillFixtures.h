#pragma once

#include "data/TillList.h"

#include <QString>

namespace tamrik::testing {

// A till row with just the identity set; connection details are blank.
inline TillRow till(int kuId, const QString& avd, const QString& kasse, const QString& name = QString()) {
    TillRow r;
    r.Ik_Ku_Id = kuId;
    r.Ik_Avdelingsnummer = avd;
    r.Ik_Kassenummer = kasse;
    r.Ku_Adresse1 = name.isNull() ? QStringLiteral("Avdeling %1").arg(avd) : name;
    return r;
}

}  // namespace tamrik::testing
