#pragma once

#include "support/Error.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

namespace tamrik {

// The predefined string keys of a version resource.
enum class TVerInfoType {
    viCompanyName,
    viFileDescription,
    viFileVersion,
    viInternalName,
    viLegalCopyright,
    viLegalTrademarks,
    viOriginalFilename,
    viProductName,
    viProductVersion,
    viComments,
};

// Three unrelated failures: a handler for one never catches another.
class ENoVerInfoError : public Error {  // the file has no version data
public:
    using Error::Error;
};
class EVerInfoError : public Error {  // unreadable data or no translation table
public:
    using Error::Error;
};
class eNoFixeVerInfo : public Error {  // fixed block missing or too short
public:
    using Error::Error;
};

// "major.minor.release.build" from the fixed block's two 32-bit halves.
QString FormatVersionNumber(quint32 high, quint32 low);

// Reads a file's version resource once, at construction, and answers from the
// copy afterwards. Throws ENoVerInfoError, EVerInfoError or eNoFixeVerInfo.
class TVerInfoRes {
public:
    explicit TVerInfoRes(const QString& aFileName);
    ~TVerInfoRes();
    // The views below point into RezBuffer: the object stays where it is.
    TVerInfoRes(const TVerInfoRes&) = delete;
    TVerInfoRes& operator=(const TVerInfoRes&) = delete;

    // The string-table value of the key in the first translation's table, or
    // an empty text.
    QString GetPreDefKeyString(TVerInfoType aVerKind) const;
    QString GetUserDefKeyString(const QString& aKey) const;

    QString FileVersion() const;
    QString ProductVersion() const;
    const QStringList& FileFlags() const { return FFileFlags; }
    QString FileOS() const;

private:
    void ReadVersionInfo();
    void ReadFixedFileInfo();
    void ReadFileFlags();
    quint32 fixedField(int index) const;

    quint32 Handle = 0;
    qint32 Size = 0;
    QByteArray RezBuffer;
    QByteArrayView TransTable;        // first translation entry, inside RezBuffer
    QByteArrayView FixedFileInfoBuf;  // the 52-byte VS_FIXEDFILEINFO, inside RezBuffer
    QStringList FFileFlags;
    QString FFileName;
};

}  // namespace tamrik
