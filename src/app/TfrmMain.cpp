#include "app/TfrmMain.h"

#include "app/FileDialogPrompt.h"
#include "app/Icons.h"
#include "app/LogPage.h"
#include "app/MessageBoxPrompts.h"
#include "app/PolicyPage.h"
#include "app/ReviewAndHistory.h"
#include "app/RunStatusBar.h"
#include "app/SettingsPage.h"
#include "app/WindowCaption.h"
#include "app/WindowMemory.h"
#include "app/WindowRunEvents.h"
#include "app/WindowRuns.h"
#include "ui/DeviationsView.h"
#include "ui/NyVerdiDlgPrompt.h"
#include "ui/SettingsGrid.h"
#include "ui/SettingsGridModel.h"
#include "ui/SettingsGridView.h"
#include "ui/TillStatesView.h"
#include "ui/VelgInternkundeKasseChooser.h"
#include "workbench/TableExport.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QMenu>
#include <QTabWidget>
#include <QVBoxLayout>

namespace tamrik {

namespace {

// The part the setup gives, or one of the window's own.
template <class Own, class Part, class... Args>
Part* givenOr(Part* given, std::unique_ptr<Part>& own, Args&&... args) {
    if (given) return given;
    own = std::make_unique<Own>(std::forward<Args>(args)...);
    return own.get();
}

}  // namespace

TfrmMain::TfrmMain(const TfrmMainSetup& setup, QWidget* parent)
    : QMainWindow(parent),
      applicationFolder_(setup.applicationFolder),
      clock_(setup.clock ? *setup.clock : Clock::system()),
      windowStateFile_(setup.windowStateFile) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QLatin1String(kCaption));
    setWindowIcon(icons::windowIcon());
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    resize(1039, 698);

    prompts_ = givenOr<MessageBoxPrompts>(setup.prompts, ownPrompts_, this);
    newValuePrompt_ = givenOr<NyVerdiDlgPrompt>(setup.newValuePrompt, ownNewValuePrompt_, this);
    exportFilePrompt_ = givenOr<FileDialogPrompt>(setup.exportFilePrompt, ownExportFilePrompt_, this);
    createWidgets();
    createPolicyPage(setup);
    wireCommands();
    FormCreate(setup.programFileName);
    if (startedUp_) createRuns(setup);
    SettingsGrid& grid = settingsPage_->grid();
    if (startedUp_ && WindowMemory(windowStateFile_).restore(*this, grid)) centring_.placedElsewhere();
}

TfrmMain::~TfrmMain() {
    // An open review's plan holds the table: it lets go while everything is there.
    reviewAndHistory_.reset();
    // A run still under way (a test ends) stops while the widgets it
    // reports to are all there; its workers under way finish first.
    runs_.reset();
    // The grid shows the workbench's table: it goes while the table exists.
    delete takeCentralWidget();
}

void TfrmMain::createWidgets() {
    auto* client = new QWidget(this);
    auto* clientLayout = new QVBoxLayout(client);
    clientLayout->setContentsMargins(3, 3, 3, 3);
    pgMain_ = new QTabWidget(client);
    pgMain_->setObjectName(QStringLiteral("pgMain"));
    clientLayout->addWidget(pgMain_);

    settingsPage_ = new SettingsPage(actions_, wb_.memInnstilling(), pgMain_);
    pgMain_->addTab(settingsPage_, QStringLiteral("Innstillinger"));
    tsLog_ = new LogPage(pgMain_);
    pgMain_->addTab(tsLog_, QStringLiteral("Logg"));
    tsAvvik_ = new DeviationsView(wb_, pgMain_);
    tsAvvik_->setObjectName(QStringLiteral("tsAvvik"));
    pgMain_->addTab(tsAvvik_, QStringLiteral("Avvik"));
    tsStatus_ = new TillStatesView(wb_, pgMain_);
    tsStatus_->setObjectName(QStringLiteral("tsStatus"));
    pgMain_->addTab(tsStatus_, QStringLiteral("Status"));
    pgMain_->setCurrentWidget(settingsPage_);
    setCentralWidget(client);

    statusBar_ = new RunStatusBar(this);
    setStatusBar(statusBar_);
}

