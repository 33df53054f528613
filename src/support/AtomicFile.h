#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>
#include <chrono>

namespace tamrik {

// A file written whole or not at all: the bytes go to a temporary file
// beside the target, every write and the final flush are checked, the data
// is synced to the disk, and only then is the temporary renamed over the
// target. A full disk, a size limit or a crash leaves the earlier file as it
// was and never reads as success (QSaveFile::commit() reports success after
// a failed flush).
//
// The name is written through, as a shell's ">" does: a symbolic link keeps
// being a link and its target gets the new content (replaced in the same
// way), and a name that is no regular file (a named pipe, a device) is
// opened and written at commit(), the only way such a file can be written.
// An existing file keeps its permissions: a file only its owner may read
// stays so, also while the new content is being written.
//
// Every failure throws tamrik::Error "Kan ikke skrive filen <target>:
// <system message>". A file not committed is removed when the object goes.
class AtomicFile {
public:
    explicit AtomicFile(QString filePath);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Creates the temporary file; the target's folder must exist.
    void open();
    void write(QByteArrayView bytes);
    // Flushes, syncs, closes and renames over the target.
    void commit();

    const QString& filePath() const noexcept { return filePath_; }

private:
    [[noreturn]] void fail(const QString& systemMessage);
    void discard() noexcept;
    void commitThroughName();

    QString filePath_;
    QString target_;  // filePath_ with its symbolic links followed
    bool throughName_ = false;
    QByteArray pending_;  // throughName_: what commit() writes
    QFile temporary_;
    qint64 written_ = 0;
    bool committed_ = false;
};

// While one lives, every AtomicFile refuses to grow its file beyond the
// given size, as a full disk or a file-size limit does ("File too large"):
// tests of what a full disk leaves behind need neither root nor a child
// process. One at a time.
class SimulatedFileSizeLimit {
public:
    explicit SimulatedFileSizeLimit(qint64 bytes);
    ~SimulatedFileSizeLimit();
    SimulatedFileSizeLimit(const SimulatedFileSizeLimit&) = delete;
    SimulatedFileSizeLimit& operator=(const SimulatedFileSizeLimit&) = delete;
};

// The whole of `bytes` as the new content of `filePath`, through AtomicFile.
void writeFileAtomically(const QString& filePath, QByteArrayView bytes);

// Removes from `folder` (not below it) the temporary files an AtomicFile
// left there when its run was killed, once they are older than `olderThan`:
// a writer at work now is never disturbed. Only names of AtomicFile's own
// pattern are touched. Returns how many were removed.
int removeLeftOverTemporaries(const QString& folder,
                              std::chrono::seconds olderThan = std::chrono::minutes(1));

}  // namespace tamrik
