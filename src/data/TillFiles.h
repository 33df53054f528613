#pragma once

#include <QByteArray>
#include <QDateTime>
#include <optional>

namespace tamrik {

// One settings file in a till's BinaryObject: its bytes and when the row was
// written (BO_DATETIME; invalid when the column is NULL).
struct ExchangeFile {
    QDateTime writtenAt;
    QByteArray bytes;
};

// A short fingerprint of a file's bytes, to tell later whether it changed.
QByteArray fingerprintOf(const QByteArray& bytes);

// Fingerprints of the two files that stand for a till: the one it published
// and the one waiting for it. Equal stamps mean neither file changed.
struct FileStamps {
    std::optional<QByteArray> published;
    std::optional<QByteArray> waiting;
    bool operator==(const FileStamps&) const = default;
};

// What a till's BinaryObject holds for its settings file: the file it
// published (direction 1, status 0) and the file left for it that it has
// not taken up yet (direction 0, status 0 or 2), each the first row the
// server returns.
struct TillFiles {
    std::optional<ExchangeFile> published;
    std::optional<ExchangeFile> waiting;

    // What the till will see next: the waiting file when there is one, else
    // the published one; none when neither exists.
    const ExchangeFile* next() const {
        if (waiting) return &*waiting;
        if (published) return &*published;
        return nullptr;
    }
    FileStamps stamps() const;
};

}  // namespace tamrik
