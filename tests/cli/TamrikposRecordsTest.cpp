// What the command line's records say is what happened: output files onto
// names that are no plain new file, cells a spreadsheet would run, settings
// of the two types on one key, and the exit codes.
#include "cli/Tamrikpos.h"

#include "TamrikposRun.h"

#include "data/sql/Connection.h"
#include "fleet/DemoFleet.h"
#include "fleet/TillSimulator.h"
#include "support/Error.h"
#include "testsupport/FleetFixtures.h"
#include "testsupport/TestClock.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <future>

#if defined(Q_OS_UNIX)
#include <sys/stat.h>
#include <sys/types.h>
#endif

using namespace tamrik;
using namespace tamrik::cli;

namespace {

using Result = tamrik::testing::TamrikposResult;

class TamrikposRecordsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        fleet = tools::buildDemoFleet(dir.filePath("fleet"), {.tills = 6});
        appFolder = fleet.folder + "/";
    }

    Result run(const QStringList& args, const QString& input = {}) {
        return tamrik::testing::runTamrikpos(appFolder, clock, args, input);
    }

    const tools::FleetTill& fleetTillOf(tools::TillCase c) const {
        return tamrik::testing::fleetTill(fleet, c);
    }
    const tools::FleetTill& ordinaryTill() const { return fleetTillOf(tools::TillCase::Ordinary); }

    QString writeChanges(const QByteArray& csv, const QString& name = "changes.csv") const {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(csv);
        return path;
    }

    void publish(const tools::FleetTill& till, const QByteArray& bytes) const {
        sql::Connection link(tamrik::testing::tillDatabase(fleet, till));
        link.open();
        tools::TillSimulator(link).publish(bytes);
    }

    static QString ref(const tools::FleetTill& t) { return t.avdelingsnummer + "/" + t.kassenummer; }

    static QByteArray contentOf(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir dir;
    tools::Fleet fleet;
    QString appFolder;
    const tamrik::testing::TestClock clock{QDateTime(QDate(2024, 3, 5), QTime(14, 7)),
                                           std::chrono::milliseconds(1)};
};

}  // namespace

// -o writes through the name it is given, as a shell's ">" does.
TEST_F(TamrikposRecordsTest, OutputGoesThroughALinkKeepsAFilesModeAndFeedsANamedPipe) {
    const QByteArray expected = run({"tills"}).out.toUtf8();
    ASSERT_TRUE(expected.startsWith("department,department_name,till\n"));

    // A file only its owner may read stays so.
    const QString own = dir.filePath("own.csv");
    {
        QFile f(own);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    const auto ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    ASSERT_TRUE(QFile::setPermissions(own, ownerOnly));
    ASSERT_EQ(run({"tills", "-o", own}).code, ExitAllDone);
    EXPECT_EQ(contentOf(own), expected);
    EXPECT_EQ(QFileInfo(own).permissions() & ~(QFile::ReadUser | QFile::WriteUser), ownerOnly);

    // A symbolic link stays a link; its target gets the table.
    const QString target = dir.filePath("target.csv");
    const QString link = dir.filePath("link.csv");
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    if (!QFile::link(target, link)) GTEST_SKIP() << "no symbolic links here";
    ASSERT_EQ(run({"tills", "-o", link}).code, ExitAllDone);
    EXPECT_TRUE(QFileInfo(link).isSymbolicLink());
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), target);
    EXPECT_EQ(contentOf(target), expected);

    // A link that points at nothing yet: its target is made.
    const QString later = dir.filePath("later.csv");
    const QString dangling = dir.filePath("dangling.csv");
    ASSERT_TRUE(QFile::link(later, dangling));
    ASSERT_EQ(run({"tills", "-o", dangling}).code, ExitAllDone);
    EXPECT_TRUE(QFileInfo(dangling).isSymbolicLink());
    EXPECT_EQ(contentOf(later), expected);
    EXPECT_EQ(QDir(dir.path()).entryList({".*.tmp"}, QDir::Files | QDir::Hidden), QStringList{});

