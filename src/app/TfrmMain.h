#pragma once

#include "data/Configuration.h"
#include "data/TillCatalogue.h"
#include "data/TillChooser.h"
#include "data/TillLink.h"
#include "data/sql/Connection.h"
#include "ui/FirstShowCentring.h"
#include "workbench/EditingCommands.h"
#include "workbench/FileNamePrompt.h"
#include "workbench/Prompts.h"
#include "workbench/SettingsWorkbench.h"
#include "workbench/TillWorkflows.h"
#include "workbench/UpdatePlan.h"

#include <QMainWindow>
#include <QPointer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QSpinBox;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QToolButton;

namespace tamrik {

class DeviationsView;
class RolloutDriver;
class TillStatesView;
class TillHistoryDialog;
class UpdateReviewDialog;
class SettingsGrid;

// What the main window is built from. The program passes its own file and
// application folder; tests pass a temporary folder and scripted prompts.
struct TfrmMainSetup {
    QString programFileName;                     // its version resource forms the caption
    QString applicationFolder;                   // holds TamrikPosManager.ini; ends with "/"
    Prompts* prompts = nullptr;                  // nullptr: message boxes over the window
    NewValuePrompt* newValuePrompt = nullptr;    // nullptr: the "Ny verdi" dialog
    TillChooser* tillChooser = nullptr;          // nullptr: the till selection dialog
    FileNamePrompt* exportFilePrompt = nullptr;  // nullptr: the file dialog
    // Where the window remembers its size, place, grouping and column widths
    // between runs; empty: nothing is remembered.
    QString windowStateFile;
    // How often a staged rollout reads its first wave's states.
    std::chrono::milliseconds rolloutPoll{std::chrono::seconds(30)};
};

// The main window: owns the workbench (settings table, working till list,
// flags), the central connection and every widget, wires the widgets to the
// window-free commands and keeps the log and the status line.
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

    static constexpr const char* kCloseDuringFetchQuestion =
        "Henting av innstillinger fra kassene pågår. Vil du avbryte hentingen og avslutte?";
    static constexpr const char* kCloseDuringRolloutQuestion =
        "Utrullingen venter på at kassene i første bølge skal ta i bruk filen. Vil du avbryte utrullingen og "
        "avslutte? Resten av kassene får ikke endringene.";
    static constexpr const char* kCloseDuringUpdateQuestion =
        "Oppdatering av kassene pågår. Vil du avbryte oppdateringen og avslutte? "
        "Kasser som ikke er oppdatert ennå, får ikke endringene.";

    explicit TfrmMain(const TfrmMainSetup& setup, QWidget* parent = nullptr);
    ~TfrmMain() override;

    bool startedUp() const { return startedUp_; }

    // The core and its connections.
    SettingsWorkbench& workbench() { return wb_; }
    const SettingsWorkbench& workbench() const { return wb_; }
    bool IsDirty() const { return wb_.IsDirty(); }
    sql::Connection* connTamrik() const { return connTamrik_.get(); }
    Prompts& prompts() const { return *prompts_; }

    // Log: newest line first, "!! " before an error line, three blanks
    // before a normal one, then the time stamp "dd.mm.yy hh:nn:ss", three
    // blanks and the message.
    void AddToLog(const QString& message, bool isError);
    static QString logLine(const QString& message, bool isError, const QDateTime& when);
    int logLineCount() const;
    QStringList logLines() const;

    // Status line (panel 0).
    void ShowStatus(const QString& message);

    // Runs a command the way every user command runs: a failure is shown in
    // an error box with its message and the window stays usable. Returns
    // whether the command ended normally.
    bool runCommand(const std::function<void()>& command);

    // Whether the window may close now; asks when there are unsent changes.
    // During a fetch or an update it asks whether to stop the run and close:
    // on Yes the run stops as cancelling does and the window closes when it
    // has ended; the window never closes while a run goes on.
    bool FormCloseQuery();

    // The window's parts carry the names the rest of the program knows them
    // by as object names ("grMain", "actiHentInnstillinger", ...).
    // The review window while it is open.
    UpdateReviewDialog* review() const;
    // The history window while it is open.
    TillHistoryDialog* historyDialog() const;

    // A fetch, an update or a status read is under way (a staged rollout's
    // waiting between two of them is not).
    bool running() const;

    // "Avbryt": the run under way starts no further till; the tills being
    // worked on finish (each within its time-out). Without a run, nothing.
    void cancelRun();

    // The two workflows and the editing commands' handlers (they may throw;
    // the actions run them through runCommand).
    void actiHentInnstillingerExecute();
    void actiOppdaterEndringerExecute();
    void actiForhandsvisEndringerExecute();
    // "Oppdater endringer..." with "Send først til" checked: a staged rollout.
    void startRollout();
    // "Les status på nytt": whether each till took up what it was sent.
    void readTillStates();
    // The grid's visible rows, in its order, to a CSV, TSV or JSON file.
    void actiEksporterExecute();
    // The history of the current row's till; of a till named by its trimmed numbers.
    void pmiHistorikkClick();
    void openHistory(const QString& department, const QString& till);
    // Sends a kept file back to a till of the working till list (TillRestore).
    void restoreFromHistory(const QString& department, const QString& till, const QString& fileName);
    void actiNewValueExecute();
    void actiDeleteExecute();
    void actiDoNotDeleteExecute();
    void actiKopierVerdiTilAlleSomEksistererExecute();
    void actiKopierVerdiTilAlleExecute();
    // "Vis kun linjer med endringer" checked or unchecked.
    void cbVisKunEndredeLinjerClick();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void createActions();
    void createWidgets();
    QWidget* createTopBox();
    QWidget* createActionsBox();
    void createStatusBar();
    void wireCommands();
    void bindCommand(QAction* action, void (TfrmMain::*handler)());

