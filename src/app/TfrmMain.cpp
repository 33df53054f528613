#include "app/TfrmMain.h"

#include "app/Icons.h"
#include "app/MessageBoxPrompts.h"
#include "app/RolloutDriver.h"
#include "app/WindowMemory.h"
#include "support/Text.h"
#include "support/VerInfo.h"
#include "ui/DeviationsView.h"
#include "ui/NyVerdiDlgPrompt.h"
#include "ui/SettingsGrid.h"
#include "ui/SettingsGridModel.h"
#include "ui/SettingsGridView.h"
#include "ui/TillStatesView.h"
#include "ui/VelgInternkundeKasseChooser.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace tamrik {

// What the fetch, the update and the restore report, turned into the
// window's state.
class TfrmMain::WorkflowWindow : public WorkflowEvents {
public:
    explicit WorkflowWindow(TfrmMain& w) : w_(w) {}

    void AddToLog(const QString& text, bool isError) override { w_.AddToLog(text, isError); }
    void ShowStatus(const QString& text) override { w_.ShowStatus(text); }
    void runStarted(WorkflowActivity activity) override {
        if (activity == WorkflowActivity::Fetching) {
            // The whole window waits; the selection dialog is a window of
            // its own and stays usable.
            w_.centralWidget()->setEnabled(false);
        } else {
            // The update has switched the changed-lines view off.
            const QSignalBlocker quiet(w_.cbVisKunEndredeLinjer_);
            w_.cbVisKunEndredeLinjer_->setChecked(w_.wb_.onlyChangedLinesShown());
            w_.setCommandsBlocked(true);
        }
    }
    void runFinished(WorkflowActivity activity) override {
        if (activity == WorkflowActivity::Fetching)
            w_.centralWidget()->setEnabled(true);
        else
            w_.setCommandsBlocked(false);
        w_.tillStatesChanged();
        w_.grMain_->focusFirstRow();
    }
    void showProgress(int done, int total, int failed) override { w_.showRunProgress(done, total, failed); }
    void endProgress() override { w_.endRunProgress(); }

private:
    TfrmMain& w_;
};

namespace {

constexpr int kMargin = 3;

QToolButton* actionButton(QAction* action, QWidget* parent, const char* name, QRect geometry, int iconSide) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setDefaultAction(action);
    button->setToolButtonStyle(iconSide > 0 ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonTextOnly);
    if (iconSide > 0) button->setIconSize(QSize(iconSide, iconSide));
    button->setGeometry(geometry);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

}  // namespace

TfrmMain::TfrmMain(const TfrmMainSetup& setup, QWidget* parent)
    : QMainWindow(parent),
      applicationFolder_(setup.applicationFolder),
      windowStateFile_(setup.windowStateFile),
      rolloutPoll_(setup.rolloutPoll) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QLatin1String(kCaption));
    setWindowIcon(icons::windowIcon());
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    resize(1039, 698);

    if (setup.prompts) {
        prompts_ = setup.prompts;
    } else {
        ownPrompts_ = std::make_unique<MessageBoxPrompts>(this);
        prompts_ = ownPrompts_.get();
    }
    if (setup.newValuePrompt) {
        newValuePrompt_ = setup.newValuePrompt;
    } else {
        ownNewValuePrompt_ = std::make_unique<NyVerdiDlgPrompt>(this);
        newValuePrompt_ = ownNewValuePrompt_.get();
    }
    exportFilePrompt_ = setup.exportFilePrompt;  // nullptr: the file dialog, made when first asked

    createActions();
    createWidgets();
    wireCommands();
    FormCreate(setup.programFileName);
    if (startedUp_) createWorkflows(setup.tillChooser);
    if (startedUp_ && WindowMemory(windowStateFile_).restore(*this, *grMain_)) centring_.placedElsewhere();
}

TfrmMain::~TfrmMain() {
    // A run still under way (a test ends) stops while the widgets it
    // reports to are all there; its workers under way finish first.
    rollout_.reset();
    run_.reset();
    // The grid shows the workbench's table: it goes while the table exists.
    delete takeCentralWidget();
}

// ---------------------------------------------------------------- layout

