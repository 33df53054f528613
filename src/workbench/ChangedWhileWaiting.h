#pragma once

#include "data/TillFiles.h"
#include "data/TillHistory.h"
#include "workbench/SeenSettings.h"

#include <QStringList>
#include <functional>
#include <optional>

namespace tamrik {

// A till that publishes a file of its own while a file from this tool waits
// for it has changed something at the till: taking the waiting file up
// replaces the till's file, and with it that change. Known for a waiting
// file whose send is kept in the history with the file the till had
// published then.
struct ChangedWhileWaiting {
    SeenSettings publishedThen;  // when the waiting file was stored
    SeenSettings publishedNow;
    QStringList settings;  // "[Scanner] Timeout": what the till changed since
};

std::optional<ChangedWhileWaiting> changedWhileWaiting(
    const TillFiles& files, const TillHistory& history, const QString& department, const QString& till,
    const std::function<QStringList(const QByteArray&)>& decode);

// The settings on which two pictures differ ("[Printer] Navn"), in the
// order of `a`, then those only `b` has.
QStringList settingsThatDiffer(const SeenSettings& a, const SeenSettings& b);

// "kassen har endret [Scanner] Timeout etter sendingen; endringen går tapt
// når filen tas i bruk"
QString lostOnTakeUpText(const QStringList& settings);

}  // namespace tamrik
