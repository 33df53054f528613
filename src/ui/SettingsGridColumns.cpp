#include "ui/SettingsGridColumns.h"

namespace tamrik {

const std::vector<SettingsGridColumn>& settingsGridColumns() {
    static const std::vector<SettingsGridColumn> columns = {
        {SettingsField::RecId, "viewMainRecId", {}, false, false, 0},
        {SettingsField::Ik_Avdelingsnummer, "viewMainIk_Avdelingsnummer", QStringLiteral("Avd.nr."), true,
         false, 20},
        {SettingsField::Ik_Ku_Id, "viewMainIk_Ku_Id", {}, false, false, 0},
        {SettingsField::Ik_Kassenummer, "viewMainIk_Kassenummer", QStringLiteral("Kassenr."), true, false,
         23},
        {SettingsField::Ku_Adresse1, "viewMainKu_Adresse1", QStringLiteral("Avdeling"), true, false, 58},
        {SettingsField::Type, "viewMainType", QStringLiteral("Type"), true, false, 58},
        {SettingsField::Seksjon, "viewMainSeksjon", QStringLiteral("Seksjon"), true, false, 57},
        {SettingsField::Navn, "viewMainNavn", QStringLiteral("Innstilling"), true, false, 115},
        {SettingsField::GammelVerdi, "viewMainGammelVerdi", QStringLiteral("Gjeldende verdi"), true, false,
         290},
        {SettingsField::NyVerdi, "viewMainNyVerdi", QStringLiteral("Ny verdi"), true, true, 181},
        {SettingsField::Handling, "viewMainHandling", QStringLiteral("Handling"), true, true, 130},
        {SettingsField::Endret, "viewMainEndret", {}, false, false, 0},
    };
    return columns;
}

QString columnHeader(SettingsField field) {
    for (const SettingsGridColumn& c : settingsGridColumns())
        if (c.field == field) return c.header;
    return {};
}

}  // namespace tamrik
