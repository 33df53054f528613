#include "app/SettingsPage.h"

#include "app/Icons.h"
#include "app/MainActions.h"
#include "ui/SettingsGrid.h"
#include "ui/SettingsGridView.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace tamrik {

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

QCheckBox* checkBox(const QString& caption, QWidget* parent, const char* name, QRect geometry) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(QLatin1String(name));
    box->setGeometry(geometry);
    return box;
}

}  // namespace

SettingsPage::SettingsPage(const MainActions& actions, SettingsTable& table, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("tsInnstillinger"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    layout->setSpacing(kMargin);
    layout->addWidget(createTopBox(actions));
    layout->addWidget(createActionsBox(actions));
    grMain_ = new SettingsGrid(table, this);
    grMain_->setObjectName(QStringLiteral("grMain"));
    layout->addWidget(grMain_, 1);
    btnGroup_->setMenu(grMain_->pmGroup());

    // The grid's menu items and keys run the window's commands.
    const auto follows = [](QAction* item, QAction* command) {
        connect(item, &QAction::triggered, command, &QAction::trigger);
        connect(command, &QAction::enabledChanged, item, &QAction::setEnabled);
    };
    follows(grMain_->pmiKopierVerdiTilAlle(), actions.kopierVerdiTilAlleSomEksisterer);
    follows(grMain_->pmiKopierEllerLeggTilVerdiTilAlle(), actions.kopierEllerLeggTilVerdiTilAlle);
    connect(grMain_->viewMain(), &SettingsGridView::deleteKeyPressed, actions.slett, &QAction::trigger);
    connect(grMain_->viewMain(), &SettingsGridView::insertKeyPressed, actions.newValue, &QAction::trigger);
    // The way back from an edit, where a person looks for it: on the row.
    QAction* undo = grMain_->pmMain()->addAction(QStringLiteral("Ikke slett (ta tilbake endringen)"));
    undo->setObjectName(QStringLiteral("pmiIkkeSlett"));
    undo->setToolTip(actions.ikkeSlett->toolTip());
    follows(undo, actions.ikkeSlett);
    grMain_->pmMain()->addSeparator();
    pmiHistorikk_ = grMain_->pmMain()->addAction(QStringLiteral("Historikk for kassen..."));
    pmiHistorikk_->setObjectName(QStringLiteral("pmiHistorikk"));
}

QWidget* SettingsPage::createTopBox(const MainActions& actions) {
    gboxTop_ = new QGroupBox(this);
    gboxTop_->setObjectName(QStringLiteral("gboxTop"));
    gboxTop_->setFixedHeight(105);

    imgLogo_ = new QLabel(gboxTop_);
    imgLogo_->setObjectName(QStringLiteral("imgLogo"));
    imgLogo_->setPixmap(icons::picture48());
    imgLogo_->setGeometry(12, 22, 48, 48);

    btnHentInnstillinger_ =
        actionButton(actions.hentInnstillinger, gboxTop_, "btnHentInnstillinger", QRect(72, 14, 146, 49), 32);
    btnOppdaterEndringer_ = actionButton(actions.oppdaterEndringer, gboxTop_, "btnOppdaterEndringer",
                                         QRect(224, 14, 169, 49), 32);
    btnForhandsvis_ =
        actionButton(actions.forhandsvisEndringer, gboxTop_, "btnForhandsvis", QRect(405, 62, 190, 25), 0);

    cbImmediateUpgrade_ = checkBox(QStringLiteral("Umiddelbar virkning"), gboxTop_, "cbImmediateUpgrade",
                                   QRect(226, 68, 169, 21));
    cbVisKunEndredeLinjer_ = checkBox(QStringLiteral("Vis kun linjer med endringer"), gboxTop_,
                                      "cbVisKunEndredeLinjer", QRect(405, 28, 220, 21));

    cbFoersteBoelge_ =
        checkBox(QStringLiteral("Send først til"), gboxTop_, "cbFoersteBoelge", QRect(640, 16, 110, 21));
    cbFoersteBoelge_->setToolTip(
        QStringLiteral("Trinnvis utrulling: de første kassene får filen først; resten sendes når alle de "
                       "første har tatt den i bruk"));
    edFoersteBoelge_ = new QSpinBox(gboxTop_);
    edFoersteBoelge_->setObjectName(QStringLiteral("edFoersteBoelge"));
    edFoersteBoelge_->setRange(1, 9999);
    edFoersteBoelge_->setValue(5);
    edFoersteBoelge_->setSuffix(QStringLiteral(" kasser"));
    edFoersteBoelge_->setGeometry(752, 15, 100, 23);
    cbValgteKasser_ = checkBox(QStringLiteral("de valgte kassene i stedet"), gboxTop_, "cbValgteKasser",
                               QRect(658, 40, 200, 21));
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

QWidget* SettingsPage::createActionsBox(const MainActions& actions) {
    gboxHandlinger_ = new QGroupBox(QStringLiteral("Handlinger"), this);
    gboxHandlinger_->setObjectName(QStringLiteral("gboxHandlinger"));
    gboxHandlinger_->setFixedHeight(50);

    btnNewValue_ = actionButton(actions.newValue, gboxHandlinger_, "btnNewValue", QRect(11, 18, 126, 25), 16);
    btnSlett_ = actionButton(actions.slett, gboxHandlinger_, "btnSlett", QRect(147, 18, 126, 25), 16);
    btnIkkeSlett_ =
        actionButton(actions.ikkeSlett, gboxHandlinger_, "btnIkkeSlett", QRect(285, 18, 126, 25), 0);
    btnEksporter_ =
        actionButton(actions.eksporter, gboxHandlinger_, "btnEksporter", QRect(563, 18, 126, 25), 0);

    btnGroup_ = new QToolButton(gboxHandlinger_);
    btnGroup_->setObjectName(QStringLiteral("btnGroup"));
    btnGroup_->setText(QStringLiteral("&Gruppering"));
    btnGroup_->setPopupMode(QToolButton::InstantPopup);
    btnGroup_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    btnGroup_->setFocusPolicy(Qt::StrongFocus);
    btnGroup_->setGeometry(427, 18, 126, 25);

    // Ny verdi, Slett, Gruppering, Ikke slett.
    setTabOrder(btnNewValue_, btnSlett_);
    setTabOrder(btnSlett_, btnGroup_);
    setTabOrder(btnGroup_, btnIkkeSlett_);
    return gboxHandlinger_;
}

bool SettingsPage::immediateEffect() const { return cbImmediateUpgrade_->isChecked(); }

RolloutChoice SettingsPage::rolloutChoice() const {
    return {cbFoersteBoelge_->isChecked(), cbValgteKasser_->isChecked(), edFoersteBoelge_->value(),
            std::chrono::minutes(edVentMinutter_->value())};
}

void SettingsPage::setEditingBlocked(bool blocked) {
    // Regrouping changes the order the update writes the files in.
    btnGroup_->setEnabled(!blocked);
    cbVisKunEndredeLinjer_->setEnabled(!blocked);
    cbImmediateUpgrade_->setEnabled(!blocked);
    grMain_->setEnabled(!blocked);
}

}  // namespace tamrik
