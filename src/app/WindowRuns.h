#pragma once

#include "app/RolloutDriver.h"
#include "app/SettingsPage.h"
#include "data/Configuration.h"
#include "data/TillCatalogue.h"
#include "data/TillChooser.h"
#include "workbench/TillWorkflows.h"

#include <QObject>
#include <chrono>
#include <memory>

class QWidget;

namespace tamrik {

// The window's runs over the tills: it starts the fetch, the update, a staged
// rollout and a status read, keeps the run it started until it ends (then
// shows its failure), stops one for "Avbryt", and decides whether the window
// may close while one goes on.
class WindowRuns : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kCloseDuringFetchQuestion =
        "Henting av innstillinger fra kassene pågår. Vil du avbryte hentingen og avslutte?";
    static constexpr const char* kCloseDuringRolloutQuestion =
        "Utrullingen venter på at kassene i første bølge skal ta i bruk filen. Vil du avbryte utrullingen og "
        "avslutte? Resten av kassene får ikke endringene.";
    static constexpr const char* kCloseDuringRestoreQuestion =
        "En fil sendes tilbake til en kasse. Vil du avbryte og avslutte? Er filen ikke sendt ennå, blir den "
        "ikke sendt.";
    static constexpr const char* kCloseDuringUpdateQuestion =
        "Oppdatering av kassene pågår. Vil du avbryte oppdateringen og avslutte? "
        "Kasser som ikke er oppdatert ennå, får ikke endringene.";

    // `runCommand` runs a step as the window runs a command (an error box on
    // failure); a staged rollout reads its first wave's states every `rolloutPoll`.
    WindowRuns(const TillWorkflows::Dependencies& dependencies, RolloutDriver::StepRunner runCommand,
               std::chrono::milliseconds rolloutPoll);
    ~WindowRuns() override;

    // A fetch, an update or a status read is under way (a staged rollout's
    // waiting between two of them is not).
    bool running() const { return workflows_.running(); }

    void fetch();
    void update(bool immediateEffect);
    // The first wave as chosen; the rest once the first wave took up its files.
    void startRollout(const RolloutChoice& choice, bool immediateEffect);
    // Whether each till took up what it was sent; nothing while a run (a
    // rollout's reading) is under way.
    void readStates();
    // Sends a kept file back to its till; `ended` follows the run's end
    // (whether or not it sent). A file waiting for the till from someone
    // else is replaced only after a question (No by default), by starting
    // the restore again for exactly that file.
    void restore(const RestoreRequest& request, std::function<void()> ended);

    // "Avbryt": the run under way starts no further till; the tills being
    // worked on finish (each within its time-out). Returns whether a run is
    // now stopping; a rollout that only waits ends at once.
    bool cancel();

    enum class CloseVerdict { NoRun, Close, Stay };
    // Asked when the window is to close: during a run whether to stop it and
    // close (on Yes the run stops and closeRequested() follows its end);
    // the window never closes while a run goes on. NoRun: nothing stands in
    // the way but unsent changes.
    CloseVerdict closeVerdict();

signals:
    // A staged rollout waits for its first wave: how many took up their file.
    void rolloutWaiting(int takenUp, int waveSize, const QString& text);
    // A staged rollout ended; its box is to be shown unless the window is
    // closing (then the end's kind is Failed, with nothing to say).
    void rolloutFinished(const tamrik::RolloutDriver::End& end);
    // A person chose to stop a run and close, and the run has ended.
    void closeRequested();

private:
    void follow(std::unique_ptr<FleetRun> run);
    void stopRun();
    void closeWhenAsked();

    TillWorkflows::Dependencies d_;
    RolloutDriver::StepRunner runCommand_;
    std::chrono::milliseconds rolloutPoll_;
    TillWorkflows workflows_;
    std::unique_ptr<RolloutDriver> rollout_;
    std::unique_ptr<FleetRun> run_;  // a run the window started, until it ends
    bool closeAfterRun_ = false;     // a person chose to stop the run and close
    bool closing_ = false;           // the window closes: a rollout it stops needs no box
};

}  // namespace tamrik
