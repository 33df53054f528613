#pragma once

#include "data/TillKey.h"

#include <QString>
#include <optional>

namespace tamrik {

// Action codes of a settings row.
enum Handling : int {
    HandlingIngenEndring = 0,  // keep the current value
    HandlingEndre = 1,         // write the new value
    HandlingFjern = 2,         // leave the setting out of the file
};

inline const QString& typeTamrikPosIni() {
    static const QString t = QStringLiteral("TamrikPOS.ini");
    return t;
}
inline const QString& typeRegisteret() {
    static const QString t = QStringLiteral("Registeret");
    return t;
}

// One setting of one till. Text is held whole: cutting a value to an old
// field width would shorten the till's setting when its file is written back.
struct SettingsRow {
    int RecId = 0;
    int Ik_Ku_Id = 0;
    QString Ik_Avdelingsnummer;
    QString Ik_Kassenummer;
    QString Ku_Adresse1;
    QString Type;
    QString Seksjon;
    QString Navn;
    QString GammelVerdi;
    std::optional<QString> NyVerdi;  // no value until one is assigned
    std::optional<int> Handling;     // no value counts as 0
    bool Endret = false;
    // Read from a later block of a section the file already had: the till
    // reads only the first block, so it never sees this row's line.
    bool inRepeatedSection = false;

    int handlingCode() const { return Handling.value_or(HandlingIngenEndring); }
    TillKey till() const { return TillKey::of(Ik_Ku_Id, Ik_Kassenummer); }
};

// A new row for one setting of a till, not yet in any table: the till's
// fields come from `till` (a till of the working till list, or another row
// of the same till), the key is given. Appended with SettingsTable::appendRow.
template <typename Till>
SettingsRow newRowOfTill(const Till& till, const QString& type, const QString& seksjon, const QString& navn) {
    // Built in place: a fetch makes hundreds of thousands of rows.
    return SettingsRow{.RecId = 0,
                       .Ik_Ku_Id = till.Ik_Ku_Id,
                       .Ik_Avdelingsnummer = till.Ik_Avdelingsnummer,
                       .Ik_Kassenummer = till.Ik_Kassenummer,
                       .Ku_Adresse1 = till.Ku_Adresse1,
                       .Type = type,
                       .Seksjon = seksjon,
                       .Navn = navn,
                       .GammelVerdi = {},
                       .NyVerdi = std::nullopt,
                       .Handling = std::nullopt,
                       .Endret = false,
                       .inRepeatedSection = false};
}

enum class SettingsField {
    RecId,
    Ik_Ku_Id,
    Ik_Avdelingsnummer,
    Ik_Kassenummer,
    Ku_Adresse1,
    Type,
    Seksjon,
    Navn,
    GammelVerdi,
    NyVerdi,
    Handling,
    Endret,
};

}  // namespace tamrik
