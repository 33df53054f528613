#pragma once

#include "support/Clock.h"
#include "workbench/ActivityLog.h"
#include "workbench/GridRows.h"
#include "workbench/NotSent.h"
#include "workbench/SeenSettings.h"
#include "workbench/SettingsWorkbench.h"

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

// The new settings file of the current till of the working till list, from
// its rows in the grid's order (sorted by section and name first): the file
// the update sends, the review shows and the command line plans. Empty when
// the file would hold nothing but its header line: such a till is sent no
// file. Whether the till may be sent a file at all (NotSent) is the caller's
// to ask first. The table's till filter and its filter are put back
// afterwards, however it ends; nothing else changes.
std::optional<QStringList> buildTillFile(SettingsWorkbench& workbench, const GridRows& grid,
                                         const TillRow& till, const QDateTime& writtenAt);
// Its two halves: the till's rows in the order of its file (pointers into
// the table, good until the table changes; empty when the till is not in the
// working till list), then the file of such rows, which needs neither the
// table nor the grid.
std::optional<std::vector<const SettingsRow*>> tillRowsInFileOrder(SettingsWorkbench& workbench,
                                                                   const GridRows& grid, const TillRow& till);
std::optional<QStringList> tillFileOf(const std::vector<const SettingsRow*>& rowsInOrder,
                                      const QDateTime& writtenAt);

// A till's new file, ready to be stored, with what its rows ask the till to
// see.
class TillFile {
public:
    TillFile(const TillRow& till, QStringList lines, SeenSettings asked);

    const QStringList& lines() const { return lines_; }
    // What the till must see after the store.
    const SeenSettings& asked() const { return asked_; }
    // `readBack` is the file as the till will read the very bytes about to
    // be stored. Throws, naming the first setting that differs, unless the
    // till sees exactly what its rows ask for. Safe on any thread.
    void checkReadBack(const QStringList& readBack) const;

private:
    QString till_;  // "avd. D kasse K", for the message
    QStringList lines_;
    SeenSettings asked_;
};

// The table's side of sending each till its new file (WriteTillSettings):
// the file built from the rows, and afterwards the local copy under IniFiles/
// of the application folder and the log line. The till link stores the file
// in between; before it does, it reads the exact bytes back with our own
// reader (TillFile::checkReadBack).
class SettingsFileWriter {
public:
    SettingsFileWriter(SettingsWorkbench& workbench, GridRows& grid, ActivityLog& log,
                       QString applicationFolder, const Clock& clock = Clock::system());

    // The new file of `till`, the current till of the working till list, or
    // why it is sent none: it may not be sent one (NotSent), or its file
    // would hold only its header (no reason). Building a file clears the
    // unsent-changes flag.
    struct Outcome {
        std::optional<TillFile> file;
        std::optional<NotSent> whyNot;
    };
    Outcome prepare(const TillRow& till, UnchangedTills unchanged = UnchangedTills::Skip);

    // After `till` has stored its new file: the log line. (The local copy
    // with the very bytes stored is saveLocalCopy's, made where the file was
    // stored.)
    void recordSent(const TillRow& till) const;
    // The log line of a till sent no file.
    void recordNotSent(const TillRow& till, std::optional<NotSent> why) const;

private:
    SettingsWorkbench& wb_;
    GridRows& grid_;
    ActivityLog& log_;
    QString applicationFolder_;
    const Clock& clock_;
};

}  // namespace tamrik
