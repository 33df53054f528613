#pragma once

// Helpers for tests that run on a demo fleet (the test target links `tools`).

#include "data/KasseCollection.h"
#include "data/TillChooser.h"
#include "data/sql/ConnectionSettings.h"
#include "fleet/DemoFleet.h"
#include "support/Error.h"

#include <QFileInfo>

#include <optional>
#include <vector>

namespace tamrik::testing {

// The selection dialog's item for a till of the fleet.
inline TKasseItem kasseItemOf(const tools::FleetTill& t) {
    TKasseItem i;
    i.Ik_Ku_ID = t.kuId;
    i.Avdnr = t.avdelingsnummer;
    i.Kassenr = t.kassenummer;
    i.AvdNavn = t.address;
    return i;
}

// The nth till of the fleet with this special case.
inline const tools::FleetTill& fleetTill(const tools::Fleet& fleet, tools::TillCase c, int nth = 0) {
    for (const auto& t : fleet.tills)
        if (t.tillCase == c && nth-- == 0) return t;
    throw Error(QStringLiteral("no such till in the fleet"));
}

// Settings that open a fleet till's own SQLite database directly.
inline sql::ConnectionSettings tillDatabase(const tools::Fleet& fleet, const tools::FleetTill& t) {
    const QFileInfo file(fleet.tillFile(t));
    sql::ConnectionSettings s;
    s.kind = sql::DatabaseKind::Sqlite;
    s.server = file.absolutePath();
    s.database = file.fileName();
    return s;
}

// Settings that open a fleet's central catalogue directly.
inline sql::ConnectionSettings centralDatabase(const tools::Fleet& fleet) {
    const QFileInfo file(fleet.centralFile);
    sql::ConnectionSettings s;
    s.kind = sql::DatabaseKind::Sqlite;
    s.server = file.absolutePath();
    s.database = file.fileName();
    return s;
}

// Answers the till selection with a prepared list, or cancels when there is none.
class ScriptedTillChooser : public TillChooser {
public:
    std::optional<std::vector<TKasseItem>> answer;
    int asked = 0;

    bool Execute(TKasseCollection& collection) override {
        ++asked;
        collection.clear();
        if (!answer) return false;
        for (const TKasseItem& item : *answer) collection.add() = item;
        return true;
    }
};

}  // namespace tamrik::testing
