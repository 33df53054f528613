#pragma once

#include "data/Configuration.h"
#include "data/TillCatalogue.h"
#include "data/TillChooser.h"
#include "support/Clock.h"
#include "workbench/FleetRun.h"
#include "workbench/GridRows.h"
#include "workbench/NotSent.h"
#include "workbench/Prompts.h"
#include "workbench/SettingsFileWriter.h"
#include "workbench/SettingsWorkbench.h"
#include "workbench/TillRestore.h"
#include "workbench/TillState.h"
#include "workbench/WorkflowEvents.h"

#include <QDateTime>
#include <QPointer>
#include <QSet>
#include <functional>
#include <memory>
#include <optional>

namespace tamrik {

// The two main commands without their window: "Hent innstillinger" visits
// every chosen till and merges its published settings file into the table;
// "Oppdater endringer..." sends every till of the last fetch its complete new
// file. Failures that end a command go on to the caller (shown in a message
// box); a refused question or a cancelled selection ends it silently.
//
// Both visit many tills at once (Configuration::parallel): a bounded pool of
// workers, each on its own thread with its own till link, connects to one
// till at a time. The results come back to the thread that started the run
// and are applied there, from its event loop, strictly in till-list order,
// so the table, the working till list, the log and the local copies are
// those of a run of one till after another; only the table's thread ever
// touches the table.
class TillWorkflows {
public:
    // What the workflows work with; the window and the command line each
    // bring their own.
    struct Dependencies {
        SettingsWorkbench& workbench;
        TillCatalogue& catalogue;
        // Each worker opens its own till link from it; also gives how many
        // tills are worked on at once.
        const Configuration& configuration;
        TillChooser& chooser;
        GridRows& grid;
        Prompts& prompts;
        WorkflowEvents& events;
        QString applicationFolder;
        const Clock& clock = Clock::system();
        // Told of every till whose settings were fetched.
        std::function<void(const TillRow& till)> fetched = {};
    };

    // Asked before a fetch would replace a table holding unsent changes.
    static constexpr const char* kFetchOverUnsentQuestion =
        "Det er gjort endringer uten at disse er oppdatert i kassene. "
        "Vil du likevel hente innstillinger på nytt (du mister endringene)?";

    explicit TillWorkflows(Dependencies dependencies);

    // The clock the runs read, for whatever goes along with them.
    const Clock& clock() const { return d_.clock; }
    // The rows as the grid shows them, which decide who gets a file.
    const GridRows& grid() const { return d_.grid; }

    // Some of the tills (a wave of a staged rollout): the others are passed
    // over without a word. `ask` false: the questions were answered for an
    // earlier wave.
    struct Wave {
        std::optional<QSet<TillKey>> only;
        bool ask = true;
        // Tills whose new file would change nothing they see: passed over
        // unless a person means to rewrite every file (the question's check
        // box may choose Send).
        UnchangedTills unchanged = UnchangedTills::Skip;
        // Said after the count in the question: what follows this wave.
        QString followedBy = {};
    };

    // Each run is started here and goes on from the event loop (FleetRun);
    // its caller keeps it until it has ended. One run at a time: starting a
    // second while one is under way is refused with an Error.
    //
    // "Hent innstillinger". Each till's rows are read from the file it will
    // see next: the file waiting for it when there is one (the log says so),
    // else the file it published. The state of each till is read on the way
    // (SettingsWorkbench::tillState). A cancel starts no further till; the
    // tills not started keep no rows and are never sent a file; the log says
    // the fetch was cancelled. Nothing when the table holds unsent changes
    // and the person chose to keep them (kFetchOverUnsentQuestion, No by
    // default: nothing is reported), or when the selection was cancelled (the
    // start and the end have been reported; the table, its edits and the
    // unsent-changes flag stay as they were).
    std::unique_ptr<FleetRun> startFetch();
    // "Oppdater endringer...": every till of the last fetch whose new file
    // changes what it sees gets it, with status 2 ("Umiddelbar virkning")
    // when `immediateEffect`; a till it would change nothing for is logged
    // as not sent, "ingen endringer" (Wave::unchanged).
    // The first failure starts no further till; the tills being written
    // finish. The log names each failure and every till left without a new
    // file, and the first failure then ends the run (FleetRun::rethrowFailure)
    // with the working till list standing on the failed till. A cancel stops
    // the same way, without a failure. Nothing when a question was answered No.
    //
    // Each till's files are read again at the store, under the lock that
    // keeps other writers out. When the till published, or someone left it
    // a file, since the fetch, the person's changes are applied to what the
    // till will see now (TillSend); a till where both changed the same
    // setting differently is not sent, gets a "!!" line naming the settings,
    // and the update goes on with the others, then fails naming them all.
    std::unique_ptr<FleetRun> startUpdate(bool immediateEffect) {
        return startUpdate(immediateEffect, Wave{});
    }
    std::unique_ptr<FleetRun> startUpdate(bool immediateEffect, const Wave& wave);
    // The state of every till of the working till list (FleetRun::states),
    // in its order, read from each till's files without a lock (a failed
    // read gives "feil"). Nothing is fetched into the table and nothing is
    // kept in the history. Nothing when there is no till to read.
    std::unique_ptr<FleetRun> startReadingStates(const std::optional<QSet<TillKey>>& only = {});
    // Sends a file kept in the till's history back to it (RestoreRequest),
    // after its questions unless the request says they were answered.
    // Nothing when a question was answered No. A file waiting for the till
    // that was not sent from here is replaced only when the request allows
    // it: otherwise the run fails with WaitingFileInTheWay, naming it.
    std::unique_ptr<FleetRun> startRestore(const RestoreRequest& request);

    // The same runs, each run to its end (runToEnd): for the command line
    // and tests. A failure that ended the run goes on to the caller; update()
    // is false when a question was answered No.
    void fetch();
    void update(bool immediateEffect) { update(immediateEffect, Wave{}); }
    bool update(bool immediateEffect, const Wave& wave);
    std::vector<TillState> readStates(const std::optional<QSet<TillKey>>& only = {});
    bool restore(const RestoreRequest& request);

    // What the last update's question settled for unchanged tills (the
    // rest of a staged rollout follows it).
    UnchangedTills lastUnchangedChoice() const { return lastUnchanged_; }
    // Whether the update would send the till a file (NotSent's rule, with this grid).
    std::optional<NotSent> whyNotSent(const TillRow& till, UnchangedTills unchanged) const {
        return tamrik::whyNotSent(d_.workbench, d_.grid, till, unchanged);
    }

    // The run under way, if any.
    using Activity = WorkflowActivity;
    Activity activity() const { return running() ? current_->activity() : Activity::None; }
    bool running() const { return current_ && !current_->isFinished(); }
    // Stops the run under way as cancelling does ("Avbryt", closing the
    // window): no further till is started, the ones under way finish, the
    // log says so. Tills a cancelled fetch never reached are never sent a
    // file. Without a run, nothing happens.
    void requestCancel();

private:
    // The autofilter warning, with how many tills will be sent and skipped.
    bool confirmFilteredUpdate(UnchangedTills unchanged);
    void removeLeftOverTemporariesOfTheFolder() const;
    void refuseASecondRun() const;
    std::unique_ptr<FleetRun> started(std::unique_ptr<FleetRun> run);

    Dependencies d_;
    QPointer<FleetRun> current_;
    UnchangedTills lastUnchanged_ = UnchangedTills::Skip;
};

}  // namespace tamrik