#if defined(Q_OS_UNIX)
    // A named pipe's reader gets the table.
    const QString pipe = dir.filePath("pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    std::future<QByteArray> read = std::async(std::launch::async, [pipe] { return contentOf(pipe); });
    ASSERT_EQ(run({"tills", "-o", pipe}).code, ExitAllDone);
    EXPECT_EQ(read.get(), expected);
    EXPECT_FALSE(QFileInfo(pipe).isFile());
#endif
}

// Texts from the catalogue and from the tills that a spreadsheet would take
// for a formula get a leading ' in CSV and TSV; --raw and JSON keep them.
TEST_F(TamrikposRecordsTest, CellsThatWouldRunAsFormulasAreQuotedUnlessRaw) {
    const tools::FleetTill& till = ordinaryTill();
    {
        sql::Connection central(tamrik::testing::centralDatabase(fleet));
        central.open();
        ASSERT_EQ(central.execute("UPDATE kunde SET ku_adresse1 = :name WHERE ku_id = :id",
                                  {{"name", "=HYPERLINK(\"http://x\")"}, {"id", till.kuId}}),
                  1);
        sql::Connection link(tamrik::testing::tillDatabase(fleet, till));
        link.open();
        tools::TillSimulator(link).publish(
            "[Kasse]\r\nFormel=+1+1\r\nMinus=-5\r\nEpost=@navn\r\nVanlig=a=b\r\nKomma==1,2\r\n");
    }
    const QString ref = till.avdelingsnummer + "/" + till.kassenummer;

    const QString fetched = run({"fetch", "--till", ref}).out;
    const QString name = "'=HYPERLINK(\"\"http://x\"\")";
    EXPECT_TRUE(fetched.contains(",\"" + name + "\",TamrikPOS.ini,Kasse,Formel,'+1+1\n"))
        << fetched.toStdString();
    EXPECT_TRUE(fetched.contains(",Kasse,Minus,'-5\n")) << fetched.toStdString();
    EXPECT_TRUE(fetched.contains(",Kasse,Epost,'@navn\n")) << fetched.toStdString();
    EXPECT_TRUE(fetched.contains(",Kasse,Vanlig,a=b\n")) << fetched.toStdString();
    EXPECT_TRUE(fetched.contains(",Kasse,Komma,\"'=1,2\"\n")) << fetched.toStdString();

    const QString tsv = run({"fetch", "--till", ref, "--format", "tsv"}).out;
    EXPECT_TRUE(tsv.contains("\tKasse\tFormel\t'+1+1\n")) << tsv.toStdString();

    const QString raw = run({"fetch", "--till", ref, "--raw"}).out;
    EXPECT_TRUE(raw.contains(",Kasse,Formel,+1+1\n")) << raw.toStdString();
    EXPECT_TRUE(raw.contains(",\"=HYPERLINK(\"\"http://x\"\")\",")) << raw.toStdString();

    const QString json = run({"fetch", "--till", ref, "--format", "json"}).out;
    EXPECT_TRUE(json.contains("\"value\": \"+1+1\"")) << json.toStdString();

    const QString tills = run({"tills"}).out;
    EXPECT_TRUE(tills.contains("," + QString("\"%1\"").arg(name) + ",")) << tills.toStdString();
}