void TfrmMain::createPolicyPage(const TfrmMainSetup& setup) {
    auto chooser = setup.policyFileChooser ? setup.policyFileChooser : [this] {
        return QFileDialog::getOpenFileNames(this, QStringLiteral("Åpne policyfil"), QString(),
                                             QStringLiteral("Policyfiler (*.csv);;Alle filer (*)"));
    };
    tsRegler_ = new PolicyPage(
        {wb_, settingsPage_->grid().model(), clock_, applicationFolder_, windowStateFile_, std::move(chooser),
         [this](const std::function<void()>& step) { return runCommand(step); }},
        pgMain_);
    tsRegler_->setObjectName(QStringLiteral("tsRegler"));
    pgMain_->addTab(tsRegler_, QStringLiteral("Regler"));
    connect(tsRegler_, &PolicyPage::gridFilterChanged, this,
            [this] { pgMain_->setCurrentWidget(settingsPage_); });
    connect(tsRegler_, &PolicyPage::fixed, this, [this](const QString& line) {
        AddToLog(line, false);
        pgMain_->setCurrentWidget(settingsPage_);
    });
}

// ---------------------------------------------------------------- wiring

void TfrmMain::bind(QAction* action, std::function<void()> handler) {
    connect(action, &QAction::triggered, this, [this, handler = std::move(handler)] { runCommand(handler); });
}

void TfrmMain::wireCommands() {
    SettingsGrid& grid = settingsPage_->grid();
    bind(actions_.hentInnstillinger, [this] { runs_->fetch(); });
    bind(actions_.oppdaterEndringer, [this] {
        const RolloutChoice rollout = settingsPage_->rolloutChoice();
        if (rollout.staged) return runs_->startRollout(rollout, settingsPage_->immediateEffect());
        runs_->update(settingsPage_->immediateEffect());
    });
    bind(actions_.forhandsvisEndringer, [this, &grid] {
        reviewAndHistory_->openReview(
            std::make_unique<UpdatePlanner>(wb_, grid.gridRows(), clock_.now(), configuration_.codePage),
            actions_.oppdaterEndringer);
    });
    bind(actions_.eksporter, [this, &grid] {
        const auto file = exportFilePrompt_->askSaveFileName(QStringLiteral("Eksporter synlige linjer"),
                                                             QStringLiteral("innstillinger.csv"));
        if (!file) return;
        const int rows = exportRowsToFile(wb_.memInnstilling(), grid.gridRows().displayOrder(), *file);
        AddToLog(QStringLiteral("Eksporterte %1 linjer til %2").arg(rows).arg(*file), false);
    });
    bind(actions_.newValue, [this] { commands_.newValue(*newValuePrompt_); });
    bind(actions_.slett, [this, &grid] { commands_.deleteSelected(grid.gridRows()); });
    bind(actions_.ikkeSlett, [this, &grid] { commands_.doNotDeleteSelected(grid.gridRows()); });
    bind(actions_.kopierVerdiTilAlleSomEksisterer, [this] { commands_.copyValueToAllExisting(); });
    bind(actions_.kopierEllerLeggTilVerdiTilAlle, [this] { commands_.copyValueToAll(); });

    bind(settingsPage_->historyItem(), [this] { reviewAndHistory_->openHistoryOfCurrentRow(); });
    connect(grid.viewMain(), &SettingsGridView::onGroupRowChanged, this, &TfrmMain::updateCommandStates);
    // toggled, not clicked: a key press or a click on the label toggles it too.
    QCheckBox* onlyChanged = settingsPage_->onlyChangedLinesBox();
    connect(onlyChanged, &QCheckBox::toggled, this, [this, onlyChanged] {
        runCommand([&] { wb_.showOnlyChangedLinesKeepingTheRow(onlyChanged->isChecked()); });
    });

    connect(tsLog_, &LogPage::lineCountChanged, this, [this](int count) {
        pgMain_->setTabText(pgMain_->indexOf(tsLog_), QStringLiteral("Logg (%1)").arg(count));
    });
    connect(tsAvvik_, &DeviationsView::showRowsRequested, this,
            [this, &grid](const DeviationRowFilter& filter) {
                showDeviationRows(grid.model(), filter);
                pgMain_->setCurrentWidget(settingsPage_);
            });
    connect(tsStatus_, &TillStatesView::readRequested, this,
            [this] { runCommand([this] { runs_->readStates(); }); });
    grid.model().setTillNote([this](const SettingsRow& row) { return wb_.tillNote(row.till()); });
    // Queued: the box opens after the editor has closed, not inside Qt's commit.
    connect(
        &grid.model(), &SettingsGridModel::editRefused, this,
        [this](const QString& message) { prompts_->showError(message); }, Qt::QueuedConnection);
    connect(statusBar_, &RunStatusBar::cancelClicked, this, &TfrmMain::cancelRun);

    SettingsTable* table = &wb_.memInnstilling();
    connect(table, &SettingsTable::reset, this, &TfrmMain::updateCommandStates);
    connect(table, &SettingsTable::rowChanged, this, &TfrmMain::updateCommandStates);
    connect(table, &SettingsTable::currentChanged, this, &TfrmMain::updateCommandStates);
}

