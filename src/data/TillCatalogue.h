#pragma once

#include <QString>
#include <QVariant>
#include <functional>
#include <optional>
#include <vector>

#include "data/KasseCollection.h"
#include "data/TillChooser.h"
#include "data/TillLink.h"
#include "data/TillList.h"
#include "data/sql/Connection.h"

namespace tamrik {

// One till offered for choice (a row of qryInternkundeKasse). Values are
// kept as read, NULLs included: only a till that is chosen must have them.
struct OfferedTill {
    QVariant ku_id;
    QVariant ku_navn;
    QVariant ku_adresse1;
    QVariant ik_avdelingsnummer;
    QVariant ikk_kassenummer;
    QVariant PK;  // department and till number, trailing blanks removed, joined

    // The till item for this row; a NULL in ku_id, ikk_kassenummer,
    // ik_avdelingsnummer or ku_adresse1 is an error naming the till and column.
    TKasseItem toKasseItem() const;
};

// The till catalogue of the central database: the active tills offered for
// choice, and the connection details of the chosen ones, which become the
// working till list (memKasse).
class TillCatalogue {
public:
    explicit TillCatalogue(sql::Connection& central) : central_(central) {}

    // qryInternkundeKasse: active tills by department and till number.
    std::vector<OfferedTill> tillsOffered() const;

    // Asks `chooser` for the tills. Empty when the person cancelled; throws
    // "Det er ikke valgt noen kasser" when OK came with no till.
    static std::optional<TKasseCollection> SelectTills(TillChooser& chooser);

    // Shows "Lager kasseliste...", lets the person choose tills and, unless
    // cancelled (returns false, nothing touched), calls `emptySettings` (the
    // settings table and everything it knows of the old tills), empties
    // `memKasse` and fills it with each chosen till found in the catalogue,
    // in the order chosen. A till not found is left out silently; a till
    // chosen twice enters once. A NULL in a needed column ends the build
    // with an error naming till and column; the tills before it stay.
    bool BuildTillList(TillChooser& chooser, TillList& memKasse, const std::function<void()>& emptySettings,
                       const StatusSink& showStatus) const;

    // The central server offered no TLS and Encrypt=request let the
    // connection go on without it.
    bool connectedInClear() const { return central_.inClear(); }

private:
    sql::Connection& central_;
};

}  // namespace tamrik
