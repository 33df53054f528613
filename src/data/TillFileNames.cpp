#include "data/TillFileNames.h"

#include <QStringView>

namespace tamrik {

namespace {

// "%" and the two hex digits of each UTF-8 byte of `text`.
QString percentEncoded(const QString& text) {
    QString out;
    for (const char byte : text.toUtf8())
        out += u'%' + QString::number(uchar(byte), 16).rightJustified(2, u'0').toUpper();
    return out;
}

// A number as part of a file name, one-to-one: letters, digits, blanks,
// "-" and "." stay; every other character, "_" (the separator) and "%"
// included, becomes "%" and the hex of its UTF-8 bytes ("/" is "%2F"); a
// stray half of a surrogate pair becomes "%u" and its four hex digits.
QString fileNamePart(const QString& part) {
    QString out;
    out.reserve(part.size());
    for (qsizetype i = 0; i < part.size(); ++i) {
        const QChar c = part[i];
        if (c.isHighSurrogate() && i + 1 < part.size() && part[i + 1].isLowSurrogate()) {
            const QString pair = part.mid(i++, 2);
            out += QChar::isLetterOrNumber(QChar::surrogateToUcs4(pair[0], pair[1])) ? pair
                                                                                     : percentEncoded(pair);
        } else if (c.isSurrogate()) {
            out += QStringLiteral("%u") + QString::number(c.unicode(), 16).toUpper();
        } else if (c.isLetterOrNumber() || c == u' ' || c == u'-' || c == u'.') {
            out += c;
        } else {
            out += percentEncoded(QString(c));
        }
    }
    return out;
}

}  // namespace

QString tillFileKey(const QString& avdelingsnummer, const QString& kassenummer) {
    return fileNamePart(avdelingsnummer) + u'_' + fileNamePart(kassenummer);
}

}  // namespace tamrik
