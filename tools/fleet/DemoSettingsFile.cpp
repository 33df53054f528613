/*
 * Builds one demo till's settings file as text lines from a fixed table of section, name and value
 * entries, and the same till index and seed always give the same lines. The table is walked in
 * order, and a section header is written whenever the section name changes. A Mersenne Twister
 * seeded from both arguments drops some entries and adds a number to some values. After the table
 * come a second [General] block and an [Undocumented] block holding one long value.
 */
#include "fleet/DemoSettingsFile.h"

#include <random>

namespace tamrik::tools {

namespace {

struct Setting {
    const char* section;
    const char* name;
    const char* value;  // UTF-8
};

// Settings as tills carry them; values vary a little from till to till.
const Setting kSettings[] = {
    {"General", "Butikknavn", "Tamrik Møllergata"},
    {"General", "Språk", "nb-NO"},
    {"General", "Valuta", "NOK"},
    {"Appearance", "Tema", "Lys"},
    {"Appearance", "Skriftstørrelse", "12"},
    {"Backup", "Mappe", "C:\\TamrikPOS\\Backup"},
    {"Backup", "Intervall", "60"},
    {"BankTerminal", "Port", "COM3"},
    {"BankTerminal", "Leverandør", "Nets"},
    {"CustomerCard", "Aktiv", "1"},
    {"Database", "Tidsavbrudd", "30"},
    {"Display", "Velkomsttekst", "Velkommen til oss – god handel!"},
    {"Display", "Linje2", "Åpent 09–21"},
    {"Printer", "Navn", "Epson TM-T88V"},
    {"Printer", "Bunntekst", "Takk for handelen, på gjensyn!"},
    {"Reporting", "Dagsoppgjør", "23:30"},
    {"Scanner", "Prefiks", "]C1"},
    {"Security", "LåsEtterMinutter", "5"},
    {"Timelog", "Aktiv", "0"},
    {"WebBrowser", "Startside", "https://intranett.tamrik.no/kasse"},
};

}  // namespace

QStringList demoSettingsFile(int tillIndex, unsigned seed) {
    // Seed 1 gives 7919 for till 0 and 7921 for till 2; unsigned arithmetic wraps on overflow
    // rather than failing.
    std::mt19937 random(seed * 7919u + unsigned(tillIndex));
    QStringList lines;
    // The heading counts from one, so tillIndex 0 reads "kasse 1".
    lines << QStringLiteral("; TamrikPOS innstillinger – kasse %1").arg(tillIndex + 1);
    lines << QString();
    QString section;
    for (const Setting& s : kSettings) {
        const QString name = QString::fromUtf8(s.section);
        // Headers come from changes between neighbours, so each section's entries must stay
        // together in kSettings; the header is written before the drop check, so a section can
        // show with no settings under it.
        if (name != section) {
            if (!section.isEmpty()) lines << QString();
            lines << QLatin1Char('[') + name + QLatin1Char(']');
            section = name;
        }
        if (random() % 7 == 0) continue;  // not every till has every setting
        QString value = QString::fromUtf8(s.value);
        // Each entry takes one draw for dropping, one for the suffix and a third only when a
        // suffix is added, so reordering these draws changes every later line for the same seed;
        // "60" might become "60 42".
        if (random() % 5 == 0) value += QStringLiteral(" %1").arg(random() % 100);
        lines << QString::fromUtf8(s.name) + QLatin1Char('=') + value;
    }
    lines << QString();
    lines << QStringLiteral("; Avdelingens egne tillegg");
    // A repeated section: a till reads only the first [General], so nobody
    // sees this line and the tool shows no row for it.
    lines << QStringLiteral("[General]");
    lines << QStringLiteral("Kjedenavn=Tamrik Detaljhandel Æ/S");
    lines << QStringLiteral("[Undocumented]");
    QString longValue;
    while (longValue.size() < 600) longValue += QStringLiteral("kampanje%1;").arg(longValue.size());
    lines << QStringLiteral("Kampanjekoder=") + longValue;
    return lines;
}

}  // namespace tamrik::tools