    // Start-up, in order: caption, till filter flag off, empty table,
    // configuration and central connection, no unsent changes.
    void FormCreate(const QString& programFileName);
    static QString captionFor(const QString& programFileName);
    bool openCentralConnection();

    void memLogPropertiesChange();
    void dsInnstillingDataChange();

    // The till link, catalogue and workflows, once the central connection is open.
    void createWorkflows(TillChooser* tillChooser);
    class WorkflowWindow;
    friend class WorkflowWindow;
    void setCommandsBlocked(bool blocked);
    // Keeps a run the window started until it ends, then shows its failure
    // and closes the window when a person asked for that meanwhile.
    void follow(std::unique_ptr<FleetRun> run);
    void runEnded();
    void closeWhenAsked();
    void showRunProgress(int done, int total, int failed);
    void endRunProgress();
    WorkflowEvents& workflowEvents();
    // The till group rows' note: a waiting file and the till's state.
    QString tillNoteOf(const SettingsRow& row) const;
    // The states changed: the Status tab and the till group rows show them.
    void tillStatesChanged();

    SettingsWorkbench wb_;
    EditingCommands commands_{wb_};
    QString applicationFolder_;
    QString windowStateFile_;
    Configuration configuration_;
    std::unique_ptr<sql::Connection> connTamrik_;
    std::unique_ptr<Prompts> ownPrompts_;
    Prompts* prompts_ = nullptr;
    std::unique_ptr<NewValuePrompt> ownNewValuePrompt_;
    NewValuePrompt* newValuePrompt_ = nullptr;
    bool startedUp_ = false;
    FirstShowCentring centring_;    // not when a remembered size and place were restored
    bool closeAfterRun_ = false;    // a person chose to stop the run and close
    bool commandsBlocked_ = false;  // the update is writing
    bool cancelling_ = false;       // "Avbryt" pressed during the run under way

    std::unique_ptr<TillCatalogue> catalogue_;
    std::unique_ptr<TillLink> link_;
    std::unique_ptr<TillChooser> ownChooser_;
    std::unique_ptr<WorkflowWindow> workflowWindow_;
    std::unique_ptr<TillWorkflows> workflows_;
    std::unique_ptr<RolloutDriver> rollout_;
    std::unique_ptr<FleetRun> run_;  // a run the window started, until it ends
    std::chrono::milliseconds rolloutPoll_;

    QAction* actiHentInnstillinger_ = nullptr;
    QAction* actiOppdaterEndringer_ = nullptr;
    QAction* actiForhandsvisEndringer_ = nullptr;
    QAction* actiEksporter_ = nullptr;
    QToolButton* btnEksporter_ = nullptr;
    std::unique_ptr<FileNamePrompt> ownExportFilePrompt_;
    FileNamePrompt* exportFilePrompt_ = nullptr;
    QAction* actiNewValue_ = nullptr;
    QAction* actiDelete_ = nullptr;
    QAction* actiDoNotDelete_ = nullptr;
    QAction* actiKopierVerdiTilAlleSomEksisterer_ = nullptr;
    QAction* actiKopierVerdiTilAlle_ = nullptr;

    QTabWidget* pgMain_ = nullptr;
    QWidget* cxTabSheet1_ = nullptr;
    QWidget* tsLog_ = nullptr;
    QPlainTextEdit* memLog_ = nullptr;
    DeviationsView* tsAvvik_ = nullptr;
    TillStatesView* tsStatus_ = nullptr;
    QGroupBox* gboxTop_ = nullptr;
    QLabel* Image1_ = nullptr;
    QToolButton* btnHentInnstillinger_ = nullptr;
    QToolButton* cxButton1_ = nullptr;
    QToolButton* btnForhandsvis_ = nullptr;
    QPointer<UpdateReviewDialog> review_;
    QPointer<TillHistoryDialog> history_;
    QAction* pmiHistorikk_ = nullptr;
    QCheckBox* cbImmediateUpgrade_ = nullptr;
    QCheckBox* cbVisKunEndredeLinjer_ = nullptr;
    // A staged rollout: the first wave (a number, or the selected tills) and the wait.
    QCheckBox* cbFoersteBoelge_ = nullptr;
    QSpinBox* edFoersteBoelge_ = nullptr;
    QCheckBox* cbValgteKasser_ = nullptr;
    QSpinBox* edVentMinutter_ = nullptr;
    QGroupBox* cxGroupBox1_ = nullptr;
    QToolButton* btnNewValue_ = nullptr;
    QToolButton* cxButton3_ = nullptr;
    QToolButton* cxButton2_ = nullptr;
    QToolButton* btnGroup_ = nullptr;
    SettingsGrid* grMain_ = nullptr;
    QStatusBar* statusBar_ = nullptr;
    QLabel* statusPanels_[3] = {nullptr, nullptr, nullptr};
    // While a fetch or an update runs: its progress ("312 av 1000 kasser,
    // 4 feil") and "Avbryt" at the right of the status bar.
    QProgressBar* prgRun_ = nullptr;
    QPushButton* btnAvbryt_ = nullptr;
};

}  // namespace tamrik