bool TfrmMain::runCommand(const std::function<void()>& command, void (Prompts::*show)(const QString&)) {
    try {
        command();
        return true;
    } catch (const Error& e) {
        (prompts_->*show)(e.message());
    } catch (const std::exception& e) {
        (prompts_->*show)(QString::fromLocal8Bit(e.what()));
    }
    return false;
}

void TfrmMain::createRuns(const TfrmMainSetup& setup) {
    catalogue_ = std::make_unique<TillCatalogue>(*connTamrik_);
    // The window's own link, for a till's history and a restore; the runs'
    // workers open links of their own.
    link_ = std::make_unique<TillLink>(
        configuration_, applicationFolder_, [this](const QString& text) { ShowStatus(text); }, nullptr,
        clock_);
    TillChooser* chooser = givenOr<VelgInternkundeKasseChooser>(setup.tillChooser, ownChooser_, this,
                                                                *catalogue_, windowStateFile_);
    runEvents_ = std::make_unique<WindowRunEvents>(WindowRunEvents::Parts{
        *centralWidget(), *settingsPage_, *tsLog_, *statusBar_, wb_, clock_,
        [this](bool blocked) { setCommandsBlocked(blocked); }, [this] { tillStatesChanged(); }});
    const auto runStep = [this](const std::function<void()>& step) { return runCommand(step); };
    runs_ = std::make_unique<WindowRuns>(
        TillWorkflows::Dependencies{wb_, *catalogue_, configuration_, *chooser,
                                    settingsPage_->grid().gridRows(), *prompts_, *runEvents_,
                                    applicationFolder_, clock_,
                                    [this](const TillRow&) { actions_.oppdaterEndringer->setEnabled(true); }},
        runStep, setup.rolloutPoll);
    reviewAndHistory_ = std::make_unique<ReviewAndHistory>(
        ReviewAndHistory::Dependencies{*this, wb_, *link_, *prompts_, *runEvents_, applicationFolder_,
                                       runStep, [this] { return settingsPage_->immediateEffect(); },
                                       [this](const RestoreRequest& request, std::function<void()> ended) {
                                           runs_->restore(request, std::move(ended));
                                       },
                                       setup.reviewPlanSlice});
    // While the first wave is awaited the window reads as usual, but nothing
    // may change the table or start another run.
    connect(runs_.get(), &WindowRuns::rolloutWaiting, this,
            [this](int takenUp, int waveSize, const QString& text) {
                setCommandsBlocked(true);
                // Reading stays possible: the grid to look at, the states to watch.
                settingsPage_->grid().setEnabled(true);
                tsStatus_->setEnabled(true);
                statusBar_->showWaveProgress(takenUp, waveSize, text);
                tillStatesChanged();
            });
    connect(runs_.get(), &WindowRuns::rolloutFinished, this, [this](const RolloutDriver::End& end) {
        setCommandsBlocked(false);
        statusBar_->endProgress();
        tillStatesChanged();
        showRolloutEnd(end);
    });
    connect(runs_.get(), &WindowRuns::closeRequested, this, &QWidget::close);
    connect(reviewAndHistory_.get(), &ReviewAndHistory::tillRestored, this, &TfrmMain::tillStatesChanged);
}

