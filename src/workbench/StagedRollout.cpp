/*
 * Runs a rollout in two waves: a first wave of tills gets the new settings file, and the rest
 * follow only once every till in that wave has taken it up before a deadline. The free functions
 * choose the first wave, either the first sendable tills of the working till list or tills the
 * caller names. A StagedRollout is driven in order: start sends the first wave, firstWaveSent sets
 * the deadline, startReading and verdictOn repeat while the verdict is Waiting, and sendTheRest
 * follows a TakenUp verdict. stop, reached from verdictOn or cancel, logs which tills were left
 * without a file and keeps the report.
 */
#include "workbench/StagedRollout.h"

#include "support/Error.h"
#include "support/Text.h"
#include "workbench/NotSent.h"
#include "workbench/SettingText.h"

#include <QHash>
#include <QSet>

namespace tamrik {

// Walks the working till list in its own order and keeps each till that whyNotSent gives no reason
// against, stopping at count tills; a closed list, or a count of zero or less, gives an empty
// wave.
std::vector<TillKey> firstTillsToSend(const SettingsWorkbench& workbench, const GridRows& grid, int count,
                                      UnchangedTills unchanged) {
    std::vector<TillKey> wave;
    const TillList& tills = workbench.memKasse();
    if (!tills.isOpen()) return wave;
    for (int i = 0; i < tills.count() && int(wave.size()) < count; ++i)
        if (!whyNotSent(workbench, grid, tills.at(i), unchanged)) wave.push_back(tills.at(i).key());
    return wave;
}

// Keeps the caller's order and drops repeated keys; the first named till that is not in the
// working till list, or that would get no file, throws an Error naming it, so no partial wave is
// returned.
std::vector<TillKey> namedFirstWave(const SettingsWorkbench& workbench, const GridRows& grid,
                                    const std::vector<TillKey>& named, UnchangedTills unchanged) {
    std::vector<TillKey> wave;
    QSet<TillKey> taken;
    const TillList& tills = workbench.memKasse();
    for (const TillKey& key : named) {
        if (taken.contains(key)) continue;
        const TillRow* till = nullptr;
        // A closed till list finds no till, so every named key then throws.
        for (int i = 0; tills.isOpen() && i < tills.count() && !till; ++i)
            if (tills.at(i).key() == key) till = &tills.at(i);
        if (!till)
            throw Error(QStringLiteral("Kassen er ikke blant de hentede kassene: %1").arg(key.kassenummer));
        if (const std::optional<NotSent> why = whyNotSent(workbench, grid, *till, unchanged))
            throw Error(QStringLiteral("%1 kan ikke være i første bølge: den får ingen ny fil (%2)")
                            .arg(tillInMessages(till->Ik_Avdelingsnummer, till->Ik_Kassenummer),
                                 notSentReason(*why)));
        taken.insert(key);
        wave.push_back(key);
    }
    return wave;
}

StagedRollout::StagedRollout(TillWorkflows& workflows, SettingsWorkbench& workbench, ActivityLog& log,
                             RolloutPlan plan, bool immediateEffect)
    : workflows_(workflows),
      wb_(workbench),
      log_(log),
      plan_(std::move(plan)),
      immediate_(immediateEffect),
      clock_(workflows.clock()) {}

// Falls back to the bare till number when the key is not in the working till list.
QString StagedRollout::nameOf(const TillKey& key) const {
    const TillList& tills = wb_.memKasse();
    for (int i = 0; i < tills.count(); ++i)
        if (tills.at(i).key() == key)
            return tillInMessages(tills.at(i).Ik_Avdelingsnummer, tills.at(i).Ik_Kassenummer);
    return key.kassenummer;
}

// Logs the wave and asks the update's questions once, with a text saying how many more tills
// follow and within how many minutes; when the update does not start it logs that nothing was sent
// and returns null.
std::unique_ptr<FleetRun> StagedRollout::start() {
    QStringList names;
    for (const TillKey& till : plan_.firstWave) names << nameOf(till);
    log_.AddToLog(QStringLiteral("Bølge 1 av utrullingen: %1").arg(names.join(QStringLiteral(", "))), false);
    const QSet<TillKey> wave(plan_.firstWave.begin(), plan_.firstWave.end());
    // The update's questions are asked once, for the whole rollout: the
    // question says what comes after the first wave.
    const int minutes = int(std::chrono::duration_cast<std::chrono::minutes>(plan_.wait).count());
    // rest counts the tills outside the first wave that would get a file; 0 picks the text with no
    // follow-up, 1 is written "1 kasse", and 4 becomes "4 kasser".
    const int rest = restGettingAFile();
    // The minutes are plan_.wait cut down to whole minutes, so 90 seconds reads as 1.
    const QString followedBy =
        rest == 0
            ? QStringLiteral("De får den først; utrullingen venter inntil %1 min på at de tar den i bruk.")
                  .arg(minutes)
            : QStringLiteral("De får den først, så %1 til når de har tatt i bruk filen, innen %2 min.")
                  .arg(rest == 1 ? QStringLiteral("1 kasse") : QStringLiteral("%1 kasser").arg(rest))
                  .arg(minutes);
    std::unique_ptr<FleetRun> run =
        workflows_.startUpdate(immediate_, TillWorkflows::Wave{wave, true, plan_.unchanged, followedBy});
    if (!run) log_.AddToLog(QStringLiteral("Utrullingen er avbrutt; ingen kasse fikk ny fil."), false);
    return run;
}

void StagedRollout::firstWaveSent() {
    // The deadline counts from when the first wave is reported sent, not from start; verdictOn and
    // progress both read it, so this call must come before them.
    deadline_ = clock_.now().addMSecs(plan_.wait.count());
    // The update's own closing line counts the first wave only.
    log_.AddToLog(QStringLiteral("Første bølge er sendt; resten sendes når de %1 kassene har tatt i bruk "
                                 "filen, innen %2")
                      .arg(plan_.firstWave.size())
                      .arg(deadline_.toString(QStringLiteral("HH:mm"))),
                  false);
}

// Reads the states of the first-wave tills only.
std::unique_ptr<FleetRun> StagedRollout::startReading() {
    const QSet<TillKey> wave(plan_.firstWave.begin(), plan_.firstWave.end());
    return workflows_.startReadingStates(wave);
}

StagedRollout::Verdict StagedRollout::verdictOn(const std::vector<TillStateOf>& states) {
    // Joined by till: the reading comes back in the till list's order, not the wave's.
    QHash<TillKey, TillState> stateOf;
    for (const TillStateOf& read : states) stateOf.insert(read.till, read.state);
    // A first-wave till missing from the reading counts as failed, so it stops the rollout just as
    // a diverging till does.
    const auto stateOfTill = [&stateOf](const TillKey& till) {
        return stateOf.value(till, failedTillState(QStringLiteral("kassen ble ikke lest")));
    };
    // Counted afresh on each reading; progress shows the last count.
    takenUp_ = 0;
    QStringList stopped;  // "avd. 10 kasse 1 avviker"
    QStringList seen;     // what each of them sees, for a person
    for (const TillKey& till : plan_.firstWave) {
        const TillState state = stateOfTill(till);
        if (state.kind == TillStateKind::TakenUp) ++takenUp_;
        if (state.kind == TillStateKind::Diverges || state.kind == TillStateKind::Failed) {
            QString line =
                QStringLiteral("Utrullingen stoppet: %1 %2").arg(nameOf(till), tillStateName(state.kind));
            if (!state.differences.isEmpty())
                line += QStringLiteral(" (%1)").arg(state.differences.join(QStringLiteral("; ")));
            log_.AddToLog(line, true);
            const QString named = QStringLiteral("%1 %2").arg(nameOf(till), tillStateName(state.kind));
            stopped << named;
            seen << (state.kind == TillStateKind::Diverges
                         ? QStringLiteral(
                               "%1: kassen tok filen i bruk, men ser noe annet enn den ble sendt%2")
                               .arg(named, state.differences.isEmpty()
                                               ? QString()
                                               : QStringLiteral(" (%1)").arg(
                                                     state.differences.join(QStringLiteral("; "))))
                         : QStringLiteral("%1: %2").arg(named, state.differences.join(QStringLiteral("; "))));
        }
    }
    // Any diverging or failed till stops the rollout before the deadline is looked at, even when
    // every other till took the file up.
    if (!stopped.isEmpty()) {
        stop(stopped.join(QStringLiteral(", ")), seen.join(QLatin1Char('\n')));
        return Verdict::Stopped;
    }
    // Example: a wave of 3 with 2 taken up and 1 still waiting is Waiting before the deadline, and
    // Stopped, listing the waiting till, from the deadline on.
    if (takenUp_ == int(plan_.firstWave.size())) return Verdict::TakenUp;
    if (clock_.now() >= deadline_) {
        QStringList late;
        for (const TillKey& till : plan_.firstWave)
            if (const TillState state = stateOfTill(till); state.kind != TillStateKind::TakenUp) {
                log_.AddToLog(QStringLiteral("Utrullingen stoppet: %1 tok ikke filen i bruk innen %2")
                                  .arg(nameOf(till), deadline_.toString(QStringLiteral("HH:mm"))),
                              true);
                late << QStringLiteral("%1 (%2)").arg(nameOf(till), tillStateName(state.kind));
            }
        stop(QStringLiteral("ventetiden gikk ut"),
             QStringLiteral("Ventetiden gikk ut kl. %1 før disse kassene i første bølge tok filen i bruk: %2")
                 .arg(deadline_.toString(QStringLiteral("HH:mm")), late.join(QStringLiteral(", "))));
        return Verdict::Stopped;
    }
    return Verdict::Waiting;
}

std::unique_ptr<FleetRun> StagedRollout::sendTheRest() {
    QSet<TillKey> rest;
    const TillList& tills = wb_.memKasse();
    const QSet<TillKey> wave(plan_.firstWave.begin(), plan_.firstWave.end());
    // The rest are sent as the first wave was, without asking again.
    const UnchangedTills unchanged = workflows_.lastUnchangedChoice();
    int gettingAFile = 0;  // the line counts only these, as the question did
    // Every till outside the first wave goes into the rest, also those whyNotSent gives a reason
    // against; only the count in the log leaves those out.
    for (int i = 0; i < tills.count(); ++i) {
        if (wave.contains(tills.at(i).key())) continue;
        rest.insert(tills.at(i).key());
        if (!workflows_.whyNotSent(tills.at(i), unchanged)) ++gettingAFile;
    }
    log_.AddToLog(QStringLiteral("Første bølge har tatt i bruk filen; sender til de %1 andre kassene")
                      .arg(gettingAFile),
                  false);
    // With no till outside the first wave nothing is started and null is returned, after the line
    // with a count of 0 has been logged.
    if (rest.isEmpty()) return nullptr;
    // Unlike start, the wave is passed with false and no follow-up text, and with the workflows'
    // last unchanged-tills choice rather than plan_.unchanged.
    return workflows_.startUpdate(immediate_, TillWorkflows::Wave{rest, false, unchanged, {}});
}

// Cancelling logs and reports the same way as any other stop.
void StagedRollout::cancel() { stop(QStringLiteral("avbrutt"), QStringLiteral("Utrullingen ble avbrutt.")); }

QStringList StagedRollout::restWithAFile() const {
    // A till that could never be sent (not fetched, unreadable, hidden in
    // part) or whose rows ask for nothing was never going to get a file.
    QStringList rest;
    const TillList& tills = wb_.memKasse();
    const QSet<TillKey> wave(plan_.firstWave.begin(), plan_.firstWave.end());
    // Judged with plan_.unchanged; a closed till list gives no tills.
    for (int i = 0; tills.isOpen() && i < tills.count(); ++i) {
        const TillRow& till = tills.at(i);
        if (wave.contains(till.key()) || workflows_.whyNotSent(till, plan_.unchanged)) continue;
        rest << tillInMessages(till.Ik_Avdelingsnummer, till.Ik_Kassenummer);
    }
    return rest;
}

int StagedRollout::restGettingAFile() const { return int(restWithAFile().size()); }

// Example: two unsent tills log "2 kasser fikk ikke ny TamrikPOS.ini fil: " followed by both
// names, and the same text ends the kept report; with none, the report is kept exactly as given.
void StagedRollout::stop(const QString& why, const QString& report) {
    const QStringList unsent = restWithAFile();
    const QString left =
        QStringLiteral("%1 fikk ikke ny TamrikPOS.ini fil%2")
            .arg(unsent.size() == 1 ? QStringLiteral("1 kasse")
                                    : QStringLiteral("%1 kasser").arg(unsent.size()))
            .arg(unsent.isEmpty() ? QString() : QStringLiteral(": ") + unsent.join(QStringLiteral(", ")));
    log_.AddToLog(QStringLiteral("Utrullingen stoppet (%1); %2").arg(why, left), true);
    stopReport_ = unsent.isEmpty() ? report : report + QStringLiteral("\n\n") + left + QLatin1Char('.');
}

// Shows the count from the last verdictOn against the wave size, for example "bølge 1: 2 av 3 har
// tatt i bruk", with the deadline as hours and minutes.
QString StagedRollout::progress() const {
    return QStringLiteral("bølge 1: %1 av %2 har tatt i bruk, venter inntil %3")
        .arg(takenUp_)
        .arg(plan_.firstWave.size())
        .arg(deadline_.toString(QStringLiteral("HH:mm")));
}

}  // namespace tamrik
