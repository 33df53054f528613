#include "data/TillCatalogue.h"

#include "data/sql/Query.h"
#include "support/Error.h"
#include "support/Text.h"

namespace tamrik {

namespace {

[[noreturn]] void throwMissing(const QString& department, const QString& till, const char* column) {
    throw Error(QStringLiteral("Kasse %1 på avdeling %2 mangler verdi i %3")
                    .arg(till, department, QLatin1String(column)));
}

QString textOrEmpty(const QVariant& v) { return v.isNull() ? QString() : v.toString(); }

}  // namespace

TKasseItem OfferedTill::toKasseItem() const {
    const QString department = text::trimmed(textOrEmpty(ik_avdelingsnummer));
    const QString till = text::trimmed(textOrEmpty(ikk_kassenummer));
    TKasseItem item;
    if (ku_id.isNull()) throwMissing(department, till, "ku_id");
    bool ok = false;
    item.Ik_Ku_ID = ku_id.toInt(&ok);
    if (!ok) throw Error(QStringLiteral("'%1' is not a valid integer value").arg(ku_id.toString()));
    if (ikk_kassenummer.isNull()) throwMissing(department, till, "ikk_kassenummer");
    item.Kassenr = ikk_kassenummer.toString();
    if (ik_avdelingsnummer.isNull()) throwMissing(department, till, "ik_avdelingsnummer");
    item.Avdnr = ik_avdelingsnummer.toString();
    if (ku_adresse1.isNull()) throwMissing(department, till, "ku_adresse1");
    item.AvdNavn = ku_adresse1.toString();
    return item;
}

std::vector<OfferedTill> TillCatalogue::tillsOffered() const {
    central_.beginExchange();  // the catalogue stays open between reads
    sql::Query query(central_, central_.sqlText(sql::Statement::TillsOffered));
    query.open();
    std::vector<OfferedTill> tills;
    tills.reserve(size_t(query.rowCount()));
    for (query.first(); !query.atEnd(); query.next()) {
        tills.push_back({query.value(QStringLiteral("ku_id")), query.value(QStringLiteral("ku_navn")),
                         query.value(QStringLiteral("ku_adresse1")),
                         query.value(QStringLiteral("ik_avdelingsnummer")),
                         query.value(QStringLiteral("ikk_kassenummer")), query.value(QStringLiteral("PK"))});
    }
    return tills;
}

std::optional<TKasseCollection> TillCatalogue::SelectTills(TillChooser& chooser) {
    TKasseCollection tills;
    if (!chooser.Execute(tills)) return std::nullopt;
    if (tills.isEmpty()) throw Error(QStringLiteral("Det er ikke valgt noen kasser"));
    return tills;
}

bool TillCatalogue::BuildTillList(TillChooser& chooser, TillList& memKasse,
                                  const std::function<void()>& emptySettings,
                                  const StatusSink& showStatus) const {
    if (showStatus) showStatus(QStringLiteral("Lager kasseliste..."));
    const std::optional<TKasseCollection> tills = SelectTills(chooser);
    if (!tills) return false;

    if (emptySettings) emptySettings();
    memKasse.empty();

    central_.beginExchange();  // the catalogue stays open between reads
    sql::Query msqryKasser(central_, central_.sqlText(sql::Statement::TillsWithConnectionDetails));
    msqryKasser.open();
    for (const TKasseItem& item : *tills) {
        if (!msqryKasser.locate(QStringLiteral("Ikk_Ik_Ku_ID"), QString::number(item.Ik_Ku_ID),
                                QStringLiteral("Ikk_Kassenummer"), item.Kassenr, Qt::CaseInsensitive)) {
            continue;
        }
        // The row is built whole before it is appended, so a NULL leaves no
        // half-filled till behind.
        TillRow row;
        row.Ik_Ku_Id = item.Ik_Ku_ID;
        row.Ik_Avdelingsnummer = item.Avdnr;
        row.Ik_Kassenummer = item.Kassenr;
        row.Ku_Adresse1 = item.AvdNavn;
        const auto required = [&](const char* column) {
            const QString name = QLatin1String(column);
            if (msqryKasser.isNull(name))
                throwMissing(row.departmentForMessages(), row.tillForMessages(), column);
            return name;
        };
        row.Ikk_Server = msqryKasser.text(required("Ikk_Server"));
        row.Ikk_Database = msqryKasser.text(required("Ikk_Database"));
        row.Ikk_Brukernavn = msqryKasser.text(required("Ikk_Brukernavn"));
        row.Ikk_Passord = msqryKasser.text(required("Ikk_Passord"));
        row.Ikk_AutentiseringType = msqryKasser.integer(required("Ikk_AutentiseringType"));
        if (!msqryKasser.isNull(QStringLiteral("Ikk_Provider"))) {
            row.Ikk_Provider = msqryKasser.integer(QStringLiteral("Ikk_Provider"));
        }
        (void)memKasse.append(row);  // a till chosen twice enters once
    }
    return true;
}

}  // namespace tamrik
