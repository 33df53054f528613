/*
 * Decides whether a till gets a new settings file during an update, and words the outcome for the
 * log. whyNotSent checks, in order, a failed or empty fetch, an unreadable file, a till with no
 * rows, the grid's column filter, and finally asksNoChange, returning the first reason that
 * applies. sentLine and notSentLine build the log lines, with notSentReason supplying the reason
 * text.
 */
#include "workbench/NotSent.h"

#include "workbench/SeenSettings.h"

namespace tamrik {

QString notSentReason(NotSent why) {
    switch (why) {
        case NotSent::FetchFailed:
            return QStringLiteral("innstillingene kunne ikke hentes");
        case NotSent::NothingRead:
            return QStringLiteral("ingen innstillinger ble lest fra kassen");
        case NotSent::FilterHidesAll:
            return QStringLiteral("autofilteret viser ingen av kassens linjer");
        case NotSent::FilterHidesSome:
            return QStringLiteral("autofilteret viser bare en del av kassens linjer");
        case NotSent::UpdateStopped:
            return QStringLiteral("oppdateringen stoppet");
        case NotSent::Unreadable:
            return QStringLiteral("filen den har");
        case NotSent::Unchanged:
            return QStringLiteral("ingen endringer");
    }
    // Reached only for a value outside the enumeration, giving an empty reason.
    return {};
}

bool asksNoChange(const SettingsWorkbench& workbench, const TillRow& till) {
    const TillBase* base = workbench.fetchedFiles().of(till);
    // Without a fetched file there is nothing to compare against, so the till counts as asking for
    // a change.
    if (!base) return false;
    const SettingsTable& table = workbench.memInnstilling();
    const std::vector<int> recIds = table.rowsOfTill(till.key());
    std::vector<const SettingsRow*> rows;
    rows.reserve(recIds.size());
    bool asksSomething = false;
    for (int recId : recIds) {
        const SettingsRow* row = table.findByRecId(recId);
        rows.push_back(row);
        // With no rows this stays false and the till counts as unchanged; whyNotSent returns
        // NothingRead for that case before calling here.
        asksSomething = asksSomething || row->handlingCode() != HandlingIngenEndring;
    }
    // Rows as read, untouched: the file they were read from is what the till
    // sees, whatever a rewrite of it would tidy up.
    if (!asksSomething) return true;
    // The file's settings as the till reads them are compared with what the rows ask; no first
    // difference means a send would change nothing the till sees.
    return !SeenSettings::ofFile(base->lines.unpacked()).firstDifference(SeenSettings::askedBy(rows));
}

std::optional<NotSent> whyNotSent(const SettingsWorkbench& workbench, const GridRows& grid,
                                  const TillRow& till, UnchangedTills unchanged) {
    // A failed fetch has its own reason; any other kind of not-read is reported as NothingRead.
    if (const auto notRead = workbench.notRead(till))
        return *notRead == SettingsWorkbench::NotRead::FetchFailed ? NotSent::FetchFailed
                                                                   : NotSent::NothingRead;
    if (workbench.unreadable(till)) return NotSent::Unreadable;
    const SettingsTable& table = workbench.memInnstilling();
    const std::vector<int> rows = table.rowsOfTill(till.key());
    if (rows.empty()) return NotSent::NothingRead;
    size_t shown = 0;
    // A recId with no row is not counted, so it makes the till count as partly hidden.
    for (int recId : rows)
        if (const SettingsRow* row = table.findByRecId(recId);
            row != nullptr && grid.columnFilterAdmits(*row))
            ++shown;
    if (shown == 0) return NotSent::FilterHidesAll;
    if (shown < rows.size()) return NotSent::FilterHidesSome;
    // Runs last, after every cheaper check has passed; UpdateStopped is never returned here.
    if (unchanged == UnchangedTills::Skip && asksNoChange(workbench, till)) return NotSent::Unchanged;
    return std::nullopt;
}

QString sentLine(const TillRow& till) {
    return QStringLiteral("Sendt ny TamrikPOS.ini fil avd. %1 kasse %2")
        .arg(till.Ik_Avdelingsnummer, till.tillForMessages());
}

QString notSentLine(const TillRow& till, std::optional<NotSent> why, const QString& detail) {
    QString line = QStringLiteral("Ikke sendt ny TamrikPOS.ini fil avd. %1 kasse %2")
                       .arg(till.Ik_Avdelingsnummer, till.tillForMessages());
    if (why) line += QStringLiteral(": ") + notSentReason(*why);
    // e.g. reason Unchanged with detail "X" gives "... kasse 2: ingen endringer X".
    if (!detail.isEmpty()) line += u' ' + detail;
    return line;
}

}  // namespace tamrik
