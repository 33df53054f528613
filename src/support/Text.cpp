#include "support/Text.h"

#include <QLocale>

namespace tamrik::text {

QString trimmed(QStringView s) {
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && isBlankOrControl(s[begin])) ++begin;
    while (end > begin && isBlankOrControl(s[end - 1])) --end;
    return s.mid(begin, end - begin).toString();
}

QString folded(QStringView s) {
    // Full Unicode case folding covers the Norwegian letters and is the same
    // for every locale we serve; the Turkish dotless i is the only locale
    // special case and does not occur in till settings.
    return s.toString().toCaseFolded();
}

bool equalsIgnoringCase(QStringView a, QStringView b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString timeSeparator() {
    // Qt offers no separate accessor; the short time format of the locale
    // holds it between hours and minutes.
    const QString fmt = QLocale::system().timeFormat(QLocale::ShortFormat);
    for (qsizetype i = 0; i + 1 < fmt.size(); ++i) {
        const QChar c = fmt[i];
        if ((c == u'h' || c == u'H') && fmt[i + 1] != c) {
            qsizetype j = i + 1;
            QString sep;
            while (j < fmt.size() && !fmt[j].isLetter()) sep += fmt[j++];
            sep.remove(u'\'');
            if (!sep.trimmed().isEmpty()) return sep.trimmed();
            break;
        }
    }
    return QStringLiteral(":");
}

namespace {

QString twoDigits(int v) { return QStringLiteral("%1").arg(v % 100, 2, 10, QLatin1Char('0')); }

}  // namespace

QString formatDateTime(const QString& pattern, const QDateTime& when) {
    const QDate d = when.date();
    const QTime t = when.time();
    const QString sep = timeSeparator();
    QString out;
    out.reserve(pattern.size() + 4);
    for (qsizetype i = 0; i < pattern.size();) {
        const QStringView rest = QStringView(pattern).mid(i);
        if (rest.startsWith(u"yyyy")) {
            out += QStringLiteral("%1").arg(d.year(), 4, 10, QLatin1Char('0'));
            i += 4;
        } else if (rest.startsWith(u"yy")) {
            out += twoDigits(d.year());
            i += 2;
        } else if (rest.startsWith(u"dd")) {
            out += twoDigits(d.day());
            i += 2;
        } else if (rest.startsWith(u"mm")) {
            out += twoDigits(d.month());
            i += 2;
        } else if (rest.startsWith(u"hh")) {
            out += twoDigits(t.hour());
            i += 2;
        } else if (rest.startsWith(u"nn")) {
            out += twoDigits(t.minute());
            i += 2;
        } else if (rest.startsWith(u"ss")) {
            out += twoDigits(t.second());
            i += 2;
        } else if (pattern[i] == u':') {
            out += sep;
            ++i;
        } else {
            out += pattern[i];
            ++i;
        }
    }
    return out;
}

}  // namespace tamrik::text
