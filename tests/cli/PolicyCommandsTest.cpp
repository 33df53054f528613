// check and remediate on a demo fleet, with the till simulator taking the
// files up in between.
#include "cli/Tamrikpos.h"

#include "data/sql/Connection.h"
#include "data/sql/Query.h"
#include "fleet/DemoFleet.h"
#include "fleet/TillSimulator.h"
#include "support/Error.h"
#include "testsupport/FleetFixtures.h"
#include "testsupport/TestClock.h"
#include "workbench/ComplianceLog.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace tamrik;
using namespace tamrik::cli;

namespace {

struct Result {
    int code = -1;
    QString out, err;
};

// The README's policy: every till prints on the Epson, pays through COM3 or
// COM4 and carries no campaign codes.
const QByteArray kChainPolicy =
    "scope,type,section,setting,rule,value,fix\n"
    "*,,Printer,Navn,equals,Epson TM-T88V,\n"
    "*,,BankTerminal,Port,one-of,COM3|COM4,COM3\n"
    "*,,Undocumented,Kampanjekoder,absent,,\n";

class PolicyCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        fleet = tools::buildDemoFleet(dir.filePath("fleet"), {.tills = 12});
        appFolder = fleet.folder + "/";
        for (const auto& t : fleet.tills) {
            if (t.tillCase == tools::TillCase::Ordinary || t.tillCase == tools::TillCase::Utf8Bom)
                readable << ref(t);
            if (t.tillCase == tools::TillCase::MissingDatabase) unreachable = ref(t);
        }
        ASSERT_GE(readable.size(), 4);
    }

    Result run(const QStringList& args) {
        QString out, err, in;
        QTextStream o(&out), e(&err), i(&in);
        Tamrikpos program(appFolder, o, e, i, clock);
        Result r;
        r.code = program.run(args);
        o.flush();
        e.flush();
        r.out = out;
        r.err = err;
        return r;
    }
    // The arguments with --till for each readable till.
    QStringList onReadable(QStringList args) const {
        for (const QString& till : readable) args << "--till" << till;
        return args;
    }

    static QString ref(const tools::FleetTill& t) { return t.avdelingsnummer + "/" + t.kassenummer; }

    QString writePolicy(const QString& name, const QByteArray& csv) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(csv);
        return path;
    }

    // Files the head office has left, over every till of the fleet.
    int leftFiles() const {
        int count = 0;
        for (const auto& t : fleet.tills) {
            if (t.tillCase == tools::TillCase::MissingDatabase) continue;
            sql::Connection c(tamrik::testing::tillDatabase(fleet, t));
            c.open();
            sql::Query q(c, "SELECT COUNT(*) AS n FROM BinaryObject WHERE BO_DIRECTION = 0");
            q.open();
            count += q.integer("n");
        }
        return count;
    }

    QTemporaryDir dir;
    tools::Fleet fleet;
    QString appFolder;
    QStringList readable;
    QString unreachable;
    const tamrik::testing::TestClock clock{QDateTime(QDate(2026, 12, 1), QTime(3, 0)),
                                           std::chrono::minutes(1)};
};

