#pragma once

#include "workbench/ActivityLog.h"
#include "workbench/GridOrder.h"
#include "workbench/SettingsWorkbench.h"
#include "workbench/TillFileStore.h"

#include <QDateTime>
#include <QStringList>
#include <functional>
#include <vector>

namespace tamrik {

// The settings file text of one till from its rows, in the order given: a
// header line with the time of writing, then one block per section name
// (letter case ignored), headed by the till's own spelling (its first row in
// table order), with one empty line between blocks; in a block one line per
// setting name (letter case ignored), in the order the rows come. Which row
// of a setting decides its line, and what it writes: SeenSettings. Rows
// marked for removal, rows changed to a blank value and rows with a blank
// name give no line. Text that cannot stand on one line of the file is
// refused with an Error naming the till, section and setting.
QStringList buildSettingsFile(const std::vector<const SettingsRow*>& rowsInOrder, const QDateTime& writtenAt);

// "TamrikPOS_<department>_<till>.ini", the name of a till's local copy. The
// numbers come from a database and are escaped one-to-one, so no two tills
// share a copy and no name leaves the folder: letters, digits, blanks, "-"
// and "." stay (ordinary numbers keep their plain names), anything else,
// "_" and "%" included, becomes "%" and its UTF-8 bytes in hex.
QString localCopyFileName(const QString& avdelingsnummer, const QString& kassenummer);

// Keeps `bytes` as the till's local copy in IniFiles/ of the application
// folder, replacing the earlier one, written whole or not at all.
void saveLocalCopy(const QString& applicationFolder, const TillRow& till, const QByteArray& bytes);

// Builds the current till's new settings file from the settings table, hands
// it to the till, keeps a local copy under IniFiles/ of the application folder
// and logs the result (WriteTillSettings).
//
// Before the file is stored, its exact bytes are read back with our own
// reader: what the till will see must be what the till's rows ask for, or
// nothing is stored and the error names the first setting that differs.
class SettingsFileWriter {
public:
    SettingsFileWriter(SettingsWorkbench& workbench, GridOrder& grid, ActivityLog& log,
                       QString applicationFolder,
                       std::function<QDateTime()> clock = &QDateTime::currentDateTime);

    // Writes the current till of the working till list; a till that may not
    // be sent a file (NotSent) gets a log line instead. However it ends, the
    // unsent-changes flag is cleared and the table's filter follows "Vis kun
    // linjer med endringer" again; a failure then goes on to the caller.
    void WriteTillSettings(TillFileStore& store);

    // The current till's new file from its rows in the grid's order (sorted
    // by section and name first). Fewer than two lines (only the header)
    // means the till is not to be sent a file. However it ends, the
    // unsent-changes flag is cleared and the table's filter follows "Vis kun
    // linjer med endringer" again. Whether the till may be sent a file at
    // all (NotSent) is the caller's to ask first.
    QStringList buildTillFile();
    static bool holdsSettings(const QStringList& file) { return file.size() >= 2; }

    // Reads the bytes about to be stored back as the till reads them and
    // compares them with what its rows ask for; a difference throws, naming
    // the first setting that differs.
    void checkBeforeSending(const TillRow& till, const QByteArray& bytes, const QString& codePage) const;

    // After `till` has stored its new file: the local copy with the very
    // bytes stored, then the log line. A failure goes on to the caller.
    void recordSent(const TillRow& till, const QByteArray& bytes) const;

private:
    SettingsWorkbench& wb_;
    GridOrder& grid_;
    ActivityLog& log_;
    QString applicationFolder_;
    std::function<QDateTime()> clock_;
};

}  // namespace tamrik