void TfrmMain::createActions() {
    const auto make = [this](const char* name, const QString& caption) {
        auto* action = new QAction(caption, this);
        action->setObjectName(QLatin1String(name));
        action->setIconText(caption);  // buttons show it whole, "..." included
        return action;
    };
    actiHentInnstillinger_ = make("actiHentInnstillinger", QStringLiteral("Hent innstillinger"));
    actiHentInnstillinger_->setIcon(icons::fetchSettings());
    actiOppdaterEndringer_ = make("actiOppdaterEndringer", QStringLiteral("Oppdater endringer..."));
    actiOppdaterEndringer_->setIcon(icons::updateChanges());
    actiOppdaterEndringer_->setEnabled(false);  // until a till has been fetched
    actiForhandsvisEndringer_ = make("actiForhandsvisEndringer", QStringLiteral("Forhåndsvis endringer..."));
    actiForhandsvisEndringer_->setEnabled(false);  // follows "Oppdater endringer..."
    actiNewValue_ = make("actiNewValue", QStringLiteral("Ny verdi"));
    actiNewValue_->setIcon(icons::newValue());
    actiDelete_ = make("actiDelete", QStringLiteral("Slett"));
    actiDelete_->setIcon(icons::markForRemoval());
    actiDoNotDelete_ = make("actiDoNotDelete", QStringLiteral("Ikke slett"));
    actiEksporter_ = make("actiEksporter", QStringLiteral("Eksporter..."));
    actiKopierVerdiTilAlleSomEksisterer_ =
        make("actiKopierVerdiTilAlleSomEksisterer", QStringLiteral("Kopier verdi til alle som eksisterer"));
    actiKopierVerdiTilAlle_ =
        make("actiKopierVerdiTilAlle", QStringLiteral("Kopier eller legg til verdi til alle"));
}

void TfrmMain::createWidgets() {
    auto* client = new QWidget(this);
    auto* clientLayout = new QVBoxLayout(client);
    clientLayout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);

    pgMain_ = new QTabWidget(client);
    pgMain_->setObjectName(QStringLiteral("pgMain"));
    clientLayout->addWidget(pgMain_);

    cxTabSheet1_ = new QWidget(pgMain_);
    cxTabSheet1_->setObjectName(QStringLiteral("cxTabSheet1"));
    auto* settingsLayout = new QVBoxLayout(cxTabSheet1_);
    settingsLayout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    settingsLayout->setSpacing(kMargin);
    settingsLayout->addWidget(createTopBox());
    settingsLayout->addWidget(createActionsBox());
    grMain_ = new SettingsGrid(wb_.memInnstilling(), cxTabSheet1_);
    grMain_->setObjectName(QStringLiteral("grMain"));
    settingsLayout->addWidget(grMain_, 1);
    pgMain_->addTab(cxTabSheet1_, QStringLiteral("Innstillinger"));

    btnGroup_->setMenu(grMain_->pmGroup());

    tsLog_ = new QWidget(pgMain_);
    tsLog_->setObjectName(QStringLiteral("tsLog"));
    auto* logLayout = new QVBoxLayout(tsLog_);
    logLayout->setContentsMargins(0, 0, 0, 0);
    memLog_ = new QPlainTextEdit(tsLog_);
    memLog_->setObjectName(QStringLiteral("memLog"));
    memLog_->setLineWrapMode(QPlainTextEdit::NoWrap);
    memLog_->setUndoRedoEnabled(false);  // the log only grows; undo would keep a second copy
    // The time stamps of error and normal lines start in one column.
    QFont logFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    logFont.setPointSize(9);
    memLog_->setFont(logFont);
    logLayout->addWidget(memLog_);
    pgMain_->addTab(tsLog_, QStringLiteral("Logg"));
    tsAvvik_ = new DeviationsView(wb_, pgMain_);
    tsAvvik_->setObjectName(QStringLiteral("tsAvvik"));
    pgMain_->addTab(tsAvvik_, QStringLiteral("Avvik"));
    connect(tsAvvik_, &DeviationsView::showRowsRequested, this, [this](const DeviationRowFilter& filter) {
        showDeviationRows(grMain_->model(), filter);
        pgMain_->setCurrentWidget(cxTabSheet1_);
    });
    tsStatus_ = new TillStatesView(wb_, pgMain_);
    tsStatus_->setObjectName(QStringLiteral("tsStatus"));
    pgMain_->addTab(tsStatus_, QStringLiteral("Status"));
    connect(tsStatus_, &TillStatesView::readRequested, this,
            [this] { runCommand([this] { readTillStates(); }); });
    grMain_->model().setTillNote([this](const SettingsRow& row) { return tillNoteOf(row); });
    // Queued: the box opens after the editor has closed, not inside Qt's commit.
    connect(
        &grMain_->model(), &SettingsGridModel::editRefused, this,
        [this](const QString& message) { prompts_->showError(message); }, Qt::QueuedConnection);
    pgMain_->setCurrentWidget(cxTabSheet1_);

    setCentralWidget(client);
    createStatusBar();
}

