#pragma once

#include "testsupport/TillFixtures.h"
#include "workbench/SettingsWorkbench.h"

#include <QStringList>
#include <optional>

namespace tamrik::testing {

// Appends and posts one settings row for a till.
inline int addRow(SettingsTable& t, const TillRow& till, const QString& seksjon, const QString& navn,
                  const QString& gammel, std::optional<QString> ny = std::nullopt,
                  std::optional<int> handling = HandlingIngenEndring,
                  const QString& type = typeTamrikPosIni()) {
    t.append();
    t.setIk_Ku_Id(till.Ik_Ku_Id);
    t.setText(SettingsField::Ik_Avdelingsnummer, till.Ik_Avdelingsnummer);
    t.setText(SettingsField::Ik_Kassenummer, till.Ik_Kassenummer);
    t.setText(SettingsField::Ku_Adresse1, till.Ku_Adresse1);
    t.setText(SettingsField::Type, type);
    t.setText(SettingsField::Seksjon, seksjon);
    t.setText(SettingsField::Navn, navn);
    t.setText(SettingsField::GammelVerdi, gammel);
    if (ny) t.setNyVerdi(ny);
    t.setHandling(handling);
    t.post();
    return t.currentRecId();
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
