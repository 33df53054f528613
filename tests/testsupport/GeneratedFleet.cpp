#include "testsupport/GeneratedFleet.h"

#include <QRandomGenerator>

namespace tamrik::testing {

namespace {

const char* const kSections[] = {"Kasse",   "POS",      "Skriver",  "Skuff",    "Bank",      "Terminal",
                                 "Display", "Vekt",     "Database", "Logg",     "Rabatt",    "Kunde",
                                 "Bong",    "Valuta",   "Mva",      "Tilgang",  "Lager",     "Pris",
                                 "Meny",    "Tastatur", "Oppgjør",  "Nettverk", "Sikkerhet", "Rapport"};

const char* const kWords[] = {"Aktiv",  "Port",  "Navn",   "Tekst", "Antall", "Grense", "Tid",  "Farge",
                              "Bredde", "Høyde", "Skrift", "Språk", "Kø",     "Sti",    "Kode", "Nivå"};

}  // namespace

std::vector<GeneratedTill> generateFleet(int tills, int settingsPerTill, unsigned seed) {
    QRandomGenerator rng(seed);
    std::vector<GeneratedTill> fleet;
    fleet.reserve(size_t(tills));
    const int sectionCount = int(std::size(kSections));
    for (int t = 0; t < tills; ++t) {
        GeneratedTill g;
        const int dept = 100 + t / 8;
        g.till.Ik_Ku_Id = dept;
        g.till.Ik_Avdelingsnummer = QString::number(dept);
        g.till.Ik_Kassenummer = QString::number(t % 8 + 1);
        g.till.Ku_Adresse1 = QStringLiteral("Avdeling Ås %1").arg(dept);
        g.till.Ikk_Server = QStringLiteral("kasse%1").arg(t);
        g.till.Ikk_Database = QStringLiteral("TamrikPOS");

        QStringList& lines = g.lines;
        lines << QStringLiteral("; TamrikPOS.ini");
        const int perSection = (settingsPerTill + sectionCount - 1) / sectionCount;
        int written = 0;
        for (int s = 0; s < sectionCount && written < settingsPerTill; ++s) {
            lines << QString() << QStringLiteral("[%1]").arg(QString::fromUtf8(kSections[s]));
            for (int i = 0; i < perSection && written < settingsPerTill; ++i, ++written) {
                const QString name =
                    QString::fromUtf8(kWords[rng.bounded(int(std::size(kWords)))]) + QString::number(i);
                QString value;
                switch (rng.bounded(4)) {
                    case 0:
                        value = QString::number(rng.bounded(10000));
                        break;
                    case 1:
                        value = QStringLiteral("Blåbærsyltetøy %1").arg(rng.bounded(100));
                        break;
                    case 2:
                        value = QStringLiteral("C:\\TamrikPOS\\Data\\fil%1.dat").arg(i);
                        break;
                    default:
                        value = QString(int(rng.bounded(10, 60)), u'x');
                        break;
                }
                // Most tills write "name=value"; some files have blanks around "=".
                lines << name + (i % 5 == 0 ? QStringLiteral(" = ") : QStringLiteral("=")) + value;
                if (i % 17 == 0) lines << QStringLiteral("; kommentar");
            }
        }
        fleet.push_back(std::move(g));
    }
    return fleet;
}

qint64 textBytes(const std::vector<GeneratedTill>& fleet) {
    qint64 bytes = 0;
    for (const GeneratedTill& g : fleet)
        for (const QString& line : g.lines) bytes += line.toUtf8().size() + 2;
    return bytes;
}

}  // namespace tamrik::testing