QWidget* TfrmMain::createTopBox() {
    gboxTop_ = new QGroupBox(cxTabSheet1_);
    gboxTop_->setObjectName(QStringLiteral("gboxTop"));
    gboxTop_->setFixedHeight(105);

    Image1_ = new QLabel(gboxTop_);
    Image1_->setObjectName(QStringLiteral("Image1"));
    Image1_->setPixmap(icons::picture48());
    Image1_->setGeometry(12, 22, 48, 48);

    btnHentInnstillinger_ =
        actionButton(actiHentInnstillinger_, gboxTop_, "btnHentInnstillinger", QRect(72, 14, 146, 49), 32);
    cxButton1_ = actionButton(actiOppdaterEndringer_, gboxTop_, "cxButton1", QRect(224, 14, 169, 49), 32);

    btnForhandsvis_ =
        actionButton(actiForhandsvisEndringer_, gboxTop_, "btnForhandsvis", QRect(405, 62, 190, 25), 0);

    cbImmediateUpgrade_ = new QCheckBox(QStringLiteral("Umiddelbar virkning"), gboxTop_);
    cbImmediateUpgrade_->setObjectName(QStringLiteral("cbImmediateUpgrade"));
    cbImmediateUpgrade_->setGeometry(226, 68, 169, 21);

    cbVisKunEndredeLinjer_ = new QCheckBox(QStringLiteral("Vis kun linjer med endringer"), gboxTop_);
    cbVisKunEndredeLinjer_->setObjectName(QStringLiteral("cbVisKunEndredeLinjer"));
    cbVisKunEndredeLinjer_->setGeometry(405, 28, 220, 21);

    cbFoersteBoelge_ = new QCheckBox(QStringLiteral("Send først til"), gboxTop_);
    cbFoersteBoelge_->setObjectName(QStringLiteral("cbFoersteBoelge"));
    cbFoersteBoelge_->setToolTip(
        QStringLiteral("Trinnvis utrulling: de første kassene får filen først; resten sendes når alle de "
                       "første har tatt den i bruk"));
    cbFoersteBoelge_->setGeometry(640, 16, 110, 21);
    edFoersteBoelge_ = new QSpinBox(gboxTop_);
    edFoersteBoelge_->setObjectName(QStringLiteral("edFoersteBoelge"));
    edFoersteBoelge_->setRange(1, 9999);
    edFoersteBoelge_->setValue(5);
    edFoersteBoelge_->setSuffix(QStringLiteral(" kasser"));
    edFoersteBoelge_->setGeometry(752, 15, 100, 23);
    cbValgteKasser_ = new QCheckBox(QStringLiteral("de valgte kassene i stedet"), gboxTop_);
    cbValgteKasser_->setObjectName(QStringLiteral("cbValgteKasser"));
    cbValgteKasser_->setGeometry(658, 40, 200, 21);
    edVentMinutter_ = new QSpinBox(gboxTop_);
    edVentMinutter_->setObjectName(QStringLiteral("edVentMinutter"));
    edVentMinutter_->setRange(1, 24 * 60);
    edVentMinutter_->setValue(30);
    edVentMinutter_->setPrefix(QStringLiteral("vent inntil "));
    edVentMinutter_->setSuffix(QStringLiteral(" min"));
    edVentMinutter_->setGeometry(658, 64, 150, 23);
    for (QWidget* w : {static_cast<QWidget*>(edFoersteBoelge_), static_cast<QWidget*>(cbValgteKasser_),
                       static_cast<QWidget*>(edVentMinutter_)}) {
        w->setEnabled(false);
        connect(cbFoersteBoelge_, &QCheckBox::toggled, w, &QWidget::setEnabled);
    }
    return gboxTop_;
}