TEST_F(PolicyCommandsTest, CheckAnswersAsAMonitoringCheckAndKeepsItsCounts) {
    const QString chain = writePolicy("kjede.csv", kChainPolicy);
    const QString kept = writePolicy("rolig.csv",
                                     "scope,section,setting,rule\n"
                                     "*,Kasse,Debug,absent\n");
    const int leftBefore = leftFiles();

    const Result breaks = run(onReadable({"check", chain}));
    EXPECT_EQ(breaks.code, 2) << breaks.err.toStdString();
    EXPECT_TRUE(breaks.out.contains("kjede " + readable[0] + ": avviker: ")) << breaks.out.toStdString();
    EXPECT_TRUE(breaks.out.contains("[Undocumented] Kampanjekoder er \"kampanje0;"))
        << breaks.out.toStdString();
    EXPECT_TRUE(breaks.err.contains(
        QString("kjede: samsvarer: 0 · avviker: %1 · venter: 0 · ukjent: 0\n").arg(readable.size())))
        << breaks.err.toStdString();

    const Result complies = run(onReadable({"check", kept}));
    EXPECT_EQ(complies.code, 0) << complies.err.toStdString();
    EXPECT_TRUE(complies.out.contains(readable[0] + ": samsvarer"));

    const Result unreadable = run({"check", kept, "--till", readable[0], "--till", unreachable});
    EXPECT_EQ(unreadable.code, 1) << unreadable.err.toStdString();
    EXPECT_TRUE(unreadable.out.contains("rolig " + unreachable + ": ukjent: "))
        << unreadable.out.toStdString();

    // A till that breaks a rule outweighs one that cannot be read.
    const Result both =
        run({"check", chain, kept, "--format", "json", "--till", readable[0], "--till", unreachable});
    EXPECT_EQ(both.code, 2);
    QJsonParseError error;
    const QJsonObject doc = QJsonDocument::fromJson(both.out.toUtf8(), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << both.out.toStdString();
    EXPECT_EQ(doc["exit_code"].toInt(), 2);
    const QJsonArray policies = doc["policies"].toArray();
    ASSERT_EQ(policies.size(), 2);
    EXPECT_EQ(policies[0]["policy"].toString(), "kjede");
    EXPECT_EQ(policies[0]["counts"].toObject(),
              (QJsonObject{{"compliant", 0}, {"not_compliant", 1}, {"pending", 0}, {"unknown", 1}}));
    const QJsonObject first = policies[0]["tills"].toArray()[0].toObject();
    EXPECT_EQ(first["state"].toString(), "avviker");
    const QJsonObject absent = first["broken"].toArray().last().toObject();
    EXPECT_EQ(absent["rule"].toString(), "absent");
    EXPECT_EQ(absent["line"].toInt(), 4);

    // Every check's counts are in the log; nothing was sent to a till (no
    // file left, no local copy of one; the fetch keeps its history as ever).
    const std::vector<ComplianceEntry> entries = ComplianceLog(appFolder).entries();
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0].policy, "kjede");
    EXPECT_EQ(entries[0].counts.notCompliant, readable.size());
    EXPECT_EQ(entries.back().counts.unknown, 1);
    EXPECT_EQ(leftFiles(), leftBefore);
    EXPECT_TRUE(QDir(appFolder + "IniFiles").entryList({"*.ini"}, QDir::Files).isEmpty());
}

TEST_F(PolicyCommandsTest, ABadPolicyFileIsRefusedWithItsLineAndNothingIsFetched) {
    const QString bad = writePolicy("feil.csv",
                                    "scope,section,setting,rule,value\n"
                                    "*,Printer,Navn,equals,Epson\n"
                                    "*,Printer,Port,one-of,\n");
    for (const char* command : {"check", "remediate"}) {
        const Result r = run({command, bad});
        EXPECT_EQ(r.code, ExitBadUsage);
        EXPECT_TRUE(r.err.contains("policyfilen feil: linje 3, felt value: one-of trenger"))
            << r.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(appFolder + ComplianceLog::kFileName));
    }
    EXPECT_EQ(run({"check"}).code, ExitBadUsage);
    EXPECT_EQ(run({"check", dir.filePath("finnes-ikke.csv")}).code, ExitBadUsage);
    EXPECT_EQ(run({"check", bad, "--format", "tsv"}).code, ExitBadUsage);
}

