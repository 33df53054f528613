#include "app/MainActions.h"

#include "app/Icons.h"

#include <QAction>

namespace tamrik {

namespace {

QAction* makeAction(QObject* owner, const char* name, const QString& caption) {
    auto* action = new QAction(caption, owner);
    action->setObjectName(QLatin1String(name));
    // Buttons show it whole, "..." included; a "&" marks the letter that
    // Alt takes (the main commands, each its own letter).
    action->setIconText(caption);
    return action;
}

}  // namespace

MainActions::MainActions(QObject* owner)
    : hentInnstillinger(makeAction(owner, "actiHentInnstillinger", QStringLiteral("&Hent innstillinger"))),
      oppdaterEndringer(makeAction(owner, "actiOppdaterEndringer", QStringLiteral("&Oppdater endringer..."))),
      forhandsvisEndringer(
          makeAction(owner, "actiForhandsvisEndringer", QStringLiteral("&Forhåndsvis endringer..."))),
      eksporter(makeAction(owner, "actiEksporter", QStringLiteral("&Eksporter..."))),
      newValue(makeAction(owner, "actiNewValue", QStringLiteral("&Ny verdi"))),
      slett(makeAction(owner, "actiDelete", QStringLiteral("&Slett"))),
      ikkeSlett(makeAction(owner, "actiDoNotDelete", QStringLiteral("&Ikke slett"))),
      kopierVerdiTilAlleSomEksisterer(makeAction(owner, "actiKopierVerdiTilAlleSomEksisterer",
                                                 QStringLiteral("Kopier verdi til alle som eksisterer"))),
      kopierEllerLeggTilVerdiTilAlle(makeAction(owner, "actiKopierVerdiTilAlle",
                                                QStringLiteral("Kopier eller legg til verdi til alle"))) {
    hentInnstillinger->setIcon(icons::fetchSettings());
    oppdaterEndringer->setIcon(icons::updateChanges());
    oppdaterEndringer->setEnabled(false);
    forhandsvisEndringer->setEnabled(false);  // follows "Oppdater endringer..."
    QObject::connect(oppdaterEndringer, &QAction::changed, forhandsvisEndringer,
                     [update = oppdaterEndringer, preview = forhandsvisEndringer] {
                         preview->setEnabled(update->isEnabled());
                     });
    newValue->setIcon(icons::newValue());
    slett->setIcon(icons::markForRemoval());
    // The way back from an edit is not obvious from its name: it says so.
    ikkeSlett->setToolTip(QString::fromUtf8(kIkkeSlettTip));
    ikkeSlett->setStatusTip(QString::fromUtf8(kIkkeSlettTip));
}

void MainActions::setBlocked(bool blocked) {
    blocked_ = blocked;
    for (QAction* a : {hentInnstillinger, oppdaterEndringer, kopierVerdiTilAlleSomEksisterer,
                       kopierEllerLeggTilVerdiTilAlle, ikkeSlett})
        a->setEnabled(!blocked);
}

void MainActions::showRowCommands(bool tableHasRows, bool onGroupRow) {
    newValue->setEnabled(!blocked_ && tableHasRows && !onGroupRow);
    slett->setEnabled(!blocked_ && tableHasRows);
    kopierVerdiTilAlleSomEksisterer->setEnabled(!blocked_ && !onGroupRow);
    kopierEllerLeggTilVerdiTilAlle->setEnabled(!blocked_ && !onGroupRow);
}

}  // namespace tamrik
