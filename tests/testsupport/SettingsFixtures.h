#pragma once

#include "testsupport/TillFixtures.h"
#include "workbench/SettingsWorkbench.h"

#include <QStringList>
#include <optional>

namespace tamrik::testing {

// Appends and posts one settings row for a till, with exactly the given
// action code (also one that a new value would not give).
inline int addRow(SettingsTable& t, const TillRow& till, const QString& seksjon, const QString& navn,
                  const QString& gammel, std::optional<QString> ny = std::nullopt,
                  std::optional<int> handling = HandlingIngenEndring,
                  const QString& type = typeTamrikPosIni()) {
    SettingsRow row = newRowOfTill(till, type, seksjon, navn);
    row.GammelVerdi = gammel;
    row.NyVerdi = ny;
    row.Handling = handling;
    const int recId = t.appendRow(std::move(row));
    if (ny && handling != HandlingEndre) {
        t.edit();
        t.setHandling(handling);
        t.post();
    }
    return recId;
}

// Every admitted row as "Seksjon/Navn=GammelVerdi", in table order.
inline QStringList admittedRows(const SettingsTable& t) {
    QStringList out;
    for (int i = 0; i < t.count(); ++i) {
        const SettingsRow& r = t.rowAt(i);
        out << r.Seksjon + "/" + r.Navn + "=" + r.GammelVerdi;
    }
    return out;
}

}  // namespace tamrik::testing
