/*
 * Helpers for trimming, case folding, escaping, durations and date formatting. folded(),
 * equalsIgnoringCase() and foldedHash() all draw code points from the same FoldedCodePoints
 * walker, so folded comparison and hashing cannot disagree. formatDateTime() asks timeSeparator()
 * for the locale's separator on every call.
 */
#include "support/Text.h"

#include <QRegularExpression>

#include <QLocale>

#include <algorithm>

namespace tamrik::text {

QStringView trimmedView(QStringView s) {
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && isBlankOrControl(s[begin])) ++begin;
    while (end > begin && isBlankOrControl(s[end - 1])) --end;
    // An all-blank input leaves begin equal to end, which gives an empty view.
    return s.mid(begin, end - begin);
}

QString trimmed(QStringView s) { return trimmedView(s).toString(); }

namespace {

// Walks the code points of s, each simply case-folded. Unicode simple folding
// covers the Norwegian letters and agrees for every locale we serve (the
// Turkish dotless i, the one locale special case, does not occur in settings).
class FoldedCodePoints {
public:
    explicit FoldedCodePoints(QStringView s) : s_(s) {}

    bool atEnd() const { return i_ >= s_.size(); }

    char32_t next() {
        const char16_t u = s_[i_++].unicode();
        // ASCII takes a fast path that lowers only A to Z; everything else goes through Unicode
        // simple folding, one code point in and one out.
        if (u < 0x80) return (u >= u'A' && u <= u'Z') ? char32_t(u + 32) : char32_t(u);
        char32_t cp = u;
        // A high surrogate followed by a low one is joined into a single code point; an unpaired
        // surrogate is folded on its own.
        if (QChar::isHighSurrogate(u) && i_ < s_.size() && QChar::isLowSurrogate(s_[i_].unicode()))
            cp = QChar::surrogateToUcs4(u, s_[i_++].unicode());
        return QChar::toCaseFolded(cp);
    }

private:
    QStringView s_;
    qsizetype i_ = 0;
};

}  // namespace

QString escapedControls(const QString& s) {
    // Invisible format characters too, escaped as "\u202e" (U+202E turns
    // the rest of a line round, U+200B hides between letters): a name must
    // read as what it is.
    const auto needsEscape = [](QChar c) {
        return c.category() == QChar::Other_Control || c.category() == QChar::Other_Format ||
               c.unicode() == QChar::LineSeparator || c.unicode() == QChar::ParagraphSeparator;
    };
    if (std::none_of(s.begin(), s.end(), needsEscape)) return s;
    QString out;
    out.reserve(s.size() + 8);
    for (QChar c : s) {
        if (!needsEscape(c)) {
            out += c;
        } else if (c == u'\n') {
            out += QLatin1String("\\n");
        } else if (c == u'\r') {
            out += QLatin1String("\\r");
        } else if (c == u'\t') {
            out += QLatin1String("\\t");
        } else if (c.unicode() < 0x100) {
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        } else {
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        }
    }
    return out;
}

QString trimmed(const QString& s) {
    // Empty text, or text with no blank at either end, is returned as is, so the result shares its
    // data.
    if (s.isEmpty() || (!isBlankOrControl(s.front()) && !isBlankOrControl(s.back()))) return s;
    return trimmed(QStringView(s));
}

QString folded(QStringView s) {
    QString out;
    out.reserve(s.size());
    for (FoldedCodePoints it(s); !it.atEnd();) {
        const char32_t cp = it.next();
        // A code point outside the BMP is written back as a surrogate pair.
        if (QChar::requiresSurrogates(cp)) {
            out += QChar(QChar::highSurrogate(cp));
            out += QChar(QChar::lowSurrogate(cp));
        } else {
            out += QChar(char16_t(cp));
        }
    }
    return out;
}

bool equalsIgnoringCase(QStringView a, QStringView b) {
    FoldedCodePoints x(a), y(b);
    while (!x.atEnd() && !y.atEnd())
        if (x.next() != y.next()) return false;
    // Equal only when both walks end together, so a string never equals a shorter prefix of
    // itself.
    return x.atEnd() && y.atEnd();
}

quint64 foldedHash(QStringView s, quint64 seed) {
    // FNV-1a over the folded code points; the length goes in last so that
    // consecutive fields cannot run into each other.
    quint64 h = seed ^ 1469598103934665603ull;
    for (FoldedCodePoints it(s); !it.atEnd();) {
        h ^= it.next();
        h *= 1099511628211ull;
    }
    // The length mixed in is that of s in UTF-16 units before folding.
    h ^= quint64(s.size()) + 0x9e3779b97f4a7c15ull;
    h *= 1099511628211ull;
    return h;
}

QString timeSeparator() {
    // Qt offers no separate accessor; the short time format of the locale
    // holds it between hours and minutes.
    const QString fmt = QLocale::system().timeFormat(QLocale::ShortFormat);
    // Finds the first hour letter not followed by the same letter and takes the non-letters after
    // it: "HH:mm" gives ":" and "H.mm" gives ".".
    for (qsizetype i = 0; i + 1 < fmt.size(); ++i) {
        const QChar c = fmt[i];
        if ((c == u'h' || c == u'H') && fmt[i + 1] != c) {
            qsizetype j = i + 1;
            QString sep;
            while (j < fmt.size() && !fmt[j].isLetter()) sep += fmt[j++];
            sep.remove(u'\'');
            // Quote marks are removed; a separator of only blanks is not used, and the loop stops,
            // falling back to ":".
            if (!sep.trimmed().isEmpty()) return sep.trimmed();
            break;
        }
    }
    return QStringLiteral(":");
}

namespace {

// Only the last two digits are kept: 123 gives "23" and 7 gives "07".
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
        // "yyyy" is tested before "yy", so four y's give one four-digit year rather than two
        // two-digit ones.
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

std::optional<std::chrono::milliseconds> parseDuration(const QString& text) {
    static const QRegularExpression shape(QStringLiteral("^([0-9]{1,7})(s|m|h)?$"));
    const QRegularExpressionMatch m = shape.match(text.trimmed());
    // Accepts one to seven digits with an optional s, m or h after trimming; signs, decimals,
    // inner spaces and upper-case units fail.
    if (!m.hasMatch()) return std::nullopt;
    const qint64 n = m.captured(1).toLongLong();
    const QString unit = m.captured(2);
    const qint64 seconds = unit == u"h" ? n * 3600 : unit == u"m" ? n * 60 : n;
    // Seven digits cap the value: the largest, 9999999h, is 35,999,996,400,000 ms and fits easily
    // in qint64.
    return std::chrono::milliseconds(seconds * 1000);
}

}  // namespace tamrik::text
