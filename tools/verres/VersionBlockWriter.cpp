#include "VersionBlockWriter.h"

#include <QStringList>
#include <QtEndian>

namespace tamrik::verres {

namespace {

void appendWord(QByteArray& out, quint16 v) {
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

void appendDword(QByteArray& out, quint32 v) {
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

void pad4(QByteArray& out) {
    while (out.size() % 4 != 0) out.append('\0');
}

}  // namespace

QByteArray textValue(const QString& text) {
    QByteArray out;
    for (QChar c : text) appendWord(out, c.unicode());
    appendWord(out, 0);
    return out;
}

// Children are written at offsets aligned within the node; the node itself
// starts aligned, so that holds for the whole block as well.
QByteArray serialize(const VersionNode& node) {
    QByteArray out;
    appendWord(out, 0);  // length, filled in below
    appendWord(out, quint16(node.text ? node.value.size() / 2 : node.value.size()));
    appendWord(out, node.text ? 1 : 0);
    out.append(textValue(node.key));
    if (!node.value.isEmpty()) {
        pad4(out);
        out.append(node.value);
    }
    for (const VersionNode& child : node.children) {
        pad4(out);
        out.append(serialize(child));
    }
    qToLittleEndian(quint16(out.size()), out.data());
    return out;
}

QByteArray fixedFileInfoBytes(const FixedFileInfo& f) {
    QByteArray out;
    for (quint32 v :
         {0xFEEF04BDu, 0x00010000u, f.fileVersionMS, f.fileVersionLS, f.productVersionMS, f.productVersionLS,
          f.flagsMask, f.flags, f.fileOS, f.fileType, f.fileSubtype, f.dateMS, f.dateLS})
        appendDword(out, v);
    return out;
}

VersionNode toTree(const VersionResource& r) {
    VersionNode table{QStringLiteral("%1%2")
                          .arg(r.language, 4, 16, QLatin1Char('0'))
                          .arg(r.codePage, 4, 16, QLatin1Char('0'))
                          .toUpper(),
                      true,
                      {},
                      {}};
    for (const auto& [key, value] : r.strings) table.children.push_back({key, true, textValue(value), {}});

    QByteArray translation;
    appendWord(translation, r.language);
    appendWord(translation, r.codePage);

    VersionNode root{QStringLiteral("VS_VERSION_INFO"), false, fixedFileInfoBytes(r.fixed), {}};
    root.children.push_back({QStringLiteral("StringFileInfo"), true, {}, {table}});
    root.children.push_back(
        {QStringLiteral("VarFileInfo"), true, {}, {{QStringLiteral("Translation"), false, translation, {}}}});
    return root;
}

bool parseVersion(const QString& text, quint32& high, quint32& low) {
    const QStringList parts = text.split(u'.');
    if (parts.isEmpty() || parts.size() > 4) return false;
    quint32 words[4] = {0, 0, 0, 0};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        bool ok = false;
        const uint v = parts[i].toUInt(&ok);
        if (!ok || v > 0xFFFF) return false;
        words[i] = v;
    }
    high = words[0] << 16 | words[1];
    low = words[2] << 16 | words[3];
    return true;
}

}  // namespace tamrik::verres
