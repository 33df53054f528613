#pragma once

#include "app/MainActions.h"
#include "app/RolloutDriver.h"
#include "data/Configuration.h"
#include "data/TillCatalogue.h"
#include "data/TillChooser.h"
#include "data/TillLink.h"
#include "data/sql/Connection.h"
#include "support/Clock.h"
#include "ui/FirstShowCentring.h"
#include "workbench/EditingCommands.h"
#include "workbench/FileNamePrompt.h"
#include "workbench/Prompts.h"
#include "workbench/SettingsWorkbench.h"

#include <QMainWindow>
#include <chrono>
#include <functional>
#include <memory>

class QAction;
class QTabWidget;

namespace tamrik {

class DeviationsView;
class LogPage;
class PolicyPage;
class ReviewAndHistory;
class RunStatusBar;
class SettingsPage;
class TillHistoryDialog;
class TillStatesView;
class UpdateReviewDialog;
class WindowRunEvents;
class WindowRuns;

// What the main window is built from. The program passes its own file and
// application folder; tests pass a temporary folder and scripted prompts.
struct TfrmMainSetup {
    QString programFileName;                         // its version resource forms the caption
    QString applicationFolder;                       // holds TamrikPosManager.ini; ends with "/"
    Prompts* prompts = nullptr;                      // nullptr: message boxes over the window
    NewValuePrompt* newValuePrompt = nullptr;        // nullptr: the "Ny verdi" dialog
    TillChooser* tillChooser = nullptr;              // nullptr: the till selection dialog
    FileNamePrompt* exportFilePrompt = nullptr;      // nullptr: the file dialog
    std::function<QStringList()> policyFileChooser;  // the "Regler" tab's; empty: the file dialog
    // Where the window remembers its size, place, grouping and column widths
    // between runs; empty: nothing is remembered.
    QString windowStateFile;
    // How often a staged rollout reads its first wave's states.
    std::chrono::milliseconds rolloutPoll{std::chrono::seconds(30)};
    // For the log's times, the files' header lines, the history and a
    // rollout's wait; nullptr: the system's clock.
    const Clock* clock = nullptr;
    // How long one turn of the event loop builds the review's plan before
    // the window handles its events again (0: one till a turn).
    std::chrono::milliseconds reviewPlanSlice{20};
};

// The main window: owns the workbench (settings table, working till list,
// flags) and the central connection, assembles its parts (the settings page,
// the log, the deviations and status tabs, the status bar, the runs, the
// review and history) and wires the actions to the window-free commands.
//
// Construction runs the start-up steps (FormCreate). When the central
// connection cannot be opened, its message has been shown and startedUp() is
// false: the window must not be shown, the program ends.
class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    static constexpr const char* kCaption = "TamrikPOS Manager";
    static constexpr const char* kCloseQuestion =
        "Det er gjort endringer uten at disse er oppdatert i kassene. "
        "Vil du likevel avslutte (du mister endringene)?";

    explicit TfrmMain(const TfrmMainSetup& setup, QWidget* parent = nullptr);
    ~TfrmMain() override;

    bool startedUp() const { return startedUp_; }

    // The core and its connections.
    SettingsWorkbench& workbench() { return wb_; }
    const SettingsWorkbench& workbench() const { return wb_; }
    bool IsDirty() const { return wb_.IsDirty(); }
    sql::Connection* connTamrik() const { return connTamrik_.get(); }
    Prompts& prompts() const { return *prompts_; }

    // The log (LogPage): newest line first.
    void AddToLog(const QString& message, bool isError);
    int logLineCount() const;
    QStringList logLines() const;

    // Status line (panel 0).
    void ShowStatus(const QString& message);

    // The windows' parts carry the names the rest of the program knows them
    // by as object names ("grMain", "actiHentInnstillinger", ...).
    // The review window and the history window while they are open.
    UpdateReviewDialog* review() const;
    TillHistoryDialog* historyDialog() const;

    // A fetch, an update or a status read is under way (a staged rollout's
    // waiting between two of them is not).
    bool running() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void createWidgets();
    void createPolicyPage(const TfrmMainSetup& setup);
    void wireCommands();
    void bind(QAction* action, std::function<void()> handler);
    // Runs a command the way every user command runs: a failure is shown in
    // an error box with its message and the window stays usable. Returns
    // whether the command ended normally.
    bool runCommand(const std::function<void()>& command,
                    void (Prompts::*show)(const QString&) = &Prompts::showError);

    // Start-up, in order: caption, till filter flag off, empty table,
    // configuration and central connection, no unsent changes.
    void FormCreate(const QString& programFileName);
    // The till link, catalogue, runs and history, once the central connection is open.
    void createRuns(const TfrmMainSetup& setup);

    // Whether the window may close now; asks when there are unsent changes
    // or a run goes on (WindowRuns::closeVerdict).
    bool FormCloseQuery();

    void updateCommandStates();
    void setCommandsBlocked(bool blocked);
    void cancelRun();
    // The box at a staged rollout's end: completed, stopped, cancelled.
    void showRolloutEnd(const RolloutDriver::End& end);
    // The states changed: the Status tab and the till group rows show them.
    void tillStatesChanged();

    SettingsWorkbench wb_;
    EditingCommands commands_{wb_};
    QString applicationFolder_;
    const Clock& clock_;
    QString windowStateFile_;
    Configuration configuration_;
    std::unique_ptr<sql::Connection> connTamrik_;
    std::unique_ptr<Prompts> ownPrompts_;
    Prompts* prompts_ = nullptr;
    std::unique_ptr<NewValuePrompt> ownNewValuePrompt_;
    NewValuePrompt* newValuePrompt_ = nullptr;
    std::unique_ptr<FileNamePrompt> ownExportFilePrompt_;
    FileNamePrompt* exportFilePrompt_ = nullptr;
    bool startedUp_ = false;
    FirstShowCentring centring_;  // not when a remembered size and place were restored

    MainActions actions_{this};
    QTabWidget* pgMain_ = nullptr;
    SettingsPage* settingsPage_ = nullptr;
    LogPage* tsLog_ = nullptr;
    DeviationsView* tsAvvik_ = nullptr;
    TillStatesView* tsStatus_ = nullptr;
    PolicyPage* tsRegler_ = nullptr;
    RunStatusBar* statusBar_ = nullptr;

    std::unique_ptr<TillCatalogue> catalogue_;
    std::unique_ptr<TillLink> link_;
    std::unique_ptr<TillChooser> ownChooser_;
    std::unique_ptr<WindowRunEvents> runEvents_;
    std::unique_ptr<WindowRuns> runs_;
    std::unique_ptr<ReviewAndHistory> reviewAndHistory_;
};

}  // namespace tamrik
