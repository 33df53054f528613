#pragma once

#include "data/Configuration.h"
#include "data/TillCatalogue.h"
#include "data/TillChooser.h"
#include "workbench/GridOrder.h"
#include "workbench/Prompts.h"
#include "workbench/SettingsFileWriter.h"
#include "workbench/SettingsWorkbench.h"
#include "workbench/TillState.h"
#include "workbench/WorkflowEvents.h"

#include <QDateTime>
#include <QSet>
#include <functional>

namespace tamrik {

// The two main commands without their window: "Hent innstillinger" visits
// every chosen till and merges its published settings file into the table;
// "Oppdater endringer..." sends every till of the last fetch its complete new
// file. Failures that end a command go on to the caller (shown in a message
// box); a refused question or a cancelled selection ends it silently.
//
// Both visit many tills at once (Configuration::parallel): a bounded pool of
// workers, each on its own thread with its own till link, connects to one
// till at a time. The results come back to the calling thread and are
// applied there strictly in till-list order, so the table, the working till
// list, the log and the local copies are those of a run of one till after
// another; only the table's thread ever touches the table.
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
        GridOrder& grid;
        Prompts& prompts;
        WorkflowEvents& events;
        QString applicationFolder;
        std::function<QDateTime()> clock = &QDateTime::currentDateTime;
        // Told of every till whose settings were fetched.
        std::function<void(const TillRow& till)> fetched = {};
    };

    explicit TillWorkflows(Dependencies dependencies);

    // "Hent innstillinger". Each till's rows are read from the file it will
    // see next: the file waiting for it when there is one (the log says so),
    // else the file it published. The state of each till is read on the way
    // (SettingsWorkbench::tillState). A cancel (requestCancel, WorkflowEvents::cancelRequested)
    // starts no further till; the tills not started keep no rows and are
    // never sent a file; the log says the fetch was cancelled.
    void fetch();
    // "Oppdater endringer...": every till of the last fetch gets its new
    // file, with status 2 ("Umiddelbar virkning") when `immediateEffect`.
    // The first failure starts no further till; the tills being written
    // finish. The log names each failure and every till left without a new
    // file, and the first failure then goes on to the caller with the
    // working till list standing on the failed till. A cancel stops the same
    // way, without a failure.
    //
    // Each till's files are read again at the store, under the lock that
    // keeps other writers out. When the till published, or someone left it
    // a file, since the fetch, the person's changes are applied to what the
    // till will see now (TillSend); a till where both changed the same
    // setting differently is not sent, gets a "!!" line naming the settings,
    // and the update goes on with the others, then fails naming them all.
    void update(bool immediateEffect) { update(immediateEffect, Wave{}); }
    // The same for some of the tills (a wave of a staged rollout): the
    // others are passed over without a word. `ask` false: the questions were
    // answered for an earlier wave. False when a question was answered No.
    struct Wave {
        std::optional<QSet<TillKey>> only;
        bool ask = true;
    };
    bool update(bool immediateEffect, const Wave& wave);

    // The state of every till of the working till list, in its order, read
    // from each till's files without a lock (a failed read gives "feil").
    // Nothing is fetched into the table and nothing is kept in the history.
    std::vector<TillState> readStates(const std::optional<QSet<TillKey>>& only = {});

    // Whether a fetch or an update is under way (the window lets events run
    // while the tills are worked on, so a person can act meanwhile).
    using Activity = WorkflowActivity;
    Activity activity() const { return activity_; }
    bool running() const { return activity_ != Activity::None; }
    // Stops the run under way as cancelling does ("Avbryt", closing the
    // window): no further till is started, the ones under way finish, the
    // log says so. Tills a cancelled fetch never reached are never sent a
    // file. Without a run, nothing happens.
    void requestCancel();

private:
    // The autofilter warning, with how many tills will be sent and skipped.
    bool confirmFilteredUpdate();
    void removeLeftOverTemporariesOfTheFolder() const;
    void fetchTills();
    void updateTills(bool immediateEffect, const std::optional<QSet<TillKey>>& only);
    bool cancelRequested() const { return cancelRequested_ || d_.events.cancelRequested(); }
    // Marks the run as under way until the guard ends.
    class Run;

    Dependencies d_;
    Activity activity_ = Activity::None;
    bool cancelRequested_ = false;
    std::function<void()> stopWorkers_;  // while the workers run: starts no further till
};

}  // namespace tamrik
