/*
 * Reads a file's version resource through the verinfo helpers into a buffer, then answers queries
 * from it. The constructor fetches the whole resource and its translation table, copies the
 * 52-byte fixed block, and collects the set file flags. The string getters look up values under
 * the first translation entry. Version numbers and the target OS are decoded from the fixed
 * block's little-endian 32-bit fields.
 */
#include "support/VerInfo.h"

#include "support/verinfo/VersionApi.h"
#include "support/verinfo/VersionBlock.h"

#include <QtEndian>
#include <array>
#include <utility>

namespace tamrik {

namespace {

// 52 bytes hold the thirteen 32-bit fields of the fixed block; a shorter value is rejected.
constexpr qsizetype kFixedFileInfoSize = 52;

// Positions of the 32-bit fields of VS_FIXEDFILEINFO.
enum FixedField {
    kFileVersionMS = 2,
    kFileVersionLS = 3,
    kProductVersionMS = 4,
    kProductVersionLS = 5,
    kFileFlagsMask = 6,
    kFileFlags = 7,
    kFileOS = 8,
};

// Indexed by the numeric value of TVerInfoType, so the enum's order must match this table's.
constexpr char kPreDefKeys[10][21] = {
    "CompanyName",     "FileDescription",  "FileVersion", "InternalName",   "LegalCopyright",
    "LegalTrademarks", "OriginalFilename", "ProductName", "ProductVersion", "Comments",
};

// Checked in this order, so the list always reads the same way.
constexpr std::array<std::pair<quint32, const char*>, 4> kFlagNames{{
    {0x02, "Pre-release"},
    {0x08, "Private build"},
    {0x20, "Special build"},
    {0x01, "Debug"},
}};

constexpr std::array<std::pair<quint32, const char*>, 13> kFileOSNames{{
    {0x00001, "Designed for 16-bit Windows"},
    {0x00002, "Designed for 16-bit PM"},
    {0x00003, "Designed for 32-bit PM"},
    {0x00004, "Designed for 32-bit Windows"},
    {0x10000, "Designed for MS-DOS"},
    {0x10001, "Designed for 16-bit Windows, running on MS-DOS"},
    {0x10004, "Designed for Win32 API, running on MS-DOS"},
    {0x20000, "Designed for 16-bit OS/2"},
    {0x20002, "Designed for 16-bit PM, running on 16-bit OS/2"},
    {0x30000, "Designed for 32-bit OS/2"},
    {0x30003, "Designed for 32-bit PM, running on 32-bit OS/2"},
    {0x40000, "Designed for Windows NT"},
    {0x40004, "Designed for Win32 API, running on Windows/NT"},
}};

}  // namespace

QString FormatVersionNumber(quint32 high, quint32 low) {
    return QStringLiteral("%1.%2.%3.%4").arg(high >> 16).arg(high & 0xFFFF).arg(low >> 16).arg(low & 0xFFFF);
}

// Members release themselves, also when a step below throws.
TVerInfoRes::TVerInfoRes(const QString& aFileName) : FFileName(aFileName) {
    // The order matters: the fixed block is read from RezBuffer, and the flags are read from the
    // fixed block.
    ReadVersionInfo();
    ReadFixedFileInfo();
    ReadFileFlags();
}

TVerInfoRes::~TVerInfoRes() = default;

void TVerInfoRes::ReadVersionInfo() {
    Size = qint32(verinfo::getFileVersionInfoSize(FFileName, Handle));
    // A size of zero or less raises ENoVerInfoError rather than the EVerInfoError of the later
    // steps, so a caller can tell a file with no resource from one whose resource cannot be read.
    if (Size <= 0) throw ENoVerInfoError(QStringLiteral("No Version Info Available."));
    RezBuffer.resize(Size);
    if (!verinfo::getFileVersionInfo(FFileName, Handle, quint32(Size), RezBuffer))
        throw EVerInfoError(QStringLiteral("Cannot obtain version info."));
    const auto translation = verinfo::verQueryValue(RezBuffer, u"\\VarFileInfo\\Translation");
    if (!translation) throw EVerInfoError(QStringLiteral("No language info."));
    TransTable = *translation;
}

void TVerInfoRes::ReadFixedFileInfo() {
    const auto fixed = verinfo::verQueryValue(RezBuffer, u"\\");
    if (!fixed || fixed->size() < kFixedFileInfoSize)
        throw eNoFixeVerInfo(QStringLiteral("No fixed file info"));
    FixedFileInfoBuf = fixed->first(kFixedFileInfoSize);
}

void TVerInfoRes::ReadFileFlags() {
    // Only bits the mask declares valid count: flags 0x03 with mask 0x3F give "Pre-release" then
    // "Debug", in table order.
    const quint32 flags = fixedField(kFileFlags) & fixedField(kFileFlagsMask);
    for (const auto& [bit, name] : kFlagNames) {
        if (flags & bit) FFileFlags.append(QString::fromLatin1(name));
    }
}

quint32 TVerInfoRes::fixedField(int index) const {
    // Field n starts at byte n*4, so kFileFlags (7) is read from byte 28.
    return qFromLittleEndian<quint32>(FixedFileInfoBuf.data() + index * 4);
}

QString TVerInfoRes::GetPreDefKeyString(TVerInfoType aVerKind) const {
    return GetUserDefKeyString(QString::fromLatin1(kPreDefKeys[int(aVerKind)]));
}

QString TVerInfoRes::GetUserDefKeyString(const QString& aKey) const {
    // A translation table without an entry names no string table at all.
    if (TransTable.size() < 4) return {};
    // Only the first translation entry is used; its low 16 bits go to stringPath first and its
    // high 16 bits second.
    const quint32 entry = qFromLittleEndian<quint32>(TransTable.data());
    const QString path =
        verinfo::VersionBlock::stringPath(quint16(entry & 0xFFFF), quint16(entry >> 16), aKey);
    const auto value = verinfo::verQueryValue(RezBuffer, path);
    if (!value) return {};
    QString text;
    // The value is read as little-endian UTF-16 up to the first NUL; a trailing odd byte is
    // dropped.
    for (qsizetype i = 0; i + 1 < value->size(); i += 2) {
        const char16_t c = qFromLittleEndian<quint16>(value->data() + i);
        if (c == 0) break;
        text.append(QChar(c));
    }
    return text;
}

QString TVerInfoRes::FileVersion() const {
    return FormatVersionNumber(fixedField(kFileVersionMS), fixedField(kFileVersionLS));
}

QString TVerInfoRes::ProductVersion() const {
    return FormatVersionNumber(fixedField(kProductVersionMS), fixedField(kProductVersionLS));
}

QString TVerInfoRes::FileOS() const {
    const quint32 code = fixedField(kFileOS);
    for (const auto& [value, text] : kFileOSNames) {
        // Only an exact match names the OS; any code not in the table reads "Unknown".
        if (value == code) return QString::fromLatin1(text);
    }
    return QStringLiteral("Unknown");
}

}  // namespace tamrik
