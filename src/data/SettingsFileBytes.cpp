#include "data/SettingsFileBytes.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include "support/Error.h"
#include "support/Text.h"

namespace tamrik {

namespace {

QStringEncoder encoderFor(const QString& codePage) {
    QStringEncoder encoder(codePage.toLatin1().constData(), QStringConverter::Flag::Stateless);
    if (!encoder.isValid()) throw Error(QStringLiteral("Ukjent tegnsett: %1").arg(codePage));
    return encoder;
}

QStringDecoder decoderFor(const QString& codePage) {
    QStringDecoder decoder(codePage.toLatin1().constData());
    if (!decoder.isValid()) throw Error(QStringLiteral("Ukjent tegnsett: %1").arg(codePage));
    return decoder;
}

// The first character of `line` that the code page cannot hold.
QString firstUnencodable(const QString& line, const QString& codePage) {
    for (qsizetype i = 0; i < line.size();) {
        const qsizetype length = line.at(i).isHighSurrogate() && i + 1 < line.size() ? 2 : 1;
        const QString character = line.mid(i, length);
        QStringEncoder encoder = encoderFor(codePage);
        (void)QByteArray(encoder.encode(character));
        if (encoder.hasError()) return character;
        i += length;
    }
    return {};
}

[[noreturn]] void throwUnencodable(const QString& section, const QString& line, const QString& codePage) {
    const QString character = firstUnencodable(line, codePage);
    const QString trimmedLine = text::trimmed(line);
    if (trimmedLine.startsWith(QLatin1Char('['))) {
        throw Error(
            QStringLiteral("Seksjonen %1 kan ikke skrives i tegnsettet %2: tegnet \"%3\" finnes ikke der")
                .arg(trimmedLine, codePage, character));
    }
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    if (equals >= 0) {
        throw Error(QStringLiteral("Innstillingen %1 i seksjonen [%2] kan ikke skrives i tegnsettet %3: "
                                   "tegnet \"%4\" finnes ikke der")
                        .arg(text::trimmed(line.left(equals)), section, codePage, character));
    }
    throw Error(QStringLiteral("En linje i seksjonen [%1] kan ikke skrives i tegnsettet %2: "
                               "tegnet \"%3\" finnes ikke der")
                    .arg(section, codePage, character));
}

QStringList splitLines(QStringView text) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n') continue;
        lines << text.mid(start, i - start).toString();
        if (c == u'\r' && i + 1 < size && text[i + 1] == u'\n') ++i;
        start = i + 1;
    }
    if (start < size) lines << text.mid(start).toString();
    return lines;
}

}  // namespace

bool SettingsFileBytes::isUtf8(const QString& codePage) {
    return codePage.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) == 0 ||
           codePage.compare(QLatin1String("UTF8"), Qt::CaseInsensitive) == 0;
}

QByteArray SettingsFileBytes::encode(const QStringList& lines, const QString& codePage) {
    QStringEncoder encoder = encoderFor(codePage);
    QByteArray bytes;
    if (isUtf8(codePage)) bytes.append("\xEF\xBB\xBF");
    QString section;
    for (const QString& line : lines) {
        bytes.append(QByteArray(encoder.encode(line)));
        if (encoder.hasError()) throwUnencodable(section, line, codePage);
        bytes.append("\r\n");
        const QString t = text::trimmed(line);
        if (t.startsWith(QLatin1Char('['))) {
            const qsizetype close = t.indexOf(QLatin1Char(']'));
            section = close > 0 ? t.mid(1, close - 1) : t.mid(1);
        }
    }
    return bytes;
}

QStringList SettingsFileBytes::decode(const QByteArray& bytes, const QString& codePage) {
    QString text;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        text = QString::fromUtf8(bytes.mid(3));
    } else if (bytes.startsWith("\xFF\xFE")) {
        text = QStringDecoder(QStringConverter::Utf16LE).decode(bytes.mid(2));
    } else if (bytes.startsWith("\xFE\xFF")) {
        text = QStringDecoder(QStringConverter::Utf16BE).decode(bytes.mid(2));
    } else {
        QStringDecoder decoder = decoderFor(codePage);
        text = decoder.decode(bytes);
    }
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    if (nul >= 0) text.truncate(nul);
    return splitLines(text);
}

}  // namespace tamrik
