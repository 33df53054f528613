#include "support/AtomicFile.h"

#include "support/Error.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <cerrno>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#endif

namespace tamrik {

namespace {

// No limit: -1. Set only by SimulatedFileSizeLimit.
std::atomic<qint64> simulatedSizeLimit{-1};

// The system's message for the last failed call.
QString lastSystemMessage() { return qt_error_string(errno); }

// Forces the file's data out of the system's cache onto the disk.
bool syncToDisk(int handle) {
#ifdef Q_OS_WIN
    return _commit(handle) == 0;
#else
    int result;
    do {
        result = ::fsync(handle);
    } while (result != 0 && errno == EINTR);
    return result == 0;
#endif
}

// Renames `from` over `to`, replacing it in one step.
bool replaceFile(const QString& from, const QString& to, QString& systemMessage) {
#ifdef Q_OS_WIN
    const bool ok = MoveFileExW(reinterpret_cast<const wchar_t*>(from.utf16()),
                                reinterpret_cast<const wchar_t*>(to.utf16()),
                                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok) systemMessage = qt_error_string(int(GetLastError()));
    return ok;
#else
    const bool ok = ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
    if (!ok) systemMessage = lastSystemMessage();
    return ok;
#endif
}

// Makes the rename itself durable. Some file systems cannot sync a folder;
// the data is on the disk already, so that is no failure.
void syncFolder(const QString& folder) {
#ifndef Q_OS_WIN
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
#else
    Q_UNUSED(folder);
#endif
}

// The file a name stands for: its symbolic links followed, also one that
// points at nothing yet (writing creates its target, as a shell does).
QString followedLinks(const QString& filePath) {
    QString path = QFileInfo(filePath).absoluteFilePath();
    for (int hop = 0; hop < 40; ++hop) {
        const QFileInfo info(path);
        if (!info.isSymbolicLink()) return path;
        path = info.symLinkTarget();
    }
    return path;  // a loop: opening it fails with the system's own message
}

}  // namespace

SimulatedFileSizeLimit::SimulatedFileSizeLimit(qint64 bytes) {
    qint64 none = -1;
    if (!simulatedSizeLimit.compare_exchange_strong(none, std::max<qint64>(0, bytes)))
        throw Error(QStringLiteral("Bare én simulert grense for filstørrelse om gangen"));
}

SimulatedFileSizeLimit::~SimulatedFileSizeLimit() { simulatedSizeLimit.store(-1); }

AtomicFile::AtomicFile(QString filePath) : filePath_(std::move(filePath)) {}

AtomicFile::~AtomicFile() { discard(); }

void AtomicFile::fail(const QString& systemMessage) {
    discard();
    throw Error(QStringLiteral("Kan ikke skrive filen %1: %2").arg(filePath_, systemMessage));
}

void AtomicFile::discard() noexcept {
    if (committed_ || temporary_.fileName().isEmpty()) return;
    temporary_.close();
    temporary_.remove();
    temporary_.setFileName(QString());
}

int removeLeftOverTemporaries(const QString& folder, std::chrono::seconds olderThan) {
    // ".<target name>.<16 hex digits>.tmp", as open() names them.
    static const QRegularExpression temporary(QStringLiteral("^\\..+\\.[0-9a-f]{16}\\.tmp$"));
    const QDir dir(folder);
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-olderThan.count());
    int removed = 0;
    for (const QFileInfo& file : dir.entryInfoList({QStringLiteral(".*.tmp")}, QDir::Files | QDir::Hidden)) {
        if (!temporary.match(file.fileName()).hasMatch()) continue;
        if (file.lastModified().toUTC() < before && QFile::remove(file.absoluteFilePath())) ++removed;
    }
    return removed;
}

void AtomicFile::open() {
    discard();
    committed_ = false;
    written_ = 0;
    pending_.clear();
    target_ = followedLinks(filePath_);
    const QFileInfo existing(target_);
    // A named pipe or a device cannot be replaced, only written.
    throughName_ = existing.exists() && !existing.isFile() && !existing.isDir();
    if (throughName_) return;
    const QFileInfo target(target_);
    // Hidden beside the target, on the same file system, so the rename
    // replaces the target in one step; a new name each time, so two writers
    // never share a temporary.
    for (int attempt = 0;; ++attempt) {
        // Put together piece by piece: the names may hold "%2C" and the like
        // (escaped till numbers), which a second arg() would take for a place.
        const QString name =
            target.absolutePath() + QStringLiteral("/.") + target.fileName() + u'.' +
            QStringLiteral("%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0')) +
            QStringLiteral(".tmp");
        temporary_.setFileName(name);
        if (temporary_.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
            // Before any byte is written: the new content is never readable
            // by more people than the old one.
            if (existing.isFile() && !temporary_.setPermissions(existing.permissions()))
                fail(temporary_.errorString());
            return;
        }
        const QString message = temporary_.errorString();
        temporary_.setFileName(QString());
        if (QFileInfo::exists(name) && attempt < 3) continue;
        fail(message);
    }
}

void AtomicFile::write(QByteArrayView bytes) {
    if (throughName_) {
        pending_.append(bytes);
        return;
    }
    if (!temporary_.isOpen()) fail(QStringLiteral("filen er ikke åpnet for skriving"));
    const qint64 limit = simulatedSizeLimit.load();
    const bool beyondLimit = limit >= 0 && written_ + bytes.size() > limit;
    const qsizetype wanted = beyondLimit ? qsizetype(std::max<qint64>(0, limit - written_)) : bytes.size();
    qsizetype done = 0;
    while (done < wanted) {
        const qint64 written = temporary_.write(bytes.data() + done, wanted - done);
        if (written <= 0) fail(temporary_.errorString());
        done += written;
        written_ += written;
    }
    if (beyondLimit) fail(qt_error_string(EFBIG));
}

void AtomicFile::commitThroughName() {
    QFile file(target_);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) fail(file.errorString());
    qsizetype done = 0;
    while (done < pending_.size()) {
        const qint64 written = file.write(pending_.constData() + done, pending_.size() - done);
        if (written <= 0) fail(file.errorString());
        done += written;
    }
    file.close();
    if (file.error() != QFileDevice::NoError) fail(file.errorString());
    pending_.clear();
    throughName_ = false;
    committed_ = true;
}

void AtomicFile::commit() {
    if (throughName_) return commitThroughName();
    if (!temporary_.isOpen()) fail(QStringLiteral("filen er ikke åpnet for skriving"));
    if (!temporary_.flush()) fail(temporary_.errorString());
    if (!syncToDisk(temporary_.handle())) fail(lastSystemMessage());
    temporary_.close();
    if (temporary_.error() != QFileDevice::NoError) fail(temporary_.errorString());
    QString message;
    if (!replaceFile(temporary_.fileName(), target_, message)) fail(message);
    committed_ = true;
    syncFolder(QFileInfo(target_).absolutePath());
}

void writeFileAtomically(const QString& filePath, QByteArrayView bytes) {
    AtomicFile file(filePath);
    file.open();
    file.write(bytes);
    file.commit();
}

}  // namespace tamrik
