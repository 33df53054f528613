#include "tds/Codepage.h"

#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>

namespace tamrik::tds {

namespace {

constexpr const char* kCodePage = "windows-1252";

QString qt(const std::u16string& text) {
    return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

std::u16string std16(const QString& text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                          static_cast<std::size_t>(text.size()));
}

Bytes bytesOf(const QByteArray& a) { return Bytes(a.begin(), a.end()); }

}  // namespace

Bytes toCodePage(const std::u16string& text) {
    QStringEncoder encoder(kCodePage);
    const QString whole = qt(text);
    QByteArray encoded = encoder.encode(whole);
    if (!encoder.hasError()) return bytesOf(encoded);
    encoded.clear();
    for (qsizetype i = 0; i < whole.size(); ++i) {
        const qsizetype length = whole.at(i).isHighSurrogate() && i + 1 < whole.size() ? 2 : 1;
        QStringEncoder one(kCodePage);
        const QByteArray piece = one.encode(whole.mid(i, length));
        encoded += one.hasError() ? QByteArray("?") : piece;
        i += length - 1;
    }
    return bytesOf(encoded);
}

std::u16string fromCodePage(const std::uint8_t* data, std::size_t size) {
    QStringDecoder decoder(kCodePage);
    const QString text = decoder.decode(QByteArrayView(data, static_cast<qsizetype>(size)));
    return std16(text);
}

std::u16string fromUtf8(const std::string& text) { return std16(QString::fromStdString(text)); }

std::string toUtf8(const std::u16string& text) { return qt(text).toStdString(); }

}  // namespace tamrik::tds
