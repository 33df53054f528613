#include <gtest/gtest.h>
#include <QTemporaryDir>

#include "data/TillCatalogue.h"
#include "data/sql/Connection.h"
#include "fleet/DemoFleet.h"
#include "fleet/SqliteDatabase.h"
#include "support/Error.h"
#include "testsupport/FleetFixtures.h"
#include "workbench/SettingsWorkbench.h"

namespace tamrik {
namespace {

TKasseItem item(int kuId, const QString& avd, const QString& kasse) {
    TKasseItem i;
    i.Ik_Ku_ID = kuId;
    i.Avdnr = avd;
    i.Kassenr = kasse;
    i.AvdNavn = QStringLiteral("Avdeling ") + avd;
    return i;
}

// A small demo fleet's central catalogue, open.
class TillCatalogueTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        fleet = tools::buildDemoFleet(dir.path(), {.tills = 12});
        sql::ConnectionSettings s;
        s.kind = sql::DatabaseKind::Sqlite;
        s.server = dir.path();
        s.database = QLatin1String(tools::kCentralDatabase);
        central.setSettings(s);
        central.open();
    }

    const tools::FleetTill& fleetTill(tools::TillCase c) const {
        for (const auto& t : fleet.tills)
            if (t.tillCase == c) return t;
        throw Error(QStringLiteral("no such till in the fleet"));
    }

    bool build() {
        return catalogue.BuildTillList(
            chooser, memKasse, [this] { ++settingsEmptied; }, [this](const QString& s) { statuses << s; });
    }

    QTemporaryDir dir;
    tools::Fleet fleet;
    sql::Connection central;
    TillCatalogue catalogue{central};
    testing::ScriptedTillChooser chooser;
    TillList memKasse;
    int settingsEmptied = 0;
    QStringList statuses;
};

TEST_F(TillCatalogueTest, OffersActiveTillsByDepartmentAndTillNumber) {
    const std::vector<OfferedTill> offered = catalogue.tillsOffered();
    EXPECT_EQ(offered.size(), fleet.tills.size() - 1) << "the inactive till is not offered";
    const auto& inactive = fleetTill(tools::TillCase::Inactive);
    for (const OfferedTill& t : offered) {
        EXPECT_FALSE(t.ku_id.toInt() == inactive.kuId &&
                     t.ikk_kassenummer.toString() == inactive.kassenummer);
        EXPECT_EQ(t.PK.toString(), t.ik_avdelingsnummer.toString() + t.ikk_kassenummer.toString());
    }
    // Text order of department numbers, as the query sorts: "10" < "100" < "20".
    for (size_t i = 1; i < offered.size(); ++i) {
        const QString a =
            offered[i - 1].ik_avdelingsnummer.toString() + '/' + offered[i - 1].ikk_kassenummer.toString();
        const QString b =
            offered[i].ik_avdelingsnummer.toString() + '/' + offered[i].ikk_kassenummer.toString();
        EXPECT_LT(a, b);
    }
}

TEST(TillCatalogueKeyTest, KeyJoinsTrimmedNumbersWithoutSeparator) {
    QTemporaryDir dir;
    tools::createSqliteDatabase(dir.filePath("c.db"), tools::sqliteCentralSchema());
    sql::ConnectionSettings s;
    s.kind = sql::DatabaseKind::Sqlite;
    s.server = dir.path();
    s.database = "c.db";
    sql::Connection c(s);
    c.open();
    c.execute("INSERT INTO kunde VALUES (1, 'A', 'Adr A'), (2, 'B', 'Adr B')");
    c.execute("INSERT INTO internkunde VALUES (1, '12 '), (2, '1')");
    c.execute("INSERT INTO internkundekasse (ikk_ik_ku_id, ikk_kassenummer) VALUES (1, '3'), (2, '23 ')");
    const auto offered = TillCatalogue(c).tillsOffered();
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_EQ(offered[0].PK.toString(), "123");
    EXPECT_EQ(offered[1].PK.toString(), "123");
}

TEST_F(TillCatalogueTest, CancelledSelectionTouchesNothing) {
    memKasse.empty();
    ASSERT_TRUE(memKasse.append(TillRow{}));
    EXPECT_FALSE(build());
    EXPECT_EQ(statuses, QStringList{"Lager kasseliste..."});
    EXPECT_EQ(settingsEmptied, 0);
    EXPECT_EQ(memKasse.count(), 1);
}

TEST_F(TillCatalogueTest, OkWithoutTillsIsAnErrorAndTouchesNothing) {
    chooser.answer.emplace();
    try {
        build();
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "Det er ikke valgt noen kasser");
    }
    EXPECT_EQ(settingsEmptied, 0);
    EXPECT_FALSE(memKasse.isOpen());
}