// A line of one type never changes or removes a row of the other type. Both
// types' lines of one setting stand in the file, in table order (the till's
// own row first), and the plan says which one the till reads; what the till
// then reads is counted as the change it is.
TEST_F(TamrikposRecordsTest, ChangeLinesOfTheTwoTypesOnOneKeyKeepToTheirType) {
    const tools::FleetTill& till = ordinaryTill();
    publish(till, "[Printer]\r\nNavn=Epson TM-T88V\r\nPort=COM1\r\n");
    const QString t = ref(till);
    const QByteArray port = t.toUtf8() + ",TamrikPOS.ini,Printer,Port,set,COM2\n";  // a change in every case
    const QString reads =
        "[Printer] %1 står som både %2 og %3 i filen: kassen leser %2-linjen (\"%4\"), ikke "
        "%3-linjen (\"%5\")";
    const struct {
        const char* what;
        QByteArray lines;  // "T" and "R" for the two types
        QString outcome;   // what plan says of the till
        QStringList diff;  // lines the diff must hold
        QStringList notInDiff;
    } cases[] = {
        {"a registry line beside the till's own",
         "t,R,Printer,Navn,set,REG2\n",
         "ny fil: 0 lagt til, 1 endret, 0 fjernet (" +
             reads.arg("Navn", "TamrikPOS.ini", "Registeret", "Epson TM-T88V", "REG2") + ")",
         {"+Navn=REG2"},
         {"-Navn=Epson TM-T88V"}},
        {"both changed, registry first in the change file",
         "t,R,Printer,Navn,set,REG2\nt,T,Printer,Navn,set,T20\n",
         "ny fil: 0 lagt til, 2 endret, 0 fjernet (" +
             reads.arg("Navn", "TamrikPOS.ini", "Registeret", "T20", "REG2") + ")",
         {"-Navn=Epson TM-T88V", "+Navn=T20", "+Navn=REG2"},
         {}},
        {"the till's own removed, a registry line set",
         "t,T,Printer,Navn,remove,\nt,R,Printer,Navn,set,REG2\n",
         "ny fil: 0 lagt til, 2 endret, 0 fjernet; ",
         {"-Navn=Epson TM-T88V", "+Navn=REG2"},
         {}},
        {"a registry line removed that is not there",
         "t,R,Printer,Navn,remove,\n",
         "ny fil: 0 lagt til, 1 endret, 0 fjernet; ",
         {},
         {"-Navn=Epson TM-T88V"}},
        {"a new setting of both types",
         "t,R,Printer,Modell,set,X\nt,T,Printer,Modell,set,Y\n",
         "ny fil: 1 lagt til, 1 endret, 0 fjernet (" +
             reads.arg("Modell", "Registeret", "TamrikPOS.ini", "X", "Y") + ")",
         {"+Modell=X", "+Modell=Y"},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray lines = c.lines;
        lines.replace("t,R,", t.toUtf8() + ",Registeret,").replace("t,T,", t.toUtf8() + ",TamrikPOS.ini,");
        const QString changes = writeChanges("till,type,section,setting,action,value\n" + port + lines);
        const Result r = run({"plan", changes, "--till", t});
        ASSERT_EQ(r.code, ExitAllDone) << r.err.toStdString();
        const QString said = r.out.section('\n', 0, 0);
        EXPECT_TRUE(said.startsWith("# " + t + ": " + c.outcome)) << said.toStdString();
        const QStringList diff = r.out.split('\n');
        for (const QString& line : c.diff) EXPECT_TRUE(diff.contains(line)) << r.out.toStdString();
        for (const QString& line : c.notInDiff) EXPECT_FALSE(diff.contains(line)) << r.out.toStdString();
    }

    // The file sent holds both lines, and passes the check before the store.
    const Result applied = run({"apply", dir.filePath("changes.csv"), "--till", t, "--yes"});
    ASSERT_EQ(applied.code, ExitAllDone) << applied.err.toStdString();
    EXPECT_TRUE(applied.err.contains("Sendt ny TamrikPOS.ini fil")) << applied.err.toStdString();
    const QString copy = QString::fromUtf8(contentOf(appFolder + "IniFiles/TamrikPOS_" +
                                                     till.avdelingsnummer + "_" + till.kassenummer + ".ini"));
    EXPECT_TRUE(copy.contains("Modell=X\r\nModell=Y\r\n")) << copy.toStdString();
}

// Every way a command ends, with its exit code and what it says: 0 all done,
// 1 a till failed or would fail, or another failure, 2 bad usage (nothing
// fetched or written), 130 Ctrl+C.
TEST_F(TamrikposRecordsTest, EachWayACommandEndsHasItsExitCodeAndMessage) {
    const tools::FleetTill& till = ordinaryTill();
    const QString t = ref(till);
    const QString missing = ref(fleetTillOf(tools::TillCase::MissingDatabase));
    const QString setPrinter = writeChanges("till,section,setting,action,value\n*,Printer,Navn,set,T20\n");
    const QString unwritable =
        writeChanges("till,section,setting,action,value\n*,Printer,Navn,set,Takk 谢谢\n", "unwritable.csv");
    const QString latin1 =
        writeChanges("till,section,setting,action,value\n*,Printer,Navn,set,bl\xE5\n", "latin1.csv");
    const QString bidi = QString("10") + QChar(0x202E) + "1/" + QChar(0x200B) + "2";
    const struct {
        QStringList args;
        int code;
        QString said;  // on standard error, or on standard output for --help
    } cases[] = {
        {{"--help"}, ExitAllDone, "Avslutningskode"},
        // Before anything is fetched from the till: nothing kept for it yet.
        {{"history", t}, ExitAllDone, "tamrikpos: ingen filer er hentet fra eller sendt til kasse " + t},
        {{"tills"}, ExitAllDone, ""},
        {{"fetch", "--till", t}, ExitAllDone, ""},
        {{"plan", setPrinter, "--till", t}, ExitAllDone, ""},
        {{"fetch", "--till", missing}, ExitTillFailed, "kasse " + missing + " feilet"},
        {{"plan", unwritable, "--till", t}, ExitTillFailed, "tamrikpos: kasse " + t + " vil feile"},
        {{"apply", setPrinter, "--till", t}, ExitTillFailed, "avbrutt, ingen kasse er oppdatert"},
        {{"frobnicate"}, ExitBadUsage, "ukjent kommando 'frobnicate'"},
        {{"fetch", "--till", "99/9"}, ExitBadUsage, "ukjent eller inaktiv kasse 99/9"},
        {{"history", "99/9"}, ExitBadUsage, "ukjent eller inaktiv kasse 99/9"},
        {{"plan", latin1}, ExitBadUsage, "linje 2: ikke gyldig UTF-8 (byte 22 i linjen)"},
        {{"fetch", "--till", bidi}, ExitBadUsage, "ukjent eller inaktiv kasse 10\\u202e1/\\u200b2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const Result r = run(c.args, "n\n");
        EXPECT_EQ(r.code, c.code) << r.err.toStdString();
        EXPECT_TRUE((c.args.contains("--help") ? r.out : r.err).contains(c.said)) << r.err.toStdString();
    }

    // Ctrl+C: nothing more is started and nothing written.
    {
        QString out, err, in;
        QTextStream o(&out), e(&err), i(&in);
        Tamrikpos program(appFolder, o, e, i, clock);
        program.setInterrupted([] { return true; });
        EXPECT_EQ(program.run({"fetch", "--till", t}), ExitInterrupted);
        e.flush();
        EXPECT_TRUE(err.contains("avbrutt (Ctrl+C)")) << err.toStdString();
    }

    // Help needs no configuration; a command that does names why it has none.
    {
        QString out, err, in;
        QTextStream o(&out), e(&err), i(&in);
        Tamrikpos program(
            []() -> QString {
                throw Error("/opt/tamrikpos-manager/deploy.ini peker på mappen /x, som ikke finnes");
            },
            o, e, i, clock);
        EXPECT_EQ(program.run({"fetch", "--help"}), ExitAllDone);
        EXPECT_EQ(program.run({"fetch"}), ExitTillFailed);
        o.flush();
        e.flush();
        EXPECT_TRUE(out.startsWith("Bruk: tamrikpos fetch")) << out.toStdString();
        EXPECT_EQ(err, "tamrikpos: /opt/tamrikpos-manager/deploy.ini peker på mappen /x, som ikke finnes\n");
    }
}