QWidget* TfrmMain::createActionsBox() {
    cxGroupBox1_ = new QGroupBox(QStringLiteral("Handlinger"), cxTabSheet1_);
    cxGroupBox1_->setObjectName(QStringLiteral("cxGroupBox1"));
    cxGroupBox1_->setFixedHeight(50);

    btnNewValue_ = actionButton(actiNewValue_, cxGroupBox1_, "btnNewValue", QRect(11, 18, 126, 25), 16);
    cxButton3_ = actionButton(actiDelete_, cxGroupBox1_, "cxButton3", QRect(147, 18, 126, 25), 16);
    cxButton2_ = actionButton(actiDoNotDelete_, cxGroupBox1_, "cxButton2", QRect(285, 18, 126, 25), 0);
    btnEksporter_ = actionButton(actiEksporter_, cxGroupBox1_, "btnEksporter", QRect(563, 18, 126, 25), 0);

    btnGroup_ = new QToolButton(cxGroupBox1_);
    btnGroup_->setObjectName(QStringLiteral("btnGroup"));
    btnGroup_->setText(QStringLiteral("Gruppering"));
    btnGroup_->setPopupMode(QToolButton::InstantPopup);
    btnGroup_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    btnGroup_->setFocusPolicy(Qt::StrongFocus);
    btnGroup_->setGeometry(427, 18, 126, 25);

    // Ny verdi, Slett, Gruppering, Ikke slett.
    setTabOrder(btnNewValue_, cxButton3_);
    setTabOrder(cxButton3_, btnGroup_);
    setTabOrder(btnGroup_, cxButton2_);
    return cxGroupBox1_;
}

void TfrmMain::createStatusBar() {
    statusBar_ = new QStatusBar(this);
    statusBar_->setObjectName(QStringLiteral("statusBar"));
    statusBar_->setFixedHeight(20);
    statusBar_->setSizeGripEnabled(false);
    for (int i = 0; i < 3; ++i) {
        statusPanels_[i] = new QLabel(statusBar_);
        statusPanels_[i]->setObjectName(QStringLiteral("statusPanel%1").arg(i));
    }
    statusPanels_[0]->setFixedWidth(400);
    statusBar_->addWidget(statusPanels_[0]);
    statusBar_->addWidget(statusPanels_[1], 1);
    statusBar_->addWidget(statusPanels_[2], 1);

    // Outside the central widget, which a fetch disables: "Avbryt" stays usable.
    prgRun_ = new QProgressBar(statusBar_);
    prgRun_->setObjectName(QStringLiteral("prgRun"));
    prgRun_->setFixedWidth(220);
    prgRun_->setTextVisible(true);
    prgRun_->hide();
    btnAvbryt_ = new QPushButton(QStringLiteral("Avbryt"), statusBar_);
    btnAvbryt_->setObjectName(QStringLiteral("btnAvbryt"));
    btnAvbryt_->setToolTip(QStringLiteral("Start ingen flere kasser; de som er i gang gjør seg ferdige"));
    btnAvbryt_->hide();
    statusBar_->addPermanentWidget(prgRun_);
    statusBar_->addPermanentWidget(btnAvbryt_);
    connect(btnAvbryt_, &QPushButton::clicked, this, &TfrmMain::cancelRun);
    setStatusBar(statusBar_);
}

// ---------------------------------------------------------------- wiring

void TfrmMain::bindCommand(QAction* action, void (TfrmMain::*handler)()) {
    connect(action, &QAction::triggered, this,
            [this, handler] { runCommand([this, handler] { (this->*handler)(); }); });
}

