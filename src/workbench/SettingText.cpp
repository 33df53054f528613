#include "workbench/SettingText.h"

#include "support/Error.h"
#include "support/Text.h"

#include <algorithm>

namespace tamrik {

namespace {

bool isControl(QChar c) {
    const QChar::Category category = c.category();
    return category == QChar::Other_Control || category == QChar::Separator_Line ||
           category == QChar::Separator_Paragraph;
}

bool holdsControl(QStringView s) { return std::any_of(s.begin(), s.end(), isControl); }

// The text with its control characters made visible, for a message.
QString shown(const QString& s) {
    QString out;
    for (QChar c : s) {
        if (isControl(c))
            out += QStringLiteral("\\x%1").arg(int(c.unicode()), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

}  // namespace

std::optional<QString> whyNotOneLine(const QString& seksjon, const QString& navn, const QString& verdi) {
    const QStringView section = text::trimmedView(seksjon);
    const QStringView name = text::trimmedView(navn);
    const QStringView value = text::trimmedView(verdi);
    if (holdsControl(section))
        return QStringLiteral("seksjonen har et kontrolltegn (for eksempel linjeskift)");
    if (section.contains(u']')) return QStringLiteral("seksjonen inneholder \"]\"");
    if (holdsControl(name)) return QStringLiteral("navnet har et kontrolltegn (for eksempel linjeskift)");
    if (!name.isEmpty() && QStringView(u"[;#/").contains(name.front()))
        return QStringLiteral("navnet begynner med \"%1\"").arg(name.front());
    if (name.contains(u'=')) return QStringLiteral("navnet inneholder \"=\"");
    if (holdsControl(value)) return QStringLiteral("verdien har et kontrolltegn (for eksempel linjeskift)");
    return std::nullopt;
}

void requireOneLine(const QString& till, const QString& seksjon, const QString& navn, const QString& verdi) {
    const std::optional<QString> why = whyNotOneLine(seksjon, navn, verdi);
    if (!why) return;
    throw Error(QStringLiteral("Innstillingen %1 i seksjonen [%2] for %3 kan ikke stå på én linje i "
                               "TamrikPOS.ini: %4")
                    .arg(shown(text::trimmed(navn)), shown(text::trimmed(seksjon)), till, *why));
}

QString tillInMessages(const QString& avdelingsnummer, const QString& kassenummer) {
    return QStringLiteral("avd. %1 kasse %2").arg(text::trimmed(avdelingsnummer), text::trimmed(kassenummer));
}

}  // namespace tamrik
