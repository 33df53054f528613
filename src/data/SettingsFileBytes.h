#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "support/PackedLines.h"

namespace tamrik {

// The bytes of a till's settings file as they travel in BinaryObject.BO_OBJECT.
//
// Written: every line followed by CR LF, in the configured code page; a
// byte-order mark only when that code page is UTF-8. A character the code
// page cannot hold is an error naming the section and setting it stands in:
// a silent replacement would change the till's setting.
//
// Read: a byte-order mark decides the encoding (EF BB BF UTF-8, FF FE UTF-16
// little-endian, FE FF UTF-16 big-endian, in that order), otherwise the code
// page; a NUL ends the text; lines end at CR LF, a lone CR or a lone LF, and
// a line end at the very end adds no empty line.
class SettingsFileBytes {
public:
    // `codePage` is a name QStringEncoder/QStringDecoder know ("windows-1252", "UTF-8").
    static QByteArray encode(const QStringList& lines, const QString& codePage);
    static QStringList decode(const QByteArray& bytes, const QString& codePage);

    // The same, telling whether every byte was read as a character: a byte
    // sequence the encoding does not have (UTF-8 that is not, a byte a
    // single-byte page leaves undefined) makes text that is not the till's.
    struct Reading {
        int firstUnreadLine = 0;  // 1-based; 0 when every byte was read
        QString encoding;         // what the bytes were read as ("kodeside 1252", "UTF-8 (BOM)")
        bool clean() const { return firstUnreadLine == 0; }
        // "kan ikke leses som kodeside 65001: linje 2"
        QString problem() const;
    };
    struct Decoded : Reading {
        QStringList lines;
    };
    static Decoded decodeChecked(const QByteArray& bytes, const QString& codePage);
    // The same answer, read through the codec alone: the whole text decoded
    // at once and split. decodeChecked reads single-byte pages and clean
    // UTF-8 straight from the bytes instead.
    static Decoded decodeCheckedByCodec(const QByteArray& bytes, const QString& codePage);
    // The same lines as one block: no string of its own per line, for a
    // caller that reads the lines and keeps them packed, or not at all.
    struct DecodedPacked : Reading {
        PackedLines lines;
    };
    static DecodedPacked decodePacked(const QByteArray& bytes, const QString& codePage);

    // "kodeside 1252" for "windows-1252", "kodeside 65001" for "UTF-8".
    static QString codePageLabel(const QString& codePage);

    static bool isUtf8(const QString& codePage);
};

}  // namespace tamrik