void TfrmMain::wireCommands() {
    bindCommand(actiHentInnstillinger_, &TfrmMain::actiHentInnstillingerExecute);
    bindCommand(actiOppdaterEndringer_, &TfrmMain::actiOppdaterEndringerExecute);
    bindCommand(actiForhandsvisEndringer_, &TfrmMain::actiForhandsvisEndringerExecute);
    bindCommand(actiEksporter_, &TfrmMain::actiEksporterExecute);
    connect(actiOppdaterEndringer_, &QAction::changed, this,
            [this] { actiForhandsvisEndringer_->setEnabled(actiOppdaterEndringer_->isEnabled()); });
    grMain_->pmMain()->addSeparator();
    pmiHistorikk_ = grMain_->pmMain()->addAction(QStringLiteral("Historikk for kassen..."));
    pmiHistorikk_->setObjectName(QStringLiteral("pmiHistorikk"));
    connect(pmiHistorikk_, &QAction::triggered, this,
            [this] { runCommand([this] { pmiHistorikkClick(); }); });
    bindCommand(actiNewValue_, &TfrmMain::actiNewValueExecute);
    bindCommand(actiDelete_, &TfrmMain::actiDeleteExecute);
    bindCommand(actiDoNotDelete_, &TfrmMain::actiDoNotDeleteExecute);
    bindCommand(actiKopierVerdiTilAlleSomEksisterer_, &TfrmMain::actiKopierVerdiTilAlleSomEksistererExecute);
    bindCommand(actiKopierVerdiTilAlle_, &TfrmMain::actiKopierVerdiTilAlleExecute);

    connect(grMain_->pmiKopierVerdiTilAlle(), &QAction::triggered, actiKopierVerdiTilAlleSomEksisterer_,
            &QAction::trigger);
    connect(grMain_->Kopierellerleggtilverditilalle1(), &QAction::triggered, actiKopierVerdiTilAlle_,
            &QAction::trigger);
    connect(actiKopierVerdiTilAlleSomEksisterer_, &QAction::enabledChanged, grMain_->pmiKopierVerdiTilAlle(),
            &QAction::setEnabled);
    connect(actiKopierVerdiTilAlle_, &QAction::enabledChanged, grMain_->Kopierellerleggtilverditilalle1(),
            &QAction::setEnabled);
    // The grid's keys run the visible commands; a group row has no setting
    // for the row commands to act on.
    SettingsGridView* view = grMain_->viewMain();
    connect(view, &SettingsGridView::deleteKeyPressed, actiDelete_, &QAction::trigger);
    connect(view, &SettingsGridView::insertKeyPressed, actiNewValue_, &QAction::trigger);
    connect(view, &SettingsGridView::onGroupRowChanged, this, &TfrmMain::dsInnstillingDataChange);

    // toggled, not clicked: a key press or a click on the label toggles it too.
    connect(cbVisKunEndredeLinjer_, &QCheckBox::toggled, this,
            [this] { runCommand([this] { cbVisKunEndredeLinjerClick(); }); });

    connect(memLog_, &QPlainTextEdit::textChanged, this, &TfrmMain::memLogPropertiesChange);

    SettingsTable* table = &wb_.memInnstilling();
    connect(table, &SettingsTable::reset, this, &TfrmMain::dsInnstillingDataChange);
    connect(table, &SettingsTable::rowChanged, this, &TfrmMain::dsInnstillingDataChange);
    connect(table, &SettingsTable::currentChanged, this, &TfrmMain::dsInnstillingDataChange);
}

bool TfrmMain::runCommand(const std::function<void()>& command) {
    try {
        command();
        return true;
    } catch (const Error& e) {
        prompts_->showError(e.message());
    } catch (const std::exception& e) {
        prompts_->showError(QString::fromLocal8Bit(e.what()));
    }
    return false;
}

void TfrmMain::follow(std::unique_ptr<FleetRun> run) {
    if (!run) return closeWhenAsked();
    run_ = std::move(run);
    connect(run_.get(), &FleetRun::ended, this, &TfrmMain::runEnded);
}

void TfrmMain::runEnded() {
    // Deleted once its signal is done with it.
    FleetRun* ended = run_.release();
    ended->deleteLater();
    runCommand([ended] { ended->rethrowFailure(); });
    closeWhenAsked();
}

void TfrmMain::closeWhenAsked() {
    // Later: the run's own clean-up and error box come first.
    if (closeAfterRun_) QTimer::singleShot(0, this, &QWidget::close);
}

