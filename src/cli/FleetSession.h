#pragma once

#include "cli/ChangeFile.h"
#include "cli/ConsoleHost.h"
#include "data/Configuration.h"
#include "data/TillCatalogue.h"
#include "data/TillLink.h"
#include "data/sql/Connection.h"
#include "support/Clock.h"
#include "workbench/HeadlessGridRows.h"
#include "workbench/SettingsWorkbench.h"
#include "workbench/StagedRollout.h"
#include "workbench/UpdatePlan.h"

#include <QHash>
#include <memory>

namespace tamrik::cli {

// One till's state, as `tamrikpos status` lists it.
struct TillStatus {
    QString department;  // trimmed
    QString till;        // trimmed
    TillState state;
};

// The window's core for one run of the command line: the configuration of
// the application folder, the central connection, the till catalogue, the
// till link, the settings table and the fetch and update workflows.
class FleetSession {
public:
    FleetSession(const QString& applicationFolder, ConsoleHost& host, const Clock& clock = Clock::system());
    ~FleetSession();

    // The active tills of the catalogue, as the selection dialog offers them
    // (values as read, NULLs included).
    std::vector<OfferedTill> offeredTills() const;
    // The offered tills named (every one when `named` is empty), in the
    // catalogue's order. An unknown name is a UsageError. As in the dialog,
    // only the chosen tills are converted: a NULL in one of them is an error
    // naming it, a NULL in another till is none of this command's business.
    std::vector<TKasseItem> choose(const std::vector<TillRef>& named) const;

    // "Hent innstillinger" for these tills.
    void fetch(const std::vector<TKasseItem>& tills);
    // Whether each of these tills took up what it was sent (nothing is
    // fetched into the table), in the catalogue's order.
    std::vector<TillStatus> readStates(const std::vector<TKasseItem>& tills);

    // "department/till" of each till whose fetch failed, or whose file could
    // not be read in its encoding (it is never sent a file), in list order.
    QStringList failedTills();

    void apply(const std::vector<ChangeLine>& changes);
    // Each till's new file, built as the update would build it; nothing is stored.
    void plan(const std::function<void(const TillPlan&)>& planned);
    // "Oppdater endringer..." (its questions go to the host). A failure goes
    // on to the caller with the working till list standing on the failed till.
    void update(bool immediateEffect, UnchangedTills unchanged = UnchangedTills::Skip);

    // A staged rollout (StagedRollout): the first wave, the waiting, the
    // rest. `waitBetweenPolls` waits one poll interval; `interrupted` is
    // asked before each reading. `progress` is shown the wave's progress.
    enum class RolloutEnd { AllSent, Stopped, Declined, Interrupted };
    RolloutEnd rollout(const RolloutPlan& plan, bool immediateEffect,
                       const std::function<void(std::chrono::milliseconds)>& waitBetweenPolls,
                       const std::function<bool()>& interrupted,
                       const std::function<void(const QString&)>& progress);
    // The till of the working till list with these numbers; a UsageError when none.
    TillKey tillNamed(const TillRef& till);

    // How many tills are worked on at once (the configuration's Parallel unless set).
    void setParallel(int tills) { configuration_.parallel = tills; }

    // "Avvik" over the tills fetched: deviationRecords(), tills named DEPT/TILL.
    std::vector<QStringList> deviations() const;

    // Sends a kept file of the till's history back to it (RestoreRequest);
    // a file waiting for it from someone else is replaced only when
    // `replaceWaiting`. False when a question was answered No.
    bool restore(const TillRef& till, const QString& fileName, bool immediateEffect, bool replaceWaiting);

    SettingsWorkbench& workbench() { return workbench_; }
    HeadlessGridRows& grid() { return grid_; }

private:
    ConsoleHost& host_;
    const Clock& clock_;
    QString applicationFolder_;
    Configuration configuration_;
    std::unique_ptr<sql::Connection> central_;
    std::unique_ptr<TillCatalogue> catalogue_;
    SettingsWorkbench workbench_;
    HeadlessGridRows grid_{workbench_.memInnstilling()};
};

}  // namespace tamrik::cli
