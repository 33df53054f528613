#pragma once

class QAction;
class QObject;

namespace tamrik {

// The window's commands as actions: the buttons, the grid's menu and its keys
// all trigger these, so enabling one enables it everywhere.
class MainActions {
public:
    // "Ikke slett" takes an edit back as well as a removal.
    static constexpr const char* kIkkeSlettTip =
        "Tar tilbake endringen på de valgte linjene: en ny verdi eller en sletting blir til «Ingen endring», "
        "og kassen beholder verdien den har";

    explicit MainActions(QObject* owner);

    // While the update writes the tills, nothing may change the table or
    // start another run.
    void setBlocked(bool blocked);
    bool blocked() const { return blocked_; }
    // The commands act on what the person sees highlighted: on a group row
    // there is no setting for "Ny verdi" or the copy commands to start from.
    void showRowCommands(bool tableHasRows, bool onGroupRow);

    QAction* hentInnstillinger;
    QAction* oppdaterEndringer;  // disabled until a till has been fetched
    QAction* forhandsvisEndringer;
    QAction* eksporter;
    QAction* newValue;
    QAction* slett;
    QAction* ikkeSlett;
    QAction* kopierVerdiTilAlleSomEksisterer;
    QAction* kopierEllerLeggTilVerdiTilAlle;

private:
    bool blocked_ = false;
};

}  // namespace tamrik