bool TfrmMain::running() const { return workflows_ && workflows_->running(); }

void TfrmMain::actiHentInnstillingerExecute() { follow(workflows_->startFetch()); }
void TfrmMain::actiOppdaterEndringerExecute() {
    if (cbFoersteBoelge_->isChecked()) return startRollout();
    follow(workflows_->startUpdate(cbImmediateUpgrade_->isChecked()));
}

void TfrmMain::startRollout() {
    RolloutPlan plan;
    if (cbValgteKasser_->isChecked()) {
        QSet<TillKey> chosen;
        for (int recId : grMain_->gridOrder().selectedRecIds())
            if (const SettingsRow* row = wb_.memInnstilling().findByRecId(recId)) chosen.insert(row->till());
        const TillList& tills = wb_.memKasse();
        for (int i = 0; i < tills.count(); ++i)
            if (chosen.contains(tills.at(i).key()) && !whyNotSent(wb_, grMain_->gridOrder(), tills.at(i)))
                plan.firstWave.push_back(tills.at(i).key());
    } else {
        plan.firstWave = firstTillsToSend(wb_, grMain_->gridOrder(), edFoersteBoelge_->value());
    }
    if (plan.firstWave.empty())
        throw Error(
            QStringLiteral("Ingen kasse i første bølge kan få ny fil: velg kasser med innstillinger"));
    plan.wait = std::chrono::minutes(edVentMinutter_->value());
    plan.poll = rolloutPoll_;
    rollout_->start(std::move(plan), cbImmediateUpgrade_->isChecked());
}
void TfrmMain::readTillStates() {
    if (workflows_->running()) return;  // a rollout is reading them right now
    follow(workflows_->startReadingStates());
}

QString TfrmMain::tillNoteOf(const SettingsRow& row) const {
    const TillKey till = row.till();
    QStringList notes;
    if (const auto unreadable = wb_.unreadable(till)) notes << *unreadable;
    if (const auto since = wb_.fetchedFiles().waitingSince(till)) notes << waitingSinceText(*since);
    if (const auto state = wb_.tillState(till); state && state->kind != TillStateKind::Waiting)
        notes << tillStateName(state->kind);
    return notes.join(QStringLiteral(", "));
}

void TfrmMain::tillStatesChanged() {
    tsStatus_->refresh();
    grMain_->model().tillNotesChanged();
}

void TfrmMain::cbVisKunEndredeLinjerClick() { wb_.showOnlyChangedLines(cbVisKunEndredeLinjer_->isChecked()); }
void TfrmMain::actiNewValueExecute() { commands_.newValue(*newValuePrompt_); }
void TfrmMain::actiDeleteExecute() { commands_.deleteSelected(grMain_->gridOrder()); }
void TfrmMain::actiDoNotDeleteExecute() { commands_.doNotDeleteSelected(grMain_->gridOrder()); }
void TfrmMain::actiKopierVerdiTilAlleSomEksistererExecute() { commands_.copyValueToAllExisting(); }
void TfrmMain::actiKopierVerdiTilAlleExecute() { commands_.copyValueToAll(); }

WorkflowEvents& TfrmMain::workflowEvents() { return *workflowWindow_; }

void TfrmMain::setCommandsBlocked(bool blocked) {
    commandsBlocked_ = blocked;
    // While the update writes the tills, nothing may change the table or
    // start another workflow; the window stays painted.
    for (QAction* a : {actiHentInnstillinger_, actiOppdaterEndringer_, actiKopierVerdiTilAlleSomEksisterer_,
                       actiKopierVerdiTilAlle_, actiDoNotDelete_})
        a->setEnabled(!blocked);
    // Regrouping changes the order the update writes the files in.
    btnGroup_->setEnabled(!blocked);
    cbVisKunEndredeLinjer_->setEnabled(!blocked);
    cbImmediateUpgrade_->setEnabled(!blocked);
    tsStatus_->setEnabled(!blocked);
    grMain_->setEnabled(!blocked);
    dsInnstillingDataChange();
}