TEST_F(TillCatalogueTest, ChosenTillsGetTheirConnectionDetailsInChosenOrder) {
    const auto& a = fleet.tills[2];
    const auto& b = fleet.tills[0];
    const auto& inactive = fleetTill(tools::TillCase::Inactive);
    chooser.answer = std::vector<TKasseItem>{
        item(a.kuId, a.avdelingsnummer, a.kassenummer),
        item(b.kuId, b.avdelingsnummer, b.kassenummer),
        item(4242, "99", "1"),                           // gone from the catalogue: left out
        item(a.kuId, a.avdelingsnummer, a.kassenummer),  // chosen twice: once
        item(inactive.kuId, inactive.avdelingsnummer, inactive.kassenummer),  // found, active or not
    };
    ASSERT_TRUE(build());
    EXPECT_EQ(settingsEmptied, 1);
    ASSERT_EQ(memKasse.count(), 3);
    memKasse.first();
    const TillRow& first = memKasse.current();
    EXPECT_EQ(first.Ik_Ku_Id, a.kuId);
    EXPECT_EQ(first.Ik_Kassenummer, a.kassenummer);
    EXPECT_EQ(first.Ku_Adresse1, "Avdeling " + a.avdelingsnummer) << "from the chosen item";
    EXPECT_EQ(first.Ikk_Server, a.server);
    EXPECT_EQ(first.Ikk_Database, a.database);
    EXPECT_EQ(first.Ikk_Brukernavn, "kasse");
    EXPECT_EQ(first.Ikk_Passord, tools::FleetOptions{}.tillPassword);
    EXPECT_EQ(first.Ikk_Provider, a.provider);
    memKasse.next();
    EXPECT_EQ(memKasse.current().Ik_Ku_Id, b.kuId);
    EXPECT_FALSE(memKasse.current().Ikk_Provider.has_value()) << "NULL provider stays absent";
    memKasse.next();
    EXPECT_EQ(memKasse.current().Ik_Kassenummer, inactive.kassenummer);
}

TEST_F(TillCatalogueTest, TillNumberMatchesWholeAndIgnoringCase) {
    central.execute(
        "INSERT INTO internkundekasse (ikk_ik_ku_id, ikk_kassenummer, Ikk_Server, Ikk_Database, "
        "Ikk_Brukernavn, Ikk_Passord) VALUES (1001, 'A1', 's', 'd', 'u', 'p')");
    chooser.answer = std::vector<TKasseItem>{item(1001, "10", "a"), item(1001, "10", "a1")};
    ASSERT_TRUE(build());
    ASSERT_EQ(memKasse.count(), 1) << "\"a\" is no prefix match of \"A1\"";
    memKasse.first();
    EXPECT_EQ(memKasse.current().Ik_Kassenummer, "a1");
    EXPECT_EQ(memKasse.current().Ikk_Database, "d");
}

TEST_F(TillCatalogueTest, NullConnectionDetailEndsTheBuildNamingTillAndColumn) {
    central.execute(
        "UPDATE internkundekasse SET Ikk_Passord = NULL WHERE ikk_ik_ku_id = :id AND ikk_kassenummer = :k",
        {{"id", fleet.tills[1].kuId}, {"k", fleet.tills[1].kassenummer}});
    const auto& a = fleet.tills[0];
    const auto& bad = fleet.tills[1];
    const auto& c = fleet.tills[2];
    chooser.answer = std::vector<TKasseItem>{item(a.kuId, a.avdelingsnummer, a.kassenummer),
                                             item(bad.kuId, bad.avdelingsnummer, bad.kassenummer),
                                             item(c.kuId, c.avdelingsnummer, c.kassenummer)};
    try {
        build();
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Kasse %1 på avdeling %2 mangler verdi i Ikk_Passord")
                                   .arg(bad.kassenummer, bad.avdelingsnummer));
    }
    EXPECT_EQ(memKasse.count(), 1) << "the tills before stay, the faulty one is not half there";
}

TEST(OfferedTillTest, NullInAChosenRowIsAnErrorNamingTheColumn) {
    OfferedTill t{1001, "Navn", QVariant(), "10", "1", "101"};
    try {
        t.toKasseItem();
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "Kasse 1 på avdeling 10 mangler verdi i ku_adresse1");
    }
    t.ku_adresse1 = "Storgata 1";
    const TKasseItem i = t.toKasseItem();
    EXPECT_EQ(i.Ik_Ku_ID, 1001);
    EXPECT_EQ(i.AvdNavn, "Storgata 1");
}

// The main window empties the settings table and forgets failed fetches
// when the list is rebuilt; a cancelled selection keeps both.
TEST_F(TillCatalogueTest, RebuildEmptiesTheSettingsTableAndFetchFailures) {
    SettingsWorkbench workbench;
    const auto& a = fleet.tills[0];
    chooser.answer = std::vector<TKasseItem>{item(a.kuId, a.avdelingsnummer, a.kassenummer)};
    const auto emptySettings = [&] {
        workbench.memInnstilling().empty();
        workbench.clearNotRead();
    };
    ASSERT_TRUE(catalogue.BuildTillList(chooser, workbench.memKasse(), emptySettings, {}));
    workbench.memInnstilling().empty();
    workbench.LoadSettingsRows(a.avdelingsnummer, a.kassenummer, {"[General]", "A=1"});
    workbench.memKasse().first();
    workbench.markNotRead(workbench.memKasse().current(), SettingsWorkbench::NotRead::FetchFailed);
    ASSERT_EQ(workbench.memInnstilling().totalCount(), 1);

    chooser.answer.reset();
    EXPECT_FALSE(catalogue.BuildTillList(chooser, workbench.memKasse(), emptySettings, {}));
    EXPECT_EQ(workbench.memInnstilling().totalCount(), 1);

    chooser.answer = std::vector<TKasseItem>{item(a.kuId, a.avdelingsnummer, a.kassenummer)};
    ASSERT_TRUE(catalogue.BuildTillList(chooser, workbench.memKasse(), emptySettings, {}));
    EXPECT_EQ(workbench.memInnstilling().totalCount(), 0);
    workbench.memKasse().first();
    EXPECT_FALSE(workbench.fetchFailed(workbench.memKasse().current()));
}

}  // namespace
}  // namespace tamrik
