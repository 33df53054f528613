#pragma once

#include "support/Clock.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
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
};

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
    QString applicationFolder_;
    int keepDays_;
    const Clock* clock_;
};

}  // namespace tamrik
