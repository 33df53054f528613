#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <optional>

namespace tamrik::verinfo {

// Our stand-ins for the three Windows version-information functions, working
// from the file's bytes: the version data is the RT_VERSION resource of a PE
// file or the version section of our own ELF program.

// Largest version data ever copied: a block's length is a 16-bit field.
inline constexpr quint32 kMaxVersionDataSize = 0x10000;

// The size in bytes of the file's version data, 0 when it has none (also
// when the file cannot be read or is neither PE nor ELF). handle is set to 0.
quint32 getFileVersionInfoSize(const QString& fileName, quint32& handle);

// Copies size bytes of the file's version data into buffer (resized to at
// least size). False when the data is missing, lies outside the file, or is
// not a well-formed VS_VERSIONINFO block.
bool getFileVersionInfo(const QString& fileName, quint32 handle, quint32 size, QByteArray& buffer);

// Locates a value in copied version data by path (see VersionBlock::query).
// The view points into buffer. Nothing when the path does not exist or the
// buffer holds no well-formed block.
std::optional<QByteArrayView> verQueryValue(QByteArrayView buffer, QStringView path);

}  // namespace tamrik::verinfo
