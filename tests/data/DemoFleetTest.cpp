#include <gtest/gtest.h>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include "data/Configuration.h"
#include "data/TillCatalogue.h"
#include "data/TillLink.h"
#include "fleet/DemoFleet.h"
#include "fleet/DemoSettingsFile.h"
#include "fleet/TillSimulator.h"
#include "support/Error.h"

namespace tamrik {
namespace {

// Chooses every till offered, in catalogue order.
class ChooseAll : public TillChooser {
public:
    explicit ChooseAll(const TillCatalogue& catalogue) : catalogue_(catalogue) {}
    bool Execute(TKasseCollection& tills) override {
        tills.clear();
        for (const OfferedTill& t : catalogue_.tillsOffered()) tills.add() = t.toKasseItem();
        return true;
    }

private:
    const TillCatalogue& catalogue_;
};

// The demo fleet as the program meets it: its own configuration file, the
// catalogue, the link; then the till simulator takes up what was stored.
class DemoFleetTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        fleet = tools::buildDemoFleet(dir.path(), {.tills = 14});
        appFolder = fleet.folder + '/';
        configuration = Configuration::load(appFolder + Configuration::kFileName);
        central.setSettings(configuration.centralConnectionSettings(appFolder));
        central.open();
        ChooseAll all(catalogue);
        ASSERT_TRUE(catalogue.BuildTillList(all, memKasse, {}, {}));
    }

    const tools::FleetTill& fleetTillOf(const TillRow& row) const {
        for (const auto& t : fleet.tills)
            if (t.kuId == row.Ik_Ku_Id && t.kassenummer == row.Ik_Kassenummer) return t;
        throw Error("not in the fleet");
    }
    int indexOf(const tools::FleetTill& till) const { return int(&till - fleet.tills.data()); }

    QTemporaryDir dir;
    tools::Fleet fleet;
    QString appFolder;
    Configuration configuration;
    sql::Connection central;
    TillCatalogue catalogue{central};
    TillList memKasse;
};

TEST_F(DemoFleetTest, EveryKindOfTillFetchesAsItShould) {
    TillLink link(configuration, appFolder, {});
    EXPECT_EQ(memKasse.count(), int(fleet.tills.size()) - 1);
    int fetched = 0;
    for (memKasse.first(); !memKasse.eof(); memKasse.next()) {
        const tools::FleetTill& till = fleetTillOf(memKasse.current());
        if (till.tillCase == tools::TillCase::MissingDatabase) {
            EXPECT_THROW(link.connectToTill(memKasse.current()), Error);
            continue;
        }
        link.connectToTill(memKasse.current());
        const QStringList lines = link.fetchSettingsFile();
        switch (till.tillCase) {
            case tools::TillCase::NoPublishedFile:
            case tools::TillCase::PublishedStatus1:
                EXPECT_TRUE(lines.isEmpty()) << till.database.toStdString();
                break;
            default:
                EXPECT_EQ(lines, tools::demoSettingsFile(indexOf(till), 1)) << till.database.toStdString();
                ++fetched;
        }
    }
    EXPECT_GE(fetched, 8);
}

TEST_F(DemoFleetTest, StoredFileIsTakenUpAndFetchedAgain) {
    TillLink link(configuration, appFolder, {});
    memKasse.first();
    link.connectToTill(memKasse.current());
    QStringList lines = link.fetchSettingsFile();
    ASSERT_FALSE(lines.isEmpty());
    lines << "[Printer]"
          << "Bunntekst=Ny tekst på kvitteringen";
    link.storeSettingsFile(lines, true);
    const QStringList tookUp = tools::takeUpFleet(fleet.folder);
    EXPECT_EQ(tookUp, QStringList{fleet.tills[0].database}) << "only the till that got a file";
    EXPECT_EQ(link.fetchSettingsFile(), lines);
}

}  // namespace
}  // namespace tamrik

namespace tamrik {
namespace {

struct ToolRun {
    int code = -1;
    QString out;
};

ToolRun runTool(const QString& tool, const QStringList& args, const QString& workingFolder) {
    QProcess process;
    process.setWorkingDirectory(workingFolder);
    process.start(QStringLiteral(TAMRIK_BINARY_DIR "/tools/fleet/") + tool, args);
    process.waitForFinished(30000);
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput())};
}

// "--help" prints the usage and makes nothing; an option a tool does not
// know is refused, never taken for a fleet folder's name.
TEST(FleetToolsTest, HelpPrintsTheUsageAndAnUnknownOptionIsNoFolderName) {
    QTemporaryDir cwd;
    for (const QString& tool : {QStringLiteral("make_demo_fleet"), QStringLiteral("till_simulator")}) {
        SCOPED_TRACE(tool.toStdString());
        for (const QString& help : {QStringLiteral("--help"), QStringLiteral("-h")}) {
            const ToolRun r = runTool(tool, {help}, cwd.path());
            EXPECT_EQ(r.code, 0);
            EXPECT_TRUE(r.out.startsWith("usage: " + tool)) << r.out.toStdString();
        }
        EXPECT_EQ(runTool(tool, {QStringLiteral("--bogus")}, cwd.path()).code, 2);
        EXPECT_TRUE(QDir(cwd.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    }
}

}  // namespace
}  // namespace tamrik