void TfrmMain::createWorkflows(TillChooser* tillChooser) {
    catalogue_ = std::make_unique<TillCatalogue>(*connTamrik_);
    // The window's own link, for a till's history and a restore; the
    // workflows' workers open links of their own.
    link_ = std::make_unique<TillLink>(configuration_, applicationFolder_,
                                       [this](const QString& text) { ShowStatus(text); });
    if (tillChooser == nullptr) {
        ownChooser_ = std::make_unique<VelgInternkundeKasseChooser>(this, *catalogue_);
        tillChooser = ownChooser_.get();
    }
    workflowWindow_ = std::make_unique<WorkflowWindow>(*this);
    workflows_ = std::make_unique<TillWorkflows>(TillWorkflows::Dependencies{
        wb_, *catalogue_, configuration_, *tillChooser, grMain_->gridOrder(), *prompts_, *workflowWindow_,
        applicationFolder_, &QDateTime::currentDateTime,
        [this](const TillRow&) { actiOppdaterEndringer_->setEnabled(true); }});
    rollout_ = std::make_unique<RolloutDriver>(
        *workflows_, wb_, *workflowWindow_,
        [this](const std::function<void()>& step) { return runCommand(step); });
    // While the first wave is awaited the window reads as usual, but nothing
    // may change the table or start another run.
    connect(rollout_.get(), &RolloutDriver::progress, this,
            [this](int takenUp, int waveSize, const QString& text) {
                setCommandsBlocked(true);
                // Reading stays possible: the grid to look at, the states to watch.
                grMain_->setEnabled(true);
                tsStatus_->setEnabled(true);
                prgRun_->setRange(0, std::max(waveSize, 1));
                prgRun_->setValue(takenUp);
                prgRun_->setFormat(text);
                prgRun_->show();
                btnAvbryt_->setEnabled(true);
                btnAvbryt_->show();
                tillStatesChanged();
            });
    connect(rollout_.get(), &RolloutDriver::finished, this, [this](bool) {
        setCommandsBlocked(false);
        endRunProgress();
        tillStatesChanged();
        closeWhenAsked();
    });
}

// ---------------------------------------------------------------- start-up

QString TfrmMain::captionFor(const QString& programFileName) {
    try {
        const TVerInfoRes verInfo(programFileName);
        return QStringLiteral("TamrikPOS Manager - versjon %1")
            .arg(verInfo.GetPreDefKeyString(TVerInfoType::viFileVersion));
    } catch (const std::exception&) {
        // No readable version data: the program runs under its plain name.
        return QLatin1String(kCaption);
    }
}

void TfrmMain::FormCreate(const QString& programFileName) {
    setWindowTitle(captionFor(programFileName));
    wb_.setInnstillingFiltered(false);
    wb_.memInnstilling().open();
    if (!openCentralConnection()) return;
    wb_.clearDirty();
    startedUp_ = true;
}

bool TfrmMain::openCentralConnection() {
    try {
        configuration_ = Configuration::load(applicationFolder_ + QLatin1String(Configuration::kFileName));
        connTamrik_ =
            std::make_unique<sql::Connection>(configuration_.centralConnectionSettings(applicationFolder_));
        connTamrik_->open();
        return true;
    } catch (const Error& e) {
        connTamrik_.reset();
        prompts_->showMessage(e.message());
    } catch (const std::exception& e) {
        connTamrik_.reset();
        prompts_->showMessage(QString::fromLocal8Bit(e.what()));
    }
    return false;
}

// ---------------------------------------------------------------- log and status

QString TfrmMain::logLine(const QString& message, bool isError, const QDateTime& when) {
    const QString stamp = text::formatDateTime(QLatin1String(text::kLogTimePattern), when);
    // Text from a database must not be able to open a line of its own.
    return (isError ? QStringLiteral("!! %1   %2") : QStringLiteral("   %1   %2"))
        .arg(stamp, text::escapedControls(message));
}

void TfrmMain::AddToLog(const QString& message, bool isError) {
    const QString line = logLine(message, isError, QDateTime::currentDateTime());
    QTextCursor cursor(memLog_->document());
    cursor.movePosition(QTextCursor::Start);
    cursor.insertText(memLog_->document()->isEmpty() ? line : line + QLatin1Char('\n'));
}

int TfrmMain::logLineCount() const {
    const QTextDocument* doc = memLog_->document();
    // As a memo counts: an empty last line (after a final line break) is no line.
    return doc->blockCount() - (doc->lastBlock().length() <= 1 ? 1 : 0);
}

