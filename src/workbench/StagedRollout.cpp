#include "workbench/StagedRollout.h"

#include "support/Text.h"
#include "workbench/NotSent.h"
#include "workbench/SettingText.h"

#include <QSet>

namespace tamrik {

std::vector<TillKey> firstTillsToSend(const SettingsWorkbench& workbench, const GridRows& grid, int count) {
    std::vector<TillKey> wave;
    const TillList& tills = workbench.memKasse();
    if (!tills.isOpen()) return wave;
    for (int i = 0; i < tills.count() && int(wave.size()) < count; ++i)
        if (!whyNotSent(workbench, grid, tills.at(i))) wave.push_back(tills.at(i).key());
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

QString StagedRollout::nameOf(const TillKey& key) const {
    const TillList& tills = wb_.memKasse();
    for (int i = 0; i < tills.count(); ++i)
        if (tills.at(i).key() == key)
            return tillInMessages(tills.at(i).Ik_Avdelingsnummer, tills.at(i).Ik_Kassenummer);
    return key.kassenummer;
}

std::unique_ptr<FleetRun> StagedRollout::start() {
    QStringList names;
    for (const TillKey& till : plan_.firstWave) names << nameOf(till);
    log_.AddToLog(QStringLiteral("Bølge 1 av utrullingen: %1").arg(names.join(QStringLiteral(", "))), false);
    const QSet<TillKey> wave(plan_.firstWave.begin(), plan_.firstWave.end());
    // The update's questions are asked once, for the whole rollout.
    std::unique_ptr<FleetRun> run = workflows_.startUpdate(immediate_, TillWorkflows::Wave{wave, true});
    if (!run) log_.AddToLog(QStringLiteral("Utrullingen er avbrutt; ingen kasse fikk ny fil."), false);
    return run;
}

void StagedRollout::firstWaveSent() { deadline_ = clock_.now().addMSecs(plan_.wait.count()); }

std::unique_ptr<FleetRun> StagedRollout::startReading() {
    const QSet<TillKey> wave(plan_.firstWave.begin(), plan_.firstWave.end());
    return workflows_.startReadingStates(wave);
}

StagedRollout::Verdict StagedRollout::verdictOn(const std::vector<TillState>& states) {
    takenUp_ = 0;
    QStringList stopped;
    for (size_t i = 0; i < states.size() && i < plan_.firstWave.size(); ++i) {
        const TillState& state = states[i];
        if (state.kind == TillStateKind::TakenUp) ++takenUp_;
        if (state.kind == TillStateKind::Diverges || state.kind == TillStateKind::Failed) {
            QString line = QStringLiteral("Utrullingen stoppet: %1 %2")
                               .arg(nameOf(plan_.firstWave[i]), tillStateName(state.kind));
            if (!state.differences.isEmpty())
                line += QStringLiteral(" (%1)").arg(state.differences.join(QStringLiteral("; ")));
            log_.AddToLog(line, true);
            stopped << nameOf(plan_.firstWave[i]);
        }
    }
    if (!stopped.isEmpty()) {
        stop(QStringLiteral("en kasse i første bølge tok ikke filen i bruk"));
        return Verdict::Stopped;
    }
    if (takenUp_ == int(plan_.firstWave.size())) return Verdict::TakenUp;
    if (clock_.now() >= deadline_) {
        for (size_t i = 0; i < states.size() && i < plan_.firstWave.size(); ++i)
            if (states[i].kind != TillStateKind::TakenUp)
                log_.AddToLog(
                    QStringLiteral("Utrullingen stoppet: %1 tok ikke filen i bruk innen %2")
                        .arg(nameOf(plan_.firstWave[i]), deadline_.toString(QStringLiteral("HH:mm"))),
                    true);
        stop(QStringLiteral("ventetiden gikk ut"));
        return Verdict::Stopped;
    }
    return Verdict::Waiting;
}

std::unique_ptr<FleetRun> StagedRollout::sendTheRest() {
    QSet<TillKey> rest;
    const TillList& tills = wb_.memKasse();
    const QSet<TillKey> wave(plan_.firstWave.begin(), plan_.firstWave.end());
    for (int i = 0; i < tills.count(); ++i)
        if (!wave.contains(tills.at(i).key())) rest.insert(tills.at(i).key());
    log_.AddToLog(
        QStringLiteral("Første bølge har tatt i bruk filen; sender til de %1 andre kassene").arg(rest.size()),
        false);
    if (rest.isEmpty()) return nullptr;
    return workflows_.startUpdate(immediate_, TillWorkflows::Wave{rest, false});
}

void StagedRollout::cancel() { stop(QStringLiteral("avbrutt")); }

void StagedRollout::stop(const QString& why) {
    QStringList unsent;
    const TillList& tills = wb_.memKasse();
    const QSet<TillKey> wave(plan_.firstWave.begin(), plan_.firstWave.end());
    for (int i = 0; i < tills.count(); ++i)
        if (!wave.contains(tills.at(i).key()))
            unsent << tillInMessages(tills.at(i).Ik_Avdelingsnummer, tills.at(i).Ik_Kassenummer);
    log_.AddToLog(
        QStringLiteral("Utrullingen stoppet (%1); %2 kasser fikk ikke ny TamrikPOS.ini fil%3")
            .arg(why)
            .arg(unsent.size())
            .arg(unsent.isEmpty() ? QString() : QStringLiteral(": ") + unsent.join(QStringLiteral(", "))),
        true);
}

QString StagedRollout::progress() const {
    return QStringLiteral("bølge 1: %1 av %2 har tatt i bruk, venter inntil %3")
        .arg(takenUp_)
        .arg(plan_.firstWave.size())
        .arg(deadline_.toString(QStringLiteral("HH:mm")));
}

}  // namespace tamrik
