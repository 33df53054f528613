#pragma once

#include "data/TillFiles.h"
#include "data/TillHistory.h"
#include "data/TillKey.h"

#include <QDateTime>
#include <QStringList>
#include <functional>
#include <optional>

namespace tamrik {

// Whether a till took up what it was sent, as far as its BinaryObject and
// the kept history tell.
enum class TillStateKind {
    Waiting,   // "venter": a file left for the till (by this tool or another) waits
    TakenUp,   // "tatt i bruk": it has published since the last send, and sees exactly what was sent
    Diverges,  // "avviker": it has published since the last send, and sees something else
    NotSent,   // "ikke sendt": no send is kept in the history
    Failed,    // "feil": the till could not be read
};
inline constexpr TillStateKind kTillStateKinds[] = {TillStateKind::Waiting, TillStateKind::TakenUp,
                                                    TillStateKind::Diverges, TillStateKind::NotSent,
                                                    TillStateKind::Failed};

QString tillStateName(TillStateKind kind);

struct TillState {
    TillStateKind kind = TillStateKind::NotSent;
    std::optional<QDateTime> sent;       // the last send kept in the history
    std::optional<QDateTime> published;  // when the till's published file was written
    std::optional<QDateTime> waiting;    // when the waiting file was written
    // Diverges: the settings that differ ("[Printer] Navn"); Waiting without
    // a waiting file: why; Waiting for a file the till has published its own
    // change beside: that the change will be lost; Failed: the failure.
    QStringList differences;
};

// A till's state with the till it is about.
struct TillStateOf {
    TillKey till;
    TillState state;
};

// The state of a till from its files as read now and its kept history.
// `decode` reads a file's bytes as the till's link reads them.
TillState decideTillState(const TillFiles& files, const TillHistory& history, const QString& department,
                          const QString& till, const std::function<QStringList(const QByteArray&)>& decode);
TillState failedTillState(const QString& failure);

// "venter: 2 · tatt i bruk: 5 · avviker: 1 · ikke sendt: 0 · feil: 1"
QString tillStateCounts(const std::vector<TillState>& states);

}  // namespace tamrik
