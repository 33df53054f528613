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
        case NotSent::AlreadySent:
            return QStringLiteral("har allerede fått filen, ingen nye endringer");
    }
    return {};
}

std::optional<NotSent> whyNotSent(const SettingsWorkbench& workbench, const GridRows& grid,
                                  const TillRow& till) {
    if (const auto notRead = workbench.notRead(till))
        return *notRead == SettingsWorkbench::NotRead::FetchFailed ? NotSent::FetchFailed
                                                                   : NotSent::NothingRead;
    if (workbench.unreadable(till)) return NotSent::Unreadable;
    const SettingsTable& table = workbench.memInnstilling();
    const std::vector<int> rows = table.rowsOfTill(till.key());
    if (rows.empty()) return NotSent::NothingRead;
    size_t shown = 0;
    for (int recId : rows)
        if (const SettingsRow* row = table.findByRecId(recId);
            row != nullptr && grid.columnFilterAdmits(*row))
            ++shown;
    if (shown == 0) return NotSent::FilterHidesAll;
    if (shown < rows.size()) return NotSent::FilterHidesSome;
    // Sending the same file again would only restart the till for nothing.
    if (const TillBase* base = workbench.fetchedFiles().of(till); base && base->sentSinceFetch) {
        std::vector<const SettingsRow*> tillRows;
        tillRows.reserve(rows.size());
        for (int recId : rows) tillRows.push_back(table.findByRecId(recId));
        if (!SeenSettings::ofFile(base->lines.unpacked()).firstDifference(SeenSettings::askedBy(tillRows)))
            return NotSent::AlreadySent;
    }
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
    if (!detail.isEmpty()) line += u' ' + detail;
    return line;
}

}  // namespace tamrik
