#pragma once

#include "data/TillKey.h"

#include <QString>
#include <memory>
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

// What the rows of one till and one type have in common, held once for them
// all: a fleet has some 400,000 rows, and four strings of their own cost
// each row 96 bytes.
struct RowOwner {
    QString Ik_Avdelingsnummer;
    QString Ik_Kassenummer;
    QString Ku_Adresse1;
    QString Type;
};
using SharedRowOwner = std::shared_ptr<const RowOwner>;

// The owner of rows that belong to no till yet (all fields empty).
const SharedRowOwner& noRowOwner();

// One setting of one till. Text is held whole: cutting a value to an old
// field width would shorten the till's setting when its file is written back.
struct SettingsRow {
    int RecId = 0;
    int Ik_Ku_Id = 0;
    SharedRowOwner owner = noRowOwner();  // never null
    QString Seksjon;
    QString Navn;
    QString GammelVerdi;
    std::optional<QString> NyVerdi;  // no value until one is assigned
    std::optional<int> Handling;     // no value counts as 0
    bool Endret = false;
    // Read from a later block of a section the file already had: the till
    // reads only the first block, so it never sees this row's line.
    bool inRepeatedSection = false;

    const QString& Ik_Avdelingsnummer() const { return owner->Ik_Avdelingsnummer; }
    const QString& Ik_Kassenummer() const { return owner->Ik_Kassenummer; }
    const QString& Ku_Adresse1() const { return owner->Ku_Adresse1; }
    const QString& Type() const { return owner->Type; }

    int handlingCode() const { return Handling.value_or(HandlingIngenEndring); }
    TillKey till() const { return TillKey::of(Ik_Ku_Id, owner->Ik_Kassenummer); }
};

// The owner for new rows of `type` of a till: `till` is a till of the working
// till list, or another row of the same till (whose owner is shared when its
// type is the same).
template <typename Till>
SharedRowOwner rowOwnerOf(const Till& till, const QString& type) {
    return std::make_shared<const RowOwner>(
        RowOwner{till.Ik_Avdelingsnummer, till.Ik_Kassenummer, till.Ku_Adresse1, type});
}
inline SharedRowOwner rowOwnerOf(const SettingsRow& row, const QString& type) {
    if (row.Type() == type) return row.owner;
    return std::make_shared<const RowOwner>(
        RowOwner{row.Ik_Avdelingsnummer(), row.Ik_Kassenummer(), row.Ku_Adresse1(), type});
}

// A new row for one setting of a till, not yet in any table. Appended with
// SettingsTable::appendRow.
inline SettingsRow newRowOf(SharedRowOwner owner, int kuId, const QString& seksjon, const QString& navn) {
    // Built in place: a fetch makes hundreds of thousands of rows.
    return SettingsRow{.RecId = 0,
                       .Ik_Ku_Id = kuId,
                       .owner = std::move(owner),
                       .Seksjon = seksjon,
                       .Navn = navn,
                       .GammelVerdi = {},
                       .NyVerdi = std::nullopt,
                       .Handling = std::nullopt,
                       .Endret = false,
                       .inRepeatedSection = false};
}

// The same for a single row: the till's fields come from `till` (a till of
// the working till list, or another row of the same till).
template <typename Till>
SettingsRow newRowOfTill(const Till& till, const QString& type, const QString& seksjon, const QString& navn) {
    return newRowOf(rowOwnerOf(till, type), till.Ik_Ku_Id, seksjon, navn);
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
