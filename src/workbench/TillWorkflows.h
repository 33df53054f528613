#pragma once

#include "data/TillCatalogue.h"
#include "data/TillChooser.h"
#include "data/TillLink.h"
#include "workbench/GridOrder.h"
#include "workbench/Prompts.h"
#include "workbench/SettingsFileWriter.h"
#include "workbench/SettingsWorkbench.h"
#include "workbench/WorkflowHost.h"

#include <QDateTime>
#include <exception>
#include <functional>

namespace tamrik {

// The two main commands without their window: "Hent innstillinger" visits
// every chosen till and merges its published settings file into the table;
// "Oppdater endringer..." sends every till of the last fetch its complete new
// file. Failures that end a command go on to the caller (shown in a message
// box); a refused question or a cancelled selection ends it silently.
class TillWorkflows {
public:
    struct Parts {
        SettingsWorkbench& workbench;
        TillCatalogue& catalogue;
        TillLink& link;
        TillChooser& chooser;
        GridOrder& grid;
        Prompts& prompts;
        WorkflowHost& host;
        QString applicationFolder;
        QString codePage;  // of the till files, for the local copies
        std::function<QDateTime()> clock = &QDateTime::currentDateTime;
        // Told of every till fetched, with the file it published (a preview
        // compares it with the file the till would get).
        std::function<void(const TillRow& till, const QStringList& lines)> fetched = {};
    };

    explicit TillWorkflows(Parts parts);

    void actiHentInnstillingerExecute();
    void actiOppdaterEndringerExecute();

    // Whether a fetch or an update is under way (the window lets events run
    // between tills, so a person can act meanwhile).
    enum class Activity { None, Fetching, Updating };
    Activity activity() const { return activity_; }
    bool running() const { return activity_ != Activity::None; }
    // Stops the run under way as cancelling does: no further till is
    // started, the one under way finishes, the log says so. Tills a
    // cancelled fetch never reached are never sent a file. Without a run,
    // nothing happens.
    void requestCancel();

    // Fetches the current till of the working till list into the table.
    void FetchTill();

private:
    // The autofilter warning, with how many tills will be sent and skipped.
    bool confirmFilteredUpdate();
    void updateTills();
    // Marks the run as under way until the returned guard ends.
    class Run;
    // Logs the failure that ended the update at this till, and every till
    // from there on as left without a new file.
    void logStoppedAt(int position, const std::exception_ptr& failure);

    Parts p_;
    Activity activity_ = Activity::None;
    bool cancelRequested_ = false;
};

}  // namespace tamrik