TEST_F(PolicyCommandsTest, RemediateSendsTheFixesThenTheFleetCompliesAndASecondRunSendsNothing) {
    const QString chain = writePolicy("kjede.csv",
                                      "scope,section,setting,rule,value,fix\n"
                                      "*,Printer,Navn,equals,Epson TM-T88V,\n"
                                      "*,Undocumented,Kampanjekoder,absent,,\n"
                                      "*,Scanner,Prefiks,matches,\\].*,\n");
    ASSERT_EQ(run(onReadable({"check", chain})).code, 2);

    const Result fixed = run(onReadable({"remediate", chain, "--yes"}));
    ASSERT_EQ(fixed.code, ExitAllDone) << fixed.err.toStdString();
    EXPECT_TRUE(fixed.out.contains("# " + readable[0] + ": ny fil")) << fixed.out.toStdString();
    EXPECT_TRUE(fixed.err.contains("Sendt ny TamrikPOS.ini fil avd.")) << fixed.err.toStdString();
    // The matches rule has no fix: a till without the setting is named and left so.
    const QStringList notFixed = fixed.out.split('\n').filter("# ikke rettet: ");
    for (const QString& line : notFixed)
        EXPECT_TRUE(line.endsWith("regelen har ingen fix")) << line.toStdString();

    // Waiting files are judged, and they keep the fixable rules.
    const Result waiting = run(onReadable({"check", chain, "--format", "csv"}));
    EXPECT_TRUE(waiting.out.contains(",venter,")) << waiting.out.toStdString();
    EXPECT_FALSE(waiting.out.contains("Kampanjekoder")) << waiting.out.toStdString();

    EXPECT_GE(tools::takeUpFleet(fleet.folder).size(), readable.size());
    const QString fixable = writePolicy("fiksbar.csv",
                                        "scope,section,setting,rule,value,fix\n"
                                        "*,Printer,Navn,equals,Epson TM-T88V,\n"
                                        "*,Undocumented,Kampanjekoder,absent,,\n");
    const Result after = run(onReadable({"check", fixable}));
    EXPECT_EQ(after.code, 0) << after.out.toStdString();

    const int left = leftFiles();
    const Result again = run(onReadable({"remediate", fixable, "--yes"}));
    EXPECT_EQ(again.code, ExitAllDone) << again.err.toStdString();
    EXPECT_TRUE(again.err.contains("ingen kasse å rette; ingenting er sendt")) << again.err.toStdString();
    EXPECT_EQ(leftFiles(), left);
}

}  // namespace

// A staged remediation sends its waves through apply's step: a till that
// already keeps the rules gets no file and is not counted among the rest.
TEST_F(PolicyCommandsTest, RemediateInWavesSendsOnlyTheTillsItFixes) {
    const QString printer = writePolicy("skriver.csv",
                                        "scope,section,setting,rule,value,fix\n"
                                        "*,Printer,Navn,equals,Epson TM-T88V,\n");
    QStringList keeping, breaking;  // "AVD/KASSE"
    for (const QString& line : run(onReadable({"check", printer, "--format", "csv"})).out.split('\n')) {
        const QStringList fields = line.split(',');
        if (fields.size() < 4 || fields[0] != "skriver") continue;
        (fields[3] == "samsvarer" ? keeping : breaking) << fields[1] + '/' + fields[2];
    }
    ASSERT_FALSE(keeping.isEmpty());
    ASSERT_GE(breaking.size(), 2);

    tamrik::testing::TestClock rolloutClock(QDateTime(QDate(2026, 12, 13), QTime(14, 0)));
    QString out, err, in;
    QTextStream o(&out), e(&err), i(&in);
    Tamrikpos program(appFolder, o, e, i, rolloutClock);
    program.setWaitBetweenPolls([&](std::chrono::milliseconds span) {
        tools::takeUpFleet(fleet.folder);
        rolloutClock.advance(span);
    });
    const int code = program.run(
        onReadable({"remediate", printer, "--first", breaking[0], "--wait", "10m", "--poll", "1m", "--yes"}));
    e.flush();
    ASSERT_EQ(code, ExitAllDone) << err.toStdString();
    const auto inLog = [](const QString& till) {
        return "avd. " + till.section('/', 0, 0) + " kasse " + till.section('/', 1);
    };
    for (const QString& till : keeping)
        EXPECT_TRUE(err.contains("Ikke sendt ny TamrikPOS.ini fil " + inLog(till) + ": ingen endringer"))
            << till.toStdString();
    for (const QString& till : breaking)
        EXPECT_TRUE(err.contains("Sendt ny TamrikPOS.ini fil " + inLog(till) + '\n')) << till.toStdString();
    EXPECT_TRUE(err.contains(QString("Første bølge har tatt i bruk filen; sender til de %1 andre kassene")
                                 .arg(breaking.size() - 1)))
        << err.toStdString();
}
