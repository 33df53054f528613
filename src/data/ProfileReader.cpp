/*
 * Reads a sectioned key=value file once into entries_ and answers lookups from that list. The
 * constructor decodes the bytes, splits them at LF (dropping a trailing CR), trims blanks, takes
 * the current section from each "[" line, and keeps only the key=value lines that follow some
 * section header. value() scans in file order, so the first match wins.
 */
#include "data/ProfileReader.h"

#include <QFile>
#include <QStringDecoder>

#include "support/Text.h"

namespace tamrik {

namespace {

bool isBlank(QChar c) { return c == u' ' || c == u'\t'; }

QString withoutBlanks(QStringView s) {
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && isBlank(s[begin])) ++begin;
    while (end > begin && isBlank(s[end - 1])) --end;
    return s.mid(begin, end - begin).toString();
}

QString withoutQuotes(const QString& value) {
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == u'"' || first == u'\'') && value.back() == first) {
            return value.mid(1, value.size() - 2);
        }
    }
    return value;
}

}  // namespace

QString ProfileReader::decode(const QByteArray& bytes) {
    // A byte-order mark decides first; encodingForData gives nothing without one.
    if (auto encoding = QStringConverter::encodingForData(bytes)) {
        QStringDecoder decoder(*encoding);  // drops the mark
        return decoder.decode(bytes);
    }
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(bytes);
    // Invalid UTF-8 falls back to windows-1252, or to Latin-1 when that codec is not available.
    if (!utf8.hasError()) return text;
    QStringDecoder latin("windows-1252");
    if (latin.isValid()) return latin.decode(bytes);
    return QString::fromLatin1(bytes);
}

ProfileReader::ProfileReader(const QString& filePath) {
    QFile file(filePath);
    // A file that cannot be opened leaves entries_ empty, so every lookup gives its default.
    if (!file.open(QIODevice::ReadOnly)) return;
    const QString content = decode(file.readAll());
    QString section;
    bool inSection = false;
    for (QStringView line : QStringTokenizer(content, u'\n')) {
        const QString trimmedLine = withoutBlanks(line.endsWith(u'\r') ? line.chopped(1) : line);
        if (trimmedLine.startsWith(u'[')) {
            const qsizetype close = trimmedLine.indexOf(u']');
            // Without a closing bracket the rest of the line is the name: "[General" gives
            // "General", and "[General]" (close 8) gives mid(1, 7).
            section = withoutBlanks(QStringView(trimmedLine).mid(1, close < 0 ? -1 : close - 1));
            inSection = true;
            continue;
        }
        if (!inSection) continue;
        const qsizetype equals = trimmedLine.indexOf(u'=');
        // Lines with no '=' are skipped, and so are those with an empty key: "=x" has equals 0.
        if (equals <= 0) continue;
        entries_.push_back({section, withoutBlanks(QStringView(trimmedLine).left(equals)),
                            withoutBlanks(QStringView(trimmedLine).mid(equals + 1))});
    }
}

QString ProfileReader::value(QStringView section, QStringView key, const QString& defaultValue) const {
    for (const Entry& entry : entries_) {
        if (text::equalsIgnoringCase(entry.section, section) && text::equalsIgnoringCase(entry.key, key)) {
            // Quotes are removed before the cut, so a quoted value of 2049 characters keeps 2047.
            return withoutQuotes(entry.value).left(kMaxValueLength);
        }
    }
    return defaultValue;
}

}  // namespace tamrik
