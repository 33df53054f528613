#pragma once

#include "data/TillList.h"
#include "workbench/GridRows.h"
#include "workbench/LineDiff.h"
#include "workbench/NotSent.h"
#include "workbench/SettingsWorkbench.h"

#include <QDateTime>
#include <QHash>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace tamrik {

// How the settings a till sees change from one file to another: per section
// name and setting name (letter case ignored) the first entry counts, as the
// till's own reader takes it.
struct SettingChanges {
    int added = 0;
    int changed = 0;
    int removed = 0;
    bool none() const { return added == 0 && changed == 0 && removed == 0; }
};
SettingChanges settingChanges(const QStringList& from, const QStringList& to);

// What one till would receive from "Oppdater endringer...", against the file
// it will see next as the fetch found it (the file waiting for it, else the
// one it published).
struct TillPlan {
    QString department;  // trimmed
    QString till;        // trimmed
    enum class Outcome {
        NewFile,     // sent a new file (changes may be none)
        NoFile,      // not sent: nothing read from it, or the grid's filter hides some or all of its rows
        NotFetched,  // not sent: its fetch failed
    } outcome = Outcome::NewFile;
    std::optional<NotSent> why;             // NoFile and NotFetched: as the update decides it
    QString unreadable;                     // why == Unreadable: what of its file could not be read
    QStringList currentFile;                // the lines the till will see next, at the fetch
    std::optional<QDateTime> waitingSince;  // that file was waiting for the till, written then
    QStringList newFile;                    // the file the update would send (NewFile only)
    SettingChanges changes;                 // NewFile only
    LineChangeCounts lineChanges;           // NewFile only: lines added and removed against currentFile
    QString failure;  // NewFile: why storing it would fail (a character the code page lacks)
    // NewFile: settings that rows of both types ("TamrikPOS.ini", "Registeret")
    // write a line for, each saying which line the till reads.
    QStringList linesOfBothTypes;
};

// Plans the tills of the working till list one at a time, in its order,
// each with the file the update would build for it now (buildTillFile, after
// the update's own NotSent rule). Nothing is stored, the unsent-changes flag
// stays; after each till the table's filter and the working till list's
// current till are as they were (the table's current row is not: the
// caller keeps it, and suspends the table's display while it plans).
// `codePage` is the till files' encoding: a file it cannot hold is planned as
// one that will fail.
class UpdatePlanner {
public:
    UpdatePlanner(SettingsWorkbench& workbench, GridRows& grid, QDateTime writtenAt, QString codePage);

    int tillCount() const { return count_; }
    int planned() const { return next_; }
    bool done() const { return next_ >= count_; }
    // The next till's plan, in two halves (only while not done()). What the
    // plan needs of the table and the grid: its outcome so far and, for a
    // till that gets a file, copies of its rows in file order.
    struct Draft {
        TillPlan plan;
        std::vector<SettingsRow> rows;
        QDateTime writtenAt;
        QString codePage;
    };
    Draft draftNext();
    // Then, on any thread: the new file, its changes against the till's
    // current file, and whether the code page can hold it. Throws as
    // writing the file does.
    static TillPlan complete(const Draft& draft);

private:
    SettingsWorkbench& workbench_;
    GridRows& grid_;
    const QDateTime writtenAt_;
    const QString codePage_;
    const int count_;
    int next_ = 0;
};

// Every till's plan in turn, each handed to `planned` and then let go, so
// that a fleet's new files are never all held at once (UpdatePlanner to its
// end, under one display suspension; the table's current row is put back
// afterwards). This thread finds each till's rows; a worker thread writes
// the files from copies of them meanwhile, a few tills ahead at most.
void planUpdate(SettingsWorkbench& workbench, GridRows& grid, const QDateTime& writtenAt,
                const QString& codePage, const std::function<void(const TillPlan&)>& planned);

// "ny fil: 2 lagt til, 1 endret, 0 fjernet", "ny fil, ingen endringer",
// "ny fil, uendret" (the very file the till has), "vil feile: ...",
// "sendes ikke: ..." — the outcome as the review and the command line say it,
// followed by which line the till reads of a setting both types write.
QString describeOutcome(const TillPlan& plan);

}  // namespace tamrik