QStringList TfrmMain::logLines() const {
    QStringList lines;
    for (QTextBlock b = memLog_->document()->begin(); b.isValid(); b = b.next()) lines << b.text();
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

void TfrmMain::memLogPropertiesChange() {
    pgMain_->setTabText(pgMain_->indexOf(tsLog_), QStringLiteral("Logg (%1)").arg(logLineCount()));
}

void TfrmMain::ShowStatus(const QString& message) {
    statusPanels_[0]->setText(text::escapedControls(message));
}

// ---------------------------------------------------------------- enabling and closing

void TfrmMain::dsInnstillingDataChange() {
    const SettingsTable& table = wb_.memInnstilling();
    const bool hasRows = table.isOpen() && table.count() > 0;
    // The commands act on what the person sees highlighted: on a group row
    // there is no setting for "Ny verdi" or the copy commands to start from.
    const bool onGroupRow = grMain_->viewMain()->onGroupRow();
    actiNewValue_->setEnabled(!commandsBlocked_ && hasRows && !onGroupRow);
    actiDelete_->setEnabled(!commandsBlocked_ && hasRows);
    actiKopierVerdiTilAlleSomEksisterer_->setEnabled(!commandsBlocked_ && !onGroupRow);
    actiKopierVerdiTilAlle_->setEnabled(!commandsBlocked_ && !onGroupRow);
}

void TfrmMain::showRunProgress(int done, int total, int failed) {
    if (done == 0) {
        cancelling_ = false;
        btnAvbryt_->setEnabled(true);
        prgRun_->show();
        btnAvbryt_->show();
    }
    prgRun_->setRange(0, std::max(total, 1));
    prgRun_->setValue(done);
    prgRun_->setFormat(WorkflowEvents::progressText(done, total, failed) +
                       (cancelling_ ? QStringLiteral(", avbryter") : QString()));
}

void TfrmMain::endRunProgress() {
    prgRun_->hide();
    btnAvbryt_->hide();
}

void TfrmMain::cancelRun() {
    if (rollout_ && rollout_->waiting() && !workflows_->running()) return rollout_->cancel();
    if (!workflows_ || !workflows_->running()) return;
    if (rollout_ && rollout_->active())
        rollout_->cancel();  // with the run it has under way
    else
        workflows_->requestCancel();
    // Answered at once; the tills under way may take up to their time-out.
    cancelling_ = true;
    btnAvbryt_->setEnabled(false);
    prgRun_->setFormat(prgRun_->format() + QStringLiteral(", avbryter"));
    statusPanels_[0]->setText(QStringLiteral("Avbryter: venter på kassene som er i gang ..."));
}

bool TfrmMain::FormCloseQuery() {
    if (rollout_ && rollout_->waiting()) {
        if (closeAfterRun_) return false;  // asked already; the rollout's reading is stopping
        if (!prompts_->askYesNo(QString::fromUtf8(kCloseDuringRolloutQuestion), Prompts::Tone::Warning))
            return false;
        const bool reading = workflows_->running();
        rollout_->cancel();
        if (!reading) return true;
        closeAfterRun_ = true;
        return false;
    }
    if (workflows_ && workflows_->running()) {
        if (closeAfterRun_) return false;  // asked already; the run is stopping
        const char* question = workflows_->activity() == TillWorkflows::Activity::Updating
                                   ? kCloseDuringUpdateQuestion
                                   : kCloseDuringFetchQuestion;
        if (prompts_->askYesNo(QString::fromUtf8(question), Prompts::Tone::Warning)) {
            closeAfterRun_ = true;
            if (rollout_ && rollout_->active())
                rollout_->cancel();  // with the run it has under way
            else
                workflows_->requestCancel();
        }
        return false;
    }
    // Asked and answered during the run: its changes are given up.
    if (closeAfterRun_) return true;
    if (!IsDirty()) return true;
    return prompts_->askYesNo(QLatin1String(kCloseQuestion), Prompts::Tone::Warning);
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    if (FormCloseQuery()) {
        if (startedUp_) WindowMemory(windowStateFile_).save(*this, *grMain_);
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
