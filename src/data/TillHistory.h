#pragma once

#include "support/Clock.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

namespace tamrik {

enum class HistoryDirection { Fetched, Sent };

// "hentet" or "sendt", as file names and listings show the direction.
QString historyDirectionName(HistoryDirection direction);

// One kept file of a till.
struct HistoryEntry {
    QString fileName;  // e.g. "20240305-140700-000_sendt.ini"
    QDateTime time;    // local time it was fetched or sent
    HistoryDirection direction = HistoryDirection::Fetched;
    // A send kept before its commit and never marked done ("..._sendes.ini"):
    // the run ended in between. Only the till's rows can tell whether the
    // file reached it.
    bool pending = false;
};

// "hentet", "sendt", or for a pending send "sendes (uavklart)".
QString historyEntryKindName(const HistoryEntry& entry);

// Every settings file fetched from a till and every file sent to it, kept
// byte for byte in IniFiles/historikk/<department>_<till>/ of the application
// folder, one file each, named by its time (to the millisecond) and
// direction. The numbers are taken trimmed: they identify a till only then.
//
// Files older than the number of days to keep are removed from a till's
// folder whenever a new file is kept there; 0 keeps everything. Only files
// whose names this class gives are ever listed, read or removed.
class TillHistory {
public:
    static constexpr int kDefaultKeepDays = 90;
    static constexpr const char* kFolderName = "historikk";

    explicit TillHistory(QString applicationFolder, int keepDays = kDefaultKeepDays,
                         const Clock& clock = Clock::system());

    // The till's folder, ending with "/".
    QString folderOf(const QString& department, const QString& till) const;

    // Keeps `bytes`, then prunes the till's folder. Throws when the file
    // cannot be written whole.
    HistoryEntry keep(const QString& department, const QString& till, HistoryDirection direction,
                      const QByteArray& bytes) const;
    // A send is kept in two steps, so that a run that ends at any point
    // leaves a record that matches the till's database: before the commit
    // the file is kept as pending (written whole and synced; throws as keep()
    // does), after it the entry is marked done, keeping its time.
    // `publishedThen` is the file the till had published at that moment:
    // kept beside the send, it tells later what the till changed on its own
    // while the file waited (publishedWhenSent).
    HistoryEntry keepPending(const QString& department, const QString& till, const QByteArray& bytes,
                             const std::optional<QByteArray>& publishedThen = std::nullopt) const;
    HistoryEntry markSent(const QString& department, const QString& till, const HistoryEntry& pending) const;

    // The file the till had published when `sent` was stored for it; none
    // when it had none, or the send was kept without it.
    std::optional<QByteArray> publishedWhenSent(const QString& department, const QString& till,
                                                const HistoryEntry& sent) const;

    // The till's kept files, oldest first.
    std::vector<HistoryEntry> entries(const QString& department, const QString& till) const;

    // The bytes of one kept file. A name that is not one of entries() (a
    // path, a file of another kind) is refused with an error.
    QByteArray read(const QString& department, const QString& till, const QString& fileName) const;
    // The entry of that name; throws as read() does.
    HistoryEntry entry(const QString& department, const QString& till, const QString& fileName) const;

    // Removes the till's kept files older than the days to keep; returns how many.
    int prune(const QString& department, const QString& till) const;

    int keepDays() const { return keepDays_; }

private:
    HistoryEntry keepAs(const QString& department, const QString& till, const QString& kind,
                        const QByteArray& bytes) const;

    QString applicationFolder_;
    int keepDays_;
    const Clock* clock_;
};

}  // namespace tamrik
