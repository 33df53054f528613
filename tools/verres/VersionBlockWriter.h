#pragma once

#include <QByteArray>
#include <QString>
#include <utility>
#include <vector>

namespace tamrik::verres {

// One node of a VS_VERSIONINFO block. A text node's value is UTF-16LE text
// whose length the header counts in characters (null included); a binary
// node's value is counted in bytes.
struct VersionNode {
    QString key;
    bool text = true;
    QByteArray value;  // already encoded; see textValue()
    std::vector<VersionNode> children;
};

// Text as the block stores it: UTF-16LE with a terminating null.
QByteArray textValue(const QString& text);

// The node and its children, each aligned to 32 bits, lengths filled in.
QByteArray serialize(const VersionNode& node);

// The 13 fields of VS_FIXEDFILEINFO after signature and structure version.
struct FixedFileInfo {
    quint32 fileVersionMS = 0, fileVersionLS = 0;
    quint32 productVersionMS = 0, productVersionLS = 0;
    quint32 flagsMask = 0x3F, flags = 0;
    quint32 fileOS = 0x40004;  // Win32 API on Windows NT, as a Windows build would say
    quint32 fileType = 1;      // application
    quint32 fileSubtype = 0, dateMS = 0, dateLS = 0;
};
QByteArray fixedFileInfoBytes(const FixedFileInfo& info);

// A standard resource: fixed block, one string table for the translation,
// and the translation table.
struct VersionResource {
    FixedFileInfo fixed;
    quint16 language = 0x0414;  // Norwegian Bokmål
    quint16 codePage = 1252;
    std::vector<std::pair<QString, QString>> strings;
};
VersionNode toTree(const VersionResource& resource);

// "1.2.3" or "1.2.3.4" as the two 32-bit halves; missing parts are 0.
// False when a part is not a number from 0 to 65535.
bool parseVersion(const QString& text, quint32& high, quint32& low);

}  // namespace tamrik::verres
