#pragma once

#include <gtest/gtest.h>
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QtEndian>

#include "support/VerInfo.h"

// Access to the committed PE samples made from fixtures/*.rc and to byte-level edits
// of them, for the version reader's tests.
namespace tamrik::verinfo_test {

inline QString samplePath(const QString& name) { return QStringLiteral(TAMRIK_PE_SAMPLE_DIR "/") + name; }

// The sample's bytes; fails the test loudly when the sample was not built.
inline QByteArray sampleBytes(const QString& name) {
    QFile file(samplePath(name));
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "PE sample " << name.toStdString()
                      << " missing from tests/support/fixtures/pe (fixtures/make-pe-samples makes it)";
        return {};
    }
    return file.readAll();
}

// Offset of the VS_VERSIONINFO block inside a PE file, -1 when absent.
inline qsizetype blockOffset(const QByteArray& file) {
    const QString key = QStringLiteral("VS_VERSION_INFO");
    const QByteArray utf16(reinterpret_cast<const char*>(key.utf16()), key.size() * 2);
    const qsizetype at = file.indexOf(utf16);
    return at < 6 ? -1 : at - 6;
}

// Offset of VS_FIXEDFILEINFO (its signature), -1 when absent.
inline qsizetype fixedInfoOffset(const QByteArray& file) {
    return file.indexOf(QByteArray("\xBD\x04\xEF\xFE", 4));
}

inline void putDword(QByteArray& bytes, qsizetype at, quint32 v) { qToLittleEndian(v, bytes.data() + at); }
inline void putWord(QByteArray& bytes, qsizetype at, quint16 v) { qToLittleEndian(v, bytes.data() + at); }

// The PE file with its version block replaced by block, zero-filled up to the
// old block's length (the resource keeps its declared size).
inline QByteArray withBlock(QByteArray file, const QByteArray& block) {
    const qsizetype at = blockOffset(file);
    const quint16 oldLength = qFromLittleEndian<quint16>(file.constData() + at);
    EXPECT_LE(block.size(), oldLength) << "replacement block too long for the sample";
    file.replace(at, oldLength, block + QByteArray(qMax<qsizetype>(0, oldLength - block.size()), '\0'));
    return file;
}

// Writes bytes to a file in dir and returns its path.
inline QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// How reading a file fails: the error class and its message, empty when it reads.
inline QString failureOf(const QString& file) {
    try {
        TVerInfoRes reader(file);
        return {};
    } catch (const ENoVerInfoError& e) {
        return "ENoVerInfoError: " + e.message();
    } catch (const EVerInfoError& e) {
        return "EVerInfoError: " + e.message();
    } catch (const eNoFixeVerInfo& e) {
        return "eNoFixeVerInfo: " + e.message();
    }
}

}  // namespace tamrik::verinfo_test