// ---------------------------------------------------------------- start-up

void TfrmMain::FormCreate(const QString& programFileName) {
    setWindowTitle(windowCaption(programFileName));
    wb_.setInnstillingFiltered(false);
    wb_.memInnstilling().open();
    // The configuration and the central connection; without them the program ends.
    startedUp_ = runCommand(
        [this] {
            configuration_ =
                Configuration::load(applicationFolder_ + QLatin1String(Configuration::kFileName));
            connTamrik_ = std::make_unique<sql::Connection>(
                configuration_.centralConnectionSettings(applicationFolder_));
            connTamrik_->open();
        },
        &Prompts::showMessage);
    if (!startedUp_) return connTamrik_.reset();
    wb_.clearDirty();
}

// ---------------------------------------------------------------- log, status and states

void TfrmMain::AddToLog(const QString& message, bool isError) { tsLog_->add(message, isError, clock_.now()); }
int TfrmMain::logLineCount() const { return tsLog_->lineCount(); }
QStringList TfrmMain::logLines() const { return tsLog_->lines(); }
void TfrmMain::ShowStatus(const QString& message) { statusBar_->showStatus(message); }
UpdateReviewDialog* TfrmMain::review() const {
    return reviewAndHistory_ ? reviewAndHistory_->review() : nullptr;
}
TillHistoryDialog* TfrmMain::historyDialog() const {
    return reviewAndHistory_ ? reviewAndHistory_->history() : nullptr;
}
bool TfrmMain::running() const { return runs_ && runs_->running(); }

void TfrmMain::tillStatesChanged() {
    tsStatus_->refresh();
    settingsPage_->grid().model().tillNotesChanged();
}

// ---------------------------------------------------------------- enabling, cancelling and closing

void TfrmMain::updateCommandStates() {
    const SettingsTable& table = wb_.memInnstilling();
    actions_.showRowCommands(table.isOpen() && table.count() > 0,
                             settingsPage_->grid().viewMain()->onGroupRow());
}

void TfrmMain::showRolloutEnd(const RolloutDriver::End& end) {
    // A failure has had its error box already.
    if (end.text.isEmpty()) return;
    if (end.kind == RolloutDriver::End::Kind::Stopped)
        prompts_->showError(end.text);
    else
        prompts_->showMessage(end.text);
}

void TfrmMain::setCommandsBlocked(bool blocked) {
    actions_.setBlocked(blocked);
    // A restore from the history would race the run, or the wave being awaited.
    settingsPage_->historyItem()->setEnabled(!blocked);
    settingsPage_->setEditingBlocked(blocked);
    tsStatus_->setEnabled(!blocked);
    tsRegler_->setEnabled(!blocked);
    updateCommandStates();
}

void TfrmMain::cancelRun() {
    if (runs_ && runs_->cancel()) statusBar_->showCancelling();
}

bool TfrmMain::FormCloseQuery() {
    const auto verdict = runs_ ? runs_->closeVerdict() : WindowRuns::CloseVerdict::NoRun;
    if (verdict != WindowRuns::CloseVerdict::NoRun) return verdict == WindowRuns::CloseVerdict::Close;
    return !IsDirty() || prompts_->askYesNo(QLatin1String(kCloseQuestion), Prompts::Tone::Warning);
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    if (FormCloseQuery()) {
        if (startedUp_) WindowMemory(windowStateFile_).save(*this, settingsPage_->grid());
        event->accept();
    } else {
        event->ignore();
    }
}

void TfrmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    centring_.showEvent(*this, *event);
}

}  // namespace tamrik
