#include "workbench/TillState.h"

#include "workbench/ChangedWhileWaiting.h"
#include "workbench/SeenSettings.h"

#include <algorithm>

namespace tamrik {

namespace {

// Whether a send kept as pending (its run ended between keeping it and
// marking it sent) reached the till: the file waiting for it is that very
// file, or nothing waits and the till has published since a file in which
// it sees exactly what was sent. Otherwise it was never committed, or the
// till has moved on from it since; either way it is not the send to judge by.
bool pendingSendReached(const HistoryEntry& pending, const QByteArray& bytes, const TillFiles& files,
                        const std::function<QStringList(const QByteArray&)>& decode) {
    if (files.waiting) return files.waiting->bytes == bytes;
    if (!files.published || !files.published->writtenAt.isValid() ||
        files.published->writtenAt < pending.time)
        return false;
    return settingsThatDiffer(SeenSettings::ofFile(decode(files.published->bytes)),
                              SeenSettings::ofFile(decode(bytes)))
        .isEmpty();
}

// The last send kept in the history that reached the till: the last one
// marked sent, or a later pending one that the till's rows confirm.
std::optional<HistoryEntry> lastSend(const TillFiles& files, const TillHistory& history,
                                     const QString& department, const QString& till,
                                     const std::function<QStringList(const QByteArray&)>& decode) {
    const std::vector<HistoryEntry> entries = history.entries(department, till);
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if (it->direction != HistoryDirection::Sent) continue;
        if (!it->pending) return *it;
        if (pendingSendReached(*it, history.read(department, till, it->fileName), files, decode)) return *it;
    }
    return std::nullopt;
}

}  // namespace

QString tillStateName(TillStateKind kind) {
    switch (kind) {
        case TillStateKind::Waiting:
            return QStringLiteral("venter");
        case TillStateKind::TakenUp:
            return QStringLiteral("tatt i bruk");
        case TillStateKind::Diverges:
            return QStringLiteral("avviker");
        case TillStateKind::NotSent:
            return QStringLiteral("ikke sendt");
        case TillStateKind::Failed:
            return QStringLiteral("feil");
    }
    return {};
}

TillState decideTillState(const TillFiles& files, const TillHistory& history, const QString& department,
                          const QString& till, const std::function<QStringList(const QByteArray&)>& decode) {
    TillState state;
    if (files.published && files.published->writtenAt.isValid()) state.published = files.published->writtenAt;
    if (files.waiting && files.waiting->writtenAt.isValid()) state.waiting = files.waiting->writtenAt;

    const std::optional<HistoryEntry> lastSent = lastSend(files, history, department, till, decode);
    if (lastSent) state.sent = lastSent->time;

    if (files.waiting) {
        state.kind = TillStateKind::Waiting;
        if (const auto changed = changedWhileWaiting(files, history, department, till, decode))
            state.differences << lostOnTakeUpText(changed->settings);
        return state;
    }
    if (!lastSent) {
        state.kind = TillStateKind::NotSent;
        return state;
    }
    if (!files.published || !state.published || *state.published < lastSent->time) {
        // Taken away, but not published again yet: not known to be in use.
        state.kind = TillStateKind::Waiting;
        state.differences << QStringLiteral("kassen har ikke publisert siden sendingen");
        return state;
    }
    const SeenSettings sent =
        SeenSettings::ofFile(decode(history.read(department, till, lastSent->fileName)));
    const SeenSettings seen = SeenSettings::ofFile(decode(files.published->bytes));
    state.differences = settingsThatDiffer(seen, sent);
    state.kind = state.differences.isEmpty() ? TillStateKind::TakenUp : TillStateKind::Diverges;
    return state;
}

TillState failedTillState(const QString& failure) {
    TillState state;
    state.kind = TillStateKind::Failed;
    state.differences << failure;
    return state;
}

QString tillStateCounts(const std::vector<TillState>& states) {
    QStringList parts;
    for (TillStateKind kind : kTillStateKinds)
        parts << QStringLiteral("%1: %2")
                     .arg(tillStateName(kind))
                     .arg(std::count_if(states.begin(), states.end(),
                                        [kind](const TillState& s) { return s.kind == kind; }));
    return parts.join(QStringLiteral(" · "));
}

}  // namespace tamrik
