/*
 * Runs the tamrikpos command line end to end against a demo fleet of till databases that is built
 * fresh in a temporary folder for each test. Most tests write a change file, run a command through
 * runTamrikpos with a fixed test clock, and then check the exit code, standard output, standard
 * error and what was stored. The fixture's helpers read each till's BinaryObject table directly,
 * so the checks rest on stored rows rather than on the program's own reports. Tests that must act
 * during a run build a Tamrikpos themselves and hook setInterrupted, setWaitBetweenPolls or a
 * custom standard input.
 */
#include "cli/Tamrikpos.h"

#include "TamrikposRun.h"

#include "data/SettingsFileBytes.h"
#include "data/TillHistory.h"
#include "data/sql/Connection.h"
#include "data/sql/Query.h"
#include "fleet/DemoFleet.h"
#include "fleet/HeldTill.h"
#include "fleet/TillSimulator.h"
#include "support/AtomicFile.h"
#include "support/Error.h"
#include "testsupport/FleetFixtures.h"
#include "testsupport/TestClock.h"
#include "workbench/SeenSettings.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>
#include <cstring>
#include <utility>

using namespace tamrik;
using namespace tamrik::cli;

namespace {

using Result = tamrik::testing::TamrikposResult;

// A section of plan's output: the lines about one till.
QStringList sectionOf(const QString& out, const QString& till) {
    // Collects the header line that names the till and every line after it, up to the next header.
    // Lines before the first '#' line are dropped, and an empty list means plan printed no header
    // for that till.
    QStringList section;
    bool inside = false;
    for (const QString& line : out.split(u'\n')) {
        // Every '#' line resets inside, so one till's section ends at the next header. The
        // trailing colon keeps till "10/1" from matching a header "# 10/12: ...".
        if (line.startsWith(u'#')) inside = line.startsWith(QStringLiteral("# %1:").arg(till));
        if (inside) section << line;
    }
    return section;
}

// One BinaryObject row as leftFiles reads it: the status column and the stored file bytes. A
// status of -1 marks a row that was never filled in.
struct LeftFile {
    int status = -1;
    QByteArray bytes;
};

// SetUp gives each test its own temporary folder and demo fleet, so nothing one test stores can
// reach another.
class TamrikposTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Failing here stops the test before a fleet is built in a folder that could not be made.
        ASSERT_TRUE(dir.isValid());
        // Twelve tills give tillOf several Ordinary tills plus the special cases the tests look
        // up. TillsListsTheActiveTills counts on twelve tills, one of them inactive.
        fleet = tools::buildDemoFleet(dir.filePath("fleet"), {.tills = 12});
        // The trailing slash lets paths be built by plain concatenation, as appFolder + "IniFiles"
        // and appFolder + "tmp.ini" are below.
        appFolder = fleet.folder + "/";
    }

    // Every run shares the fixture's clock, so readings keep advancing by a millisecond across all
    // the runs of one test.
    Result run(const QStringList& args, const QString& input = {}) {
        return tamrik::testing::runTamrikpos(appFolder, clock, args, input);
    }

    // Returns the nth till of the given case, counting from zero in fleet.tills order. nth is
    // decremented only on matching tills, so tillOf(Ordinary, 1) skips the first Ordinary till and
    // returns the second.
    const tools::FleetTill& tillOf(tools::TillCase c, int nth = 0) const {
        for (const auto& t : fleet.tills)
            if (t.tillCase == c && nth-- == 0) return t;
        // Asking for more tills of a case than the fleet holds throws. The test then ends with an
        // exception instead of being handed a wrong till.
        throw Error("no such till in the fleet");
    }
    // The AVD/KASSE form that --till, history and restore take and that plan's headers print.
    static QString ref(const tools::FleetTill& t) { return t.avdelingsnummer + "/" + t.kassenummer; }

    // Every call writes the same changes.csv, so a path returned by an earlier call now holds the
    // newest content. Tests that need two change files run the first before writing the second.
    QString writeChanges(const QByteArray& csv) {
        const QString path = dir.filePath("changes.csv");
        QFile f(path);
        // EXPECT rather than ASSERT: gtest's fatal assertions return from the enclosing function,
        // so they can only be used where that function returns void.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(csv);
        return path;
    }

    // The files the head office has left for the till (direction 0).
    std::vector<LeftFile> leftFiles(const tools::FleetTill& t) const {
        // A new connection on each call reads the table as it stands after the program's last run.
        sql::Connection c(tamrik::testing::tillDatabase(fleet, t));
        c.open();
        // Rows come in BO_ID order, so index 0 is the row with the lowest id. Tests that expect
        // one file check size() before indexing.
        sql::Query q(c,
                     "SELECT BO_STATUS, BO_OBJECT FROM BinaryObject WHERE BO_DIRECTION = 0 AND "
                     "BO_TYPE = 'TAMRIKPOS.INI' ORDER BY BO_ID");
        q.open();
        std::vector<LeftFile> files;
        for (q.first(); !q.atEnd(); q.next()) files.push_back({q.integer("BO_STATUS"), q.bytes("BO_OBJECT")});
        return files;
    }

    // Changes the central catalogue behind the program's back.
    void changeCatalogue(const QString& sql, const QVariantMap& parameters) const {
        // Requiring exactly one changed row makes a wrong id fail the test here. Otherwise the
        // catalogue would stay unchanged and the later checks could pass for the wrong reason.
        sql::Connection c(tamrik::testing::centralDatabase(fleet));
        c.open();
        ASSERT_EQ(c.execute(sql, parameters), 1);
    }

    // Lists only the *.ini files directly in IniFiles, not those in the history folder below it.
    // The list is empty when IniFiles does not exist.
    QStringList localCopies() const { return QDir(appFolder + "IniFiles").entryList({"*.ini"}, QDir::Files); }

    // The published file of a till (direction 1, status 0).
    QByteArray publishedFile(const tools::FleetTill& t) const {
        sql::Connection c(tamrik::testing::tillDatabase(fleet, t));
        c.open();
        sql::Query q(c,
                     "SELECT BO_OBJECT FROM BinaryObject WHERE BO_DIRECTION = 1 AND BO_STATUS = 0 AND "
                     "BO_TYPE = 'TAMRIKPOS.INI'");
        q.open();
        // Gives an empty QByteArray when the query finds no published row, so tests can tell a
        // till that published nothing.
        return q.isEmpty() ? QByteArray() : q.bytes("BO_OBJECT");
    }

    // `history`'s lines for a till: name, time, direction.
    std::vector<QStringList> historyOf(const tools::FleetTill& t) {
        // Fails the calling test when history itself fails, but still returns whatever lines were
        // printed.
        const Result r = run({"history", ref(t)});
        EXPECT_EQ(r.code, ExitAllDone) << r.err.toStdString();
        std::vector<QStringList> lines;
        for (const QString& line : r.out.split('\n', Qt::SkipEmptyParts))
            lines.push_back(line.split(QRegularExpression("  +")));
        return lines;
    }

    // True when neither IniFiles nor tmp.ini exists under the application folder; these are the
    // places apply writes to in these tests. Used to show that a refused command wrote nothing.
    bool nothingWritten() const {
        return !QFileInfo::exists(appFolder + "IniFiles") && !QFileInfo::exists(appFolder + "tmp.ini");
    }

    // Holds the fleet and every change file, and is removed together with its contents when the
    // fixture is destroyed.
    QTemporaryDir dir;
    tools::Fleet fleet;
    QString appFolder;
    // One for all runs of a test, a millisecond per reading: the history's
    // files keep their order; the files' header lines (to the minute) stay.
    const tamrik::testing::TestClock clock{QDateTime(QDate(2024, 3, 5), QTime(14, 7)),
                                           std::chrono::milliseconds(1)};
};

// One change line for each action. Two set lines: one for every till, and one on till B with a
// quoted value containing a comma. Two set-existing lines, one of them on a setting expected to be
// absent. A remove for every till, which A's keep overrides, and a remove on A. A and B are
// placeholders that everyAction fills in.
const QByteArray kEveryAction =
    "till,section,setting,action,value\n"
    "*,Printer,Navn,set,Epson TM-T20III\n"
    "*,Kampanje,Tekst,set-existing,finnes ikke\n"
    "A,Display,Velkomsttekst,remove,\n"
    "B,Kampanje,Tekst,set,\"Vårsalg, 20 %\"\n"
    "*,Undocumented,Kampanjekoder,remove,\n"
    "A,Undocumented,Kampanjekoder,keep,\n"
    "*,Database,Tidsavbrudd,set-existing,45\n";

// Replaces a placeholder only where it starts a line, right after a newline, so "A," inside a
// section or value is left alone. For till 10/1, "\nA,Display" becomes "\n10/1,Display".
QByteArray everyAction(const QString& a, const QString& b) {
    QByteArray csv = kEveryAction;
    csv.replace("\nA,", "\n" + a.toUtf8() + ",").replace("\nB,", "\n" + b.toUtf8() + ",");
    return csv;
}

}  // namespace

// Plan covers two ordinary tills and one that published nothing. One run thus shows per-till diffs
// for every action and the case with no settings; the test then checks that nothing was stored.
TEST_F(TamrikposTest, PlanShowsEachTillsDiffForEveryActionAndStoresNothing) {
    const auto& a = tillOf(tools::TillCase::Ordinary, 0);
    const auto& b = tillOf(tools::TillCase::Ordinary, 1);
    const auto& empty = tillOf(tools::TillCase::NoPublishedFile);
    const QString changes = writeChanges(everyAction(ref(a), ref(b)));

    const Result r = run({"plan", changes, "--till", ref(a), "--till", ref(b), "--till", ref(empty)});
    ASSERT_EQ(r.code, ExitAllDone) << r.err.toStdString();

    // Sections are cut from the one output by their headers, so each assertion below sees only the
    // lines about its own till.
    const QStringList pa = sectionOf(r.out, ref(a));
    const QStringList pb = sectionOf(r.out, ref(b));
    const QStringList pe = sectionOf(r.out, ref(empty));
    for (const QStringList& p : {pa, pb}) {
        ASSERT_FALSE(p.isEmpty()) << r.out.toStdString();
        // The new file's header line carries the fixed clock's time to the minute, which is why it
        // can be matched as a literal string.
        EXPECT_TRUE(p.contains("+// TamrikPOS.ini oppdatert fra TamrikPosManager 05.03.2024 14:07"));
        EXPECT_TRUE(p.contains("+Navn=Epson TM-T20III")) << p.join('\n').toStdString();  // set: everywhere
    }
    EXPECT_TRUE(pa.contains("--- " + ref(a) + " nå") && pa.contains("+++ " + ref(a) + " ny"));
    // The review's words, then the diff's size.
    EXPECT_TRUE(pa.first().contains(QRegularExpression("^# " + QRegularExpression::escape(ref(a)) +
                                                       ": ny fil: \\d+ lagt til, \\d+ endret, \\d+ fjernet; "
                                                       "\\d+ linjer inn, \\d+ linjer ut$")))
        << pa.first().toStdString();
    // set-existing adds nowhere; remove and keep; set on one till adds there only.
    EXPECT_FALSE(r.out.contains("finnes ikke")) << r.out.toStdString();
    // Removing on A gives exactly one removed line, and the same setting is not added back.
    EXPECT_TRUE(pa.filter(QRegularExpression("^-Velkomsttekst=")).size() == 1);
    EXPECT_TRUE(pa.filter(QRegularExpression("^\\+Velkomsttekst=")).isEmpty());
    // A's keep line wins over the '*' remove, so only B loses Kampanjekoder.
    EXPECT_TRUE(pa.filter(QRegularExpression("^-Kampanjekoder=")).isEmpty());
    EXPECT_EQ(pb.filter(QRegularExpression("^-Kampanjekoder=")).size(), 1);
    // A set on one till adds the value there and nowhere else; the comma value shows unquoted in
    // the diff.
    EXPECT_TRUE(pb.contains("+Tekst=Vårsalg, 20 %"));
    EXPECT_FALSE(pa.contains("+Tekst=Vårsalg, 20 %"));
    // A till that published nothing gets no row and no file: one set row
    // would become its whole configuration.
    ASSERT_FALSE(pe.isEmpty());
    EXPECT_EQ(pe.first(), "# " + ref(empty) + ": sendes ikke: ingen innstillinger hentet");
    EXPECT_TRUE(pe.filter(QRegularExpression("^\\+")).isEmpty()) << pe.join('\n').toStdString();

    // Plan fetches the chosen tills first, which its progress message shows. It still leaves no
    // local copy and no row for the till.
    EXPECT_TRUE(r.err.contains("Starter henting av TamrikPOS.ini fra kasser."));
    EXPECT_TRUE(localCopies().isEmpty());
    EXPECT_TRUE(leftFiles(a).empty());
}

// Apply sends to an ordinary till and to one whose file has a byte-order mark, and the tills take
// their files up. A fetch in JSON then shows each action's effect on both tills.
TEST_F(TamrikposTest, ApplyThenFetchShowsTheChangesAndTheTillsTakeThemUp) {
    const auto& a = tillOf(tools::TillCase::Ordinary, 0);
    const auto& b = tillOf(tools::TillCase::Utf8Bom, 0);
    const QString changes = writeChanges(everyAction(ref(a), ref(b)));

    // --yes answers the question, but the question is still written to standard error, as the next
    // check expects.
    const Result applied = run({"apply", changes, "--till", ref(a), "--till", ref(b), "--yes"});
    ASSERT_EQ(applied.code, ExitAllDone) << applied.err.toStdString();
    EXPECT_TRUE(applied.err.contains("Vil du oppdatere TamrikPOS.ini filen på kassene?"));
    EXPECT_TRUE(applied.err.contains("Sendt ny TamrikPOS.ini fil avd. " + a.avdelingsnummer + " kasse " +
                                     a.kassenummer));
    // Exactly one file waits for A, and its status is 0.
    ASSERT_EQ(leftFiles(a).size(), 1u);
    EXPECT_EQ(leftFiles(a)[0].status, 0);
    // The local copy under IniFiles holds the same bytes as the file left for the till.
    QFile copy(appFolder + "IniFiles/TamrikPOS_" + a.avdelingsnummer + "_" + a.kassenummer + ".ini");
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), leftFiles(a)[0].bytes);

    // takeUpFleet plays the tills taking up their files; the test expects both tills to take one
    // up.
    EXPECT_EQ(tools::takeUpFleet(fleet.folder).size(), 2);

    const Result fetched = run({"fetch", "--till", ref(a), "--till", ref(b), "--format", "json"});
    ASSERT_EQ(fetched.code, ExitAllDone) << fetched.err.toStdString();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(fetched.out.toUtf8(), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << fetched.out.toStdString();
    // Finds the first JSON record for one till, section and setting, joining department and till
    // as ref does. std::nullopt means the fetched table has no such setting.
    auto value = [&](const QString& till, const QString& section,
                     const QString& setting) -> std::optional<QString> {
        for (const auto& v : doc.array()) {
            const auto o = v.toObject();
            if (o["department"].toString() + "/" + o["till"].toString() == till && o["section"] == section &&
                o["setting"] == setting)
                return o["value"].toString();
        }
        return std::nullopt;
    };
    EXPECT_EQ(value(ref(a), "Printer", "Navn"), "Epson TM-T20III");
    EXPECT_EQ(value(ref(b), "Printer", "Navn"), "Epson TM-T20III");
    // The remove on A leaves no Velkomsttekst in A's fetched table.
    EXPECT_EQ(value(ref(a), "Display", "Velkomsttekst"), std::nullopt);
    // A's keep protects its Kampanjekoder, while the '*' remove drops B's.
    EXPECT_TRUE(value(ref(a), "Undocumented", "Kampanjekoder").has_value());
    EXPECT_EQ(value(ref(b), "Undocumented", "Kampanjekoder"), std::nullopt);
    EXPECT_EQ(value(ref(b), "Kampanje", "Tekst"), "Vårsalg, 20 %");
    EXPECT_EQ(value(ref(a), "Kampanje", "Tekst"), std::nullopt);
    // set-existing changes a setting only where it already exists, so Tidsavbrudd may be absent.
    // Where it is present, it must read 45.
    for (const QString& till : {ref(a), ref(b)}) {
        if (value(till, "Database", "Tidsavbrudd")) {
            EXPECT_EQ(value(till, "Database", "Tidsavbrudd"), "45");
        }
    }
}

// The round trip of the README: once the till has taken its file up, the
// same change again changes nothing it sees; plan says so, and apply sends
// nothing and ends well, so a change file can run again from a script.
TEST_F(TamrikposTest, TheSameChangeAgainAfterTheTillTookItUpSendsNothing) {
    const auto& a = tillOf(tools::TillCase::Ordinary, 0);
    const QString changes = writeChanges("till,section,setting,action,value\n*,Printer,Navn,set,X\n");
    ASSERT_EQ(run({"apply", changes, "--till", ref(a), "--yes"}).code, ExitAllDone);
    ASSERT_EQ(tools::takeUpFleet(fleet.folder).size(), 1);

    // Plan is run after the till has taken up the first apply's file.
    const Result planned = run({"plan", changes, "--till", ref(a)});
    ASSERT_EQ(planned.code, ExitAllDone) << planned.err.toStdString();
    // filter("# ") keeps only header lines, and value(0) yields an empty string when there is
    // none. A missing header thus fails the comparison instead of indexing past the list.
    EXPECT_EQ(planned.out.split('\n', Qt::SkipEmptyParts).filter("# ").value(0),
              "# " + ref(a) + ": sendes ikke: ingen endringer")
        << planned.out.toStdString();
    // No "@@" hunk marker means plan printed no diff body for the till.
    EXPECT_FALSE(planned.out.contains("@@")) << planned.out.toStdString();

    const Result again = run({"apply", changes, "--till", ref(a), "--yes"});
    EXPECT_EQ(again.code, ExitAllDone) << again.err.toStdString();
    EXPECT_TRUE(again.err.contains("Ikke sendt ny TamrikPOS.ini fil avd. " + a.avdelingsnummer + " kasse " +
                                   a.kassenummer + ": ingen endringer"))
        << again.err.toStdString();
    // The closing count puts the till under unchanged, not under not sent, which is why apply
    // still exits 0.
    EXPECT_TRUE(again.err.contains("fullført: 0 sendt, 1 uendret, 0 ikke sendt, 0 feilet."))
        << again.err.toStdString();
    // The test accepts either no row or a last row with status 1. The file the first apply left,
    // and the till then took up, is the row expected there.
    EXPECT_TRUE(leftFiles(a).empty() || leftFiles(a).back().status == 1) << "nothing new waits for the till";
}

// A change for some tills sends those and no other: a file that changes
// nothing would only wipe out what the till changes before taking it up.
TEST_F(TamrikposTest, ApplySendsOnlyTheTillsItsChangesChange) {
    const auto& a = tillOf(tools::TillCase::Ordinary, 0);
    const auto& b = tillOf(tools::TillCase::Ordinary, 1);
    const auto& c = tillOf(tools::TillCase::Ordinary, 2);
    // Only a and b have change lines; c is chosen too, but nothing in the file changes it.
    const QString changes = writeChanges(("till,section,setting,action,value\n" + ref(a) +
                                          ",Printer,Navn,set,X\n" + ref(b) + ",Printer,Navn,set,Y\n")
                                             .toUtf8());
    // cSent says whether c is expected to get a file, and counted is the closing line that apply
    // must write.
    struct Case {
        const char* what;
        QStringList options;
        bool cSent;
        const char* counted;
    };
    const Case cases[] = {
        {"only what was asked", {}, false, "fullført: 2 sendt, 1 uendret, 0 ikke sendt, 0 feilet."},
        {"--all rewrites every file",
         {"--all"},
         true,
         "fullført: 3 sendt, 0 uendret, 0 ikke sendt, 0 feilet."},
    };
    for (const Case& sendCase : cases) {
        SCOPED_TRACE(sendCase.what);
        // Left files are cleared before each case, so the counts below measure this run only.
        // Without this, a's file from the first case would make a count of two.
        for (const auto* t : {&a, &b, &c}) {
            sql::Connection db(tamrik::testing::tillDatabase(fleet, *t));
            db.open();
            db.execute("DELETE FROM BinaryObject WHERE BO_DIRECTION = 0");
        }
        // The case's options are appended after the common arguments, so --all is the only
        // difference between the two runs.
        const Result r =
            run(QStringList{"apply", changes, "--till", ref(a), "--till", ref(b), "--till", ref(c), "--yes"} +
                sendCase.options);
        EXPECT_EQ(r.code, ExitAllDone) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(sendCase.counted)) << r.err.toStdString();
        EXPECT_EQ(leftFiles(a).size(), 1u);
        EXPECT_EQ(leftFiles(b).size(), 1u);
        EXPECT_EQ(leftFiles(c).size(), sendCase.cSent ? 1u : 0u);
        // Looks for a backslash followed by n: the question's line breaks must be written as real
        // newlines, not as escapes.
        EXPECT_FALSE(r.err.contains("\\n")) << "the question's line breaks are line breaks";
    }
}

TEST_F(TamrikposTest, ImmediateAsksTheRestartQuestionAndLeavesStatus2) {
    const auto& a = tillOf(tools::TillCase::Ordinary, 0);
    const QString changes = writeChanges("till,section,setting,action,value\n*,Printer,Navn,set,X\n");
    // Two answers on standard input: the first for the update question, the second for the restart
    // question that --immediate adds.
    const Result r = run({"apply", changes, "--till", ref(a), "--immediate"}, "j\nja\n");
    ASSERT_EQ(r.code, ExitAllDone) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("TamrikPOS vil omstartes. Vil du fortsette?"));
    ASSERT_EQ(leftFiles(a).size(), 1u);
    // With --immediate the left file has status 2, where an ordinary apply leaves 0.
    EXPECT_EQ(leftFiles(a)[0].status, 2);
}

TEST_F(TamrikposTest, AnsweringNoSendsNothing) {
    const auto& a = tillOf(tools::TillCase::Ordinary, 0);
    const QString changes = writeChanges("till,section,setting,action,value\n*,Printer,Navn,set,X\n");
    // Without --yes, apply reads "n" from standard input as its answer.
    const Result r = run({"apply", changes, "--till", ref(a)}, "n\n");
    // Declining counts as a failure: the exit code is 1, nothing is left for the till and no local
    // copy is made.
    EXPECT_EQ(r.code, ExitTillFailed);
    EXPECT_TRUE(r.err.contains("avbrutt"));
    EXPECT_TRUE(leftFiles(a).empty());
    EXPECT_TRUE(localCopies().isEmpty());
}

TEST_F(TamrikposTest, BadChangeFilesAndCommandLinesFailWith2AndTouchNothing) {
    const auto& a = tillOf(tools::TillCase::Ordinary, 0);
    struct Case {
        QByteArray csv;
        QStringList extra;
        QString message;
    };
    // Each case must be refused before any till is read: an unknown till in a row, a catalogue
    // till outside the chosen --till set, a missing action column, an unknown action, an unclosed
    // quote, an unknown or malformed --till, and an unknown option.
    const Case cases[] = {
        {"till,section,setting,action,value\n*,A,B,set,1\n99/9,A,B,set,1\n",
         {},
         "linje 3, felt till: ukjent kasse 99/9"},
        // A till of the catalogue, but not among those chosen.
        {"till,section,setting,action,value\n" + ref(tillOf(tools::TillCase::Ordinary, 1)).toUtf8() +
             ",A,B,set,1\n",
         {"--till", ref(a)},
         "linje 2, felt till"},
        {"till,section,setting,value\n*,A,B,1\n", {}, "felt action: kolonnen mangler"},
        {"till,section,setting,action,value\n*,A,B,replace,1\n", {}, "linje 2, felt action"},
        {"till,section,setting,action,value\n*,A,B,set,\"1\n", {}, "linje 2: anførselstegn som aldri lukkes"},
        {"till,section,setting,action,value\n", {"--till", "99/9"}, "ukjent eller inaktiv kasse 99/9"},
        {"till,section,setting,action,value\n", {"--till", "10"}, "--till '10'"},
        {"till,section,setting,action,value\n", {"--force"}, "ukjent valg '--force'"},
    };
    for (const Case& c : cases) {
        const QString path = writeChanges(c.csv);
        // Both plan and apply must refuse each case in the same way. apply gets --yes, so that,
        // were the file accepted, it would not stop at the question.
        for (const char* command : {"plan", "apply"}) {
            const QStringList yes = command == QString("apply") ? QStringList{"--yes"} : QStringList{};
            const Result r = run(QStringList{command, path} + yes + c.extra);
            EXPECT_EQ(r.code, ExitBadUsage) << c.message.toStdString();
            EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
            // The absence of the fetch's start message shows the check ran before any till was
            // contacted.
            EXPECT_FALSE(r.err.contains("Starter henting")) << c.message.toStdString();
        }
    }
    // After all sixteen runs, eight cases under two commands each, nothing was written under the
    // application folder and nothing waits for A.
    EXPECT_TRUE(nothingWritten());
    EXPECT_TRUE(leftFiles(a).empty());
    // Usage errors outside change files: an unknown command, no arguments, plan without a file, a
    // change file that does not exist, and an unknown output format.
    EXPECT_EQ(run({"drop"}).code, ExitBadUsage);
    EXPECT_EQ(run({}).code, ExitBadUsage);
    EXPECT_EQ(run({"plan"}).code, ExitBadUsage);
    EXPECT_EQ(run({"plan", dir.filePath("missing.csv")}).code, ExitBadUsage);
    EXPECT_EQ(run({"fetch", "--format", "xml"}).code, ExitBadUsage);
}

TEST_F(TamrikposTest, ATillUnreachableAtFetchTimeIsSkippedAndTheOthersAreSent) {
    const auto& before = tillOf(tools::TillCase::Ordinary, 0);
    const auto& missing = tillOf(tools::TillCase::MissingDatabase);
    const auto& after = tillOf(tools::TillCase::Ordinary, 2);
    // The two asserts place the unreachable till's kuId between the others', so the test covers a
    // till on each side of the failure.
    ASSERT_LT(before.kuId, missing.kuId);
    ASSERT_LT(missing.kuId, after.kuId);
    const QString changes = writeChanges("till,section,setting,action,value\n*,Printer,Navn,set,X\n");

    const Result r =
        run({"apply", changes, "--till", ref(before), "--till", ref(missing), "--till", ref(after), "--yes"});
    // One failed till makes the whole run exit 1, even though the other two were sent.
    EXPECT_EQ(r.code, ExitTillFailed);
    EXPECT_TRUE(r.err.contains("Klarte ikke å hente TamrikPOS.ini innstillinger fra avd. " +
                               missing.avdelingsnummer));
    EXPECT_TRUE(r.err.contains("Ikke sendt ny TamrikPOS.ini fil avd. " + missing.avdelingsnummer + " kasse " +
                               missing.kassenummer + ": innstillingene kunne ikke hentes"))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("tamrikpos: kasse " + ref(missing) + " feilet"));
    // Apply also writes plan's header for the unreachable till on standard output.
    EXPECT_TRUE(r.out.contains("# " + ref(missing) + ": sendes ikke: hentingen feilet"));
    EXPECT_EQ(leftFiles(before).size(), 1u);
    EXPECT_EQ(leftFiles(after).size(), 1u) << "not stopped by a till that was known to be unreachable";
}

TEST_F(TamrikposTest, AFailedStoreStopsTheUpdateAfterTheTillsBeforeIt) {
    // Three ordinary tills in the catalogue's order, which the update follows.
    std::vector<const tools::FleetTill*> inOrder;
    // tills in TSV gives one till per line after the header. f[0] is the department and f[2] the
    // till, in the header order department, department_name, till.
    for (const QString& line : run({"tills", "--format", "tsv"}).out.split('\n', Qt::SkipEmptyParts).mid(1)) {
        const QStringList f = line.split('\t');
        for (const auto& t : fleet.tills)
            if (t.tillCase == tools::TillCase::Ordinary && t.avdelingsnummer == f[0] && t.kassenummer == f[2])
                inOrder.push_back(&t);
    }
    ASSERT_GE(inOrder.size(), 3u);
    const auto& before = *inOrder[0];
    const auto& refusing = *inOrder[1];
    const auto& after = *inOrder[2];
    const auto& missing = tillOf(tools::TillCase::MissingDatabase);
    {
        // This till's database takes no new file.
        sql::Connection c(tamrik::testing::tillDatabase(fleet, refusing));
        c.open();
        // SQLite triggers abort every INSERT and UPDATE on BinaryObject with this text. Storing a
        // file on this till therefore fails, and that message appears in the log.
        for (const char* event : {"INSERT", "UPDATE"})
            c.execute(QString("CREATE TRIGGER refuse_%1 BEFORE %1 ON BinaryObject BEGIN "
                              "SELECT RAISE(ABORT, 'kassen tar ikke imot filer'); END")
                          .arg(event));
    }
    const QString changes = writeChanges("till,section,setting,action,value\n*,Printer,Navn,set,X\n");

    // --parallel 1 handles the tills one at a time. The update follows catalogue order, in which
    // before comes ahead of refusing and refusing ahead of after.
    const Result r = run({"apply", changes, "--till", ref(before), "--till", ref(missing), "--till",
                          ref(refusing), "--till", ref(after), "--yes", "--parallel", "1"});
    EXPECT_EQ(r.code, ExitTillFailed);
    EXPECT_TRUE(r.err.contains("Klarte ikke å hente TamrikPOS.ini innstillinger fra avd. " +
                               missing.avdelingsnummer));
    // A till that could not be fetched is passed by without a connection.
    EXPECT_TRUE(r.err.contains("Ikke sendt ny TamrikPOS.ini fil avd. " + missing.avdelingsnummer))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("oppdateringen stoppet ved kasse " + ref(refusing) + ": "))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("kassen tar ikke imot filer")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("Ikke sendt ny TamrikPOS.ini fil avd. " + after.avdelingsnummer + " kasse " +
                               after.kassenummer + ": oppdateringen stoppet"));
    EXPECT_TRUE(r.out.contains("# " + ref(missing) + ": sendes ikke: hentingen feilet"));
    // before got its file; refusing and after got none.
    EXPECT_EQ(leftFiles(before).size(), 1u);
    EXPECT_TRUE(leftFiles(refusing).empty());
    EXPECT_TRUE(leftFiles(after).empty());
}

TEST_F(TamrikposTest, FetchPrintsTheSameTableOneTillAtATimeAndSixteenAtOnce) {
    // The first till busy for a moment, so in parallel the later ones come in first.
    const Result one = run({"fetch", "--parallel", "1"});
    // Holding the first ordinary till's file keeps that till busy. Resetting the pointer after 300
    // ms ends the hold.
    auto held = std::make_unique<tools::HeldTill>(fleet.tillFile(tillOf(tools::TillCase::Ordinary, 0)));
    // The timer fires only while an event loop runs, which, per the comment below, the run
    // provides.
    QTimer::singleShot(300, [&] { held.reset(); });
    QString out, err, in;
    QTextStream o(&out), e(&err), i(&in);
    // A clock local to this test, shadowing the fixture's, for the program built here.
    const tamrik::testing::TestClock clock;
    Tamrikpos program(appFolder, o, e, i, clock);
    int polled = 0;
    // The timer above runs in the run's own event loop meanwhile.
    program.setInterrupted([&] {
        ++polled;
        return false;
    });
    // The "--parallel=16" spelling, with an equals sign, is accepted as well as a separate value.
    EXPECT_EQ(program.run({"fetch", "--parallel=16"}), one.code);
    o.flush();
    e.flush();
    EXPECT_GT(polled, 0);
    // Equal output shows that the table's row order does not depend on which till answers first.
    EXPECT_EQ(out, one.out);
    // Requiring more than a hundred lines keeps the comparison from passing on two empty tables.
    EXPECT_GT(one.out.count('\n'), 100);
    EXPECT_TRUE(err.contains("Fullført henting")) << err.toStdString();
    // err is a string, not a terminal, so no carriage-return progress lines are drawn.
    EXPECT_FALSE(err.contains('\r')) << "no progress unless standard error is a terminal";

    // 0 and 257 lie outside the accepted count, and "mange" is not a number. Each must be refused
    // with a message naming --parallel.
    for (const char* bad : {"0", "257", "mange"}) {
        const Result r = run({"fetch", "--parallel", bad});
        EXPECT_EQ(r.code, ExitBadUsage) << bad;
        EXPECT_TRUE(r.err.contains("--parallel")) << r.err.toStdString();
    }
}

TEST_F(TamrikposTest, CtrlCStartsNoFurtherTillAndWritesNoOutput) {
    const QString output = dir.filePath("table.csv");
    QString out, err, in;
    QTextStream o(&out), e(&err), i(&in);
    Tamrikpos program(appFolder, o, e, i);
    // Forces progress lines onto a stream that is not a terminal, so the callback below can watch
    // for the first "\r1 av " line.
    program.setShowProgress(true);
    // A till stays busy until Ctrl+C is pressed, and Ctrl+C comes once the
    // first till is in: the fetch is then surely under way, however slow
    // or fast the machine.
    tools::HeldTill busy(fleet.tillFile(tillOf(tools::TillCase::Ordinary, 1)));
    // Flushes the error stream so err holds all that was written. It returns false until the first
    // till's progress line appears, then releases the held till and asks to stop.
    program.setInterrupted([&] {
        e.flush();
        if (!err.contains("\r1 av ")) return false;
        busy.release();
        return true;
    });
    const QString changes = writeChanges("till,section,setting,action,value\n*,Printer,Navn,set,X\n");
    EXPECT_EQ(program.run({"apply", changes, "--yes", "--parallel", "1"}), ExitInterrupted);
    // err still holds the first run's text, so in this second run the callback returns true on its
    // first call, before the output file is written.
    EXPECT_EQ(program.run({"fetch", "--parallel", "1", "-o", output}), ExitInterrupted);
    e.flush();
    EXPECT_TRUE(err.contains("Henting av TamrikPOS.ini fra kasser avbrutt")) << err.toStdString();
    EXPECT_TRUE(err.contains("avbrutt (Ctrl+C)")) << err.toStdString();
    EXPECT_TRUE(err.contains("\r1 av ")) << "progress is drawn in place";
    // The output file must either not exist or be empty.
    EXPECT_FALSE(QFileInfo::exists(output) && QFileInfo(output).size() > 0);
    // No local copy under IniFiles means apply sent nothing before it stopped.
    EXPECT_TRUE(QDir(appFolder + "IniFiles").entryList({"*.ini"}, QDir::Files).isEmpty()) << "nothing sent";
}

TEST_F(TamrikposTest, FetchNamesFailedTillsAndWritesTheOutputFile) {
    const auto& a = tillOf(tools::TillCase::Ordinary, 0);
    const auto& missing = tillOf(tools::TillCase::MissingDatabase);
    const QString output = dir.filePath("table.tsv");
    // One reachable and one unreachable till, written as TSV to a file rather than to standard
    // output.
    const Result r =
        run({"fetch", "--till", ref(a), "--till", ref(missing), "--format", "tsv", "-o", output});
    EXPECT_EQ(r.code, ExitTillFailed);
    EXPECT_TRUE(r.err.contains("kasse " + ref(missing) + " feilet"));
    QFile f(output);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    // fetch's columns come in a different order from those of tills: department and till first,
    // then department_name, type, section, setting and value.
    EXPECT_EQ(lines.front(), "department\ttill\tdepartment_name\ttype\tsection\tsetting\tvalue");
    EXPECT_GT(lines.size(), 10);
    // Every data line belongs to A; the unreachable till contributes no rows.
    for (const QString& line : lines.mid(1))
        EXPECT_TRUE(line.startsWith(a.avdelingsnummer + "\t" + a.kassenummer + "\t"));
}

// A full disk, played by a file-size limit in a child process: the new file
// is larger than the limit, the file the till published and the earlier
// local copy are not. Nothing may read as success and nothing earlier is lost.
TEST_F(TamrikposTest, AFullDiskFailsTheStoreAndTheExportAndKeepsTheEarlierFiles) {
    const auto& a = tillOf(tools::TillCase::Ordinary, 0);
    const QString small = writeChanges("till,section,setting,action,value\n*,Printer,Navn,set,X\n");
    // A first, small apply leaves the earlier local copy and left file, which the large apply must
    // not destroy.
    ASSERT_EQ(run({"apply", small, "--till", ref(a), "--yes"}).code, ExitAllDone);
    const QString copyPath =
        appFolder + "IniFiles/TamrikPOS_" + a.avdelingsnummer + "_" + a.kassenummer + ".ini";
    QFile copy(copyPath);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    const QByteArray earlierCopy = copy.readAll();
    copy.close();
    const QByteArray earlierLeft = leftFiles(a).at(0).bytes;
    // tmp.ini, as the first apply left it, is one of the two files the limit must stay above.
    const qint64 published = QFileInfo(appFolder + "tmp.ini").size();

    // A value of 4000 x's makes the new file far larger than either earlier file.
    const QString large =
        writeChanges("till,section,setting,action,value\n*,Printer,Navn,set," + QByteArray(4000, 'x') + "\n");
    // The limit sits 1000 bytes above the larger of tmp.ini and the earlier copy. With, say, 700
    // and 750 bytes it is 1750, below the 4000-byte value alone, so only the new file crosses it.
    const qint64 limit = std::max<qint64>(published, earlierCopy.size()) + 1000;
    // The lambda is called at once, so the limit is in force only for the apply and is lifted
    // before the checks below run.
    const Result applied = [&] {
        const SimulatedFileSizeLimit full(limit);
        return run({"apply", large, "--till", ref(a), "--yes"});
    }();
    const QString& err = applied.err;
    EXPECT_EQ(applied.code, ExitTillFailed) << err.toStdString();
    EXPECT_TRUE(err.contains("Hentet TamrikPOS.ini fra avd. " + a.avdelingsnummer)) << err.toStdString();
    // Writing tmp.ini is the step that fails: after the fetch succeeded and before anything was
    // sent.
    EXPECT_TRUE(err.contains("Kan ikke skrive filen " + appFolder + "tmp.ini")) << err.toStdString();
    EXPECT_FALSE(err.contains("Sendt ny")) << err.toStdString();
    // The local copy and the file left for the till still hold the first apply's bytes.
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), earlierCopy);
    ASSERT_EQ(leftFiles(a).size(), 1u);
    EXPECT_EQ(leftFiles(a)[0].bytes, earlierLeft);

    // The export: larger than any till's file.
    const QString output = dir.filePath("table.csv");
    // A successful export first, to have a table for the limited run to keep intact.
    ASSERT_EQ(run({"fetch", "--till", ref(a), "-o", output}).code, ExitAllDone);
    QFile table(output);
    ASSERT_TRUE(table.open(QIODevice::ReadOnly));
    const QByteArray earlierTable = table.readAll();
    table.close();
    // The table must exceed tmp.ini by over 400 bytes, so that a limit 200 bytes below the table
    // still lies more than 200 bytes above tmp.ini. For example, with a 5000-byte table and a
    // tmp.ini under 4600 bytes, the limit is 4800 and only the export crosses it.
    ASSERT_GT(earlierTable.size(), QFileInfo(appFolder + "tmp.ini").size() + 400);
    const Result fetched = [&] {
        const SimulatedFileSizeLimit full(earlierTable.size() - 200);
        return run({"fetch", "--till", ref(a), "-o", output});
    }();
    EXPECT_EQ(fetched.code, ExitTillFailed) << fetched.err.toStdString();
    EXPECT_TRUE(fetched.err.contains("Kan ikke skrive filen " + output)) << fetched.err.toStdString();
    ASSERT_TRUE(table.open(QIODevice::ReadOnly));
    // The failed export leaves the earlier table exactly as it was.
    EXPECT_EQ(table.readAll(), earlierTable);
}

TEST_F(TamrikposTest, ALineBreakInADepartmentNumberForgesNoLine) {
    const auto& missing = tillOf(tools::TillCase::MissingDatabase);
    // The department number carries line breaks, each followed by text shaped like a log error
    // line and a program message. It is stored for the unreachable till, so it appears in that
    // till's failure lines.
    const QString forged =
        missing.avdelingsnummer + "\n!! 05.03.24 14:07:00   Klarte ikke å hente noe\ntamrikpos: x";
    changeCatalogue("UPDATE internkunde SET ik_avdelingsnummer = :avd WHERE ik_ku_id = :id",
                    {{"avd", forged}, {"id", missing.kuId}});

    const Result r = run({"fetch"});
    EXPECT_EQ(r.code, ExitTillFailed);
    const QStringList lines = r.err.split('\n', Qt::SkipEmptyParts);
    // Exactly one "!! " line and one "tamrikpos: " line; a raw line break would have added a line
    // of each.
    EXPECT_EQ(lines.filter(QRegularExpression("^!! ")).size(), 1) << r.err.toStdString();
    EXPECT_EQ(lines.filter(QRegularExpression("^tamrikpos: ")).size(), 1) << r.err.toStdString();
    // The break is written as the two characters backslash and n, which keeps the whole department
    // number on one log line.
    EXPECT_TRUE(r.err.contains("avd. " + missing.avdelingsnummer + "\\n!! 05.03.24")) << r.err.toStdString();
}

TEST_F(TamrikposTest, ANullInATillNotChosenBlocksNothingAndInAChosenOneIsItsError) {
    const auto& a = tillOf(tools::TillCase::Ordinary, 0);
    const auto& faulty = tillOf(tools::TillCase::Ordinary, 3);
    ASSERT_NE(a.kuId, faulty.kuId);
    // One till gets a NULL name, which the steps below on other tills must pass by.
    changeCatalogue("UPDATE kunde SET ku_adresse1 = NULL WHERE ku_id = :id", {{"id", faulty.kuId}});
    const QString changes = writeChanges("till,section,setting,action,value\n*,Printer,Navn,set,X\n");

    const Result tills = run({"tills"});
    EXPECT_EQ(tills.code, ExitAllDone) << tills.err.toStdString();
    // tills prints the NULL as an empty department_name between department and till.
    EXPECT_TRUE(tills.out.contains(faulty.avdelingsnummer + ",," + faulty.kassenummer + "\n"))
        << tills.out.toStdString();
    // Fetch and apply on another till succeed although the catalogue holds the faulty row.
    EXPECT_EQ(run({"fetch", "--till", ref(a)}).code, ExitAllDone);
    const Result applied = run({"apply", changes, "--till", ref(a), "--yes"});
    EXPECT_EQ(applied.code, ExitAllDone) << applied.err.toStdString();

    // The NULL fails a run only when the faulty till is chosen, and the message names the till and
    // the column.
    const Result chosen = run({"fetch", "--till", ref(faulty)});
    EXPECT_EQ(chosen.code, ExitTillFailed);
    EXPECT_TRUE(chosen.err.contains("Kasse " + faulty.kassenummer + " på avdeling " + faulty.avdelingsnummer +
                                    " mangler verdi i ku_adresse1"))
        << chosen.err.toStdString();
}

TEST_F(TamrikposTest, TillsListsTheActiveTillsAndHelpAnswersEveryCommand) {
    const Result r = run({"tills"});
    ASSERT_EQ(r.code, ExitAllDone);
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines.front(), "department,department_name,till");
    EXPECT_EQ(lines.size(), 1 + 11);  // one of the twelve is inactive
    const auto& inactive = tillOf(tools::TillCase::Inactive);
    // No line may start with the inactive till's department and end with its till number.
    for (const QString& line : lines)
        EXPECT_FALSE(line.startsWith(inactive.avdelingsnummer + ",") &&
                     line.endsWith("," + inactive.kassenummer));
    // The empty entry stands for top-level help, whose usage line must then start "Bruk: tamrikpos
    // ". Every other command's help must name that command.
    for (const QString& command :
         QStringList{"", "tills", "fetch", "plan", "apply", "history", "restore", "deviations", "status"}) {
        const Result help = run(command.isEmpty() ? QStringList{"--help"} : QStringList{command, "--help"});
        EXPECT_EQ(help.code, ExitAllDone);
        EXPECT_TRUE(help.out.contains("Bruk: tamrikpos " + command)) << command.toStdString();
    }
}

// Each command knows its own options only, and a wrong one points to that
// command's help before anything is read.
TEST_F(TamrikposTest, EachCommandTakesItsOwnOptionsOnly) {
    struct Case {
        QStringList args;
        QString message;
    };
    // Each case gives a command an option it does not know, a value to a flag that takes none, a
    // flag without its value, or an extra argument.
    const Case cases[] = {
        {{"tills", "--till", "10/1"}, "ukjent valg '--till' for tills"},
        {{"history", "--parallel", "2", "10/1"}, "ukjent valg '--parallel' for history"},
        {{"restore", "10/1", "a.ini", "--yes=ja"}, "--yes tar ingen verdi"},
        {{"fetch", "--till"}, "--till mangler en verdi"},
        {{"status", "ekstra"}, "uventet argument 'ekstra'"},
        {{"plan", "--first", "1", "x.csv"}, "ukjent valg '--first' for plan"},
    };
    for (const Case& c : cases) {
        const Result r = run(c.args);
        EXPECT_EQ(r.code, ExitBadUsage) << c.message.toStdString();
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
        // args.front() is the command, so the pointer to help must name that same command.
        EXPECT_TRUE(r.err.contains("Se tamrikpos " + c.args.front() + " --help")) << r.err.toStdString();
    }
    EXPECT_TRUE(nothingWritten());
}

// A first start: every command that needs the configuration says where it
// looked and what to put there, in lines a person can read, and exits 1.
TEST_F(TamrikposTest, WithoutAConfigurationEveryCommandSaysWhereToPutOne) {
    // Pointing appFolder at an empty folder leaves the program without TamrikPosManager.ini; the
    // change lasts only for this test.
    QDir(dir.path()).mkpath("empty");
    appFolder = dir.filePath("empty") + "/";
    for (const QStringList& args :
         {QStringList{"tills"}, QStringList{"fetch"}, QStringList{"history", "10/1"}}) {
        const Result r = run(args);
        EXPECT_EQ(r.code, ExitTillFailed) << args.join(' ').toStdString();
        // The message names the folder it looked in, and then shows the start of a configuration:
        // a [General] section with a Server= line.
        EXPECT_TRUE(
            r.err.startsWith("tamrikpos: Finner ikke TamrikPosManager.ini i mappen " + dir.filePath("empty")))
            << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("\n[General]\nServer=")) << r.err.toStdString();
    }
}

TEST_F(TamrikposTest, HistoryKeepsEveryFileFetchedAndSentAndRestoreSendsAKeptFileBack) {
    const auto& a = tillOf(tools::TillCase::Utf8Bom, 0);
    // The byte-order-mark till's published bytes, for comparing kept files byte for byte.
    const QByteArray published = publishedFile(a);
    ASSERT_FALSE(published.isEmpty());
    // Before any fetch, history lists nothing for the till.
    EXPECT_TRUE(historyOf(a).empty());

    ASSERT_EQ(run({"fetch", "--till", ref(a)}).code, ExitAllDone);
    std::vector<QStringList> kept = historyOf(a);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].size(), 3);
    EXPECT_EQ(kept[0].back(), "hentet");
    // The file name in the first field is what restore takes later.
    const QString fetchedFile = kept[0].front();

    const QString changes =
        writeChanges("till,section,setting,action,value\n*,Printer,Navn,set,Ny skriver\n");
    // apply fetches again before sending, so it keeps two more files: a second fetched one and the
    // one sent. The clock's millisecond steps keep them in order.
    ASSERT_EQ(run({"apply", changes, "--till", ref(a), "--yes"}).code, ExitAllDone);
    kept = historyOf(a);
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[1].back(), "hentet");
    EXPECT_EQ(kept[2].back(), "sendt");
    // Kept files live in one folder per till, named department_till, under IniFiles/historikk.
    const QString historyFolder =
        appFolder + "IniFiles/historikk/" + a.avdelingsnummer + "_" + a.kassenummer + "/";
    auto bytesOf = [&](const QString& name) {
        QFile f(historyFolder + name);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        return f.readAll();
    };
    // Both fetched files hold the published bytes unchanged, byte-order mark included.
    EXPECT_EQ(bytesOf(fetchedFile), published);
    EXPECT_EQ(bytesOf(kept[1].front()), published);
    ASSERT_EQ(leftFiles(a).size(), 1u);
    // The sent file equals the one left for the till and differs from what the till published.
    EXPECT_EQ(bytesOf(kept[2].front()), leftFiles(a)[0].bytes);
    EXPECT_NE(leftFiles(a)[0].bytes, published);

    // Restoring the first fetched file sends the published bytes back.
    const Result restored = run({"restore", ref(a), fetchedFile, "--yes"});
    ASSERT_EQ(restored.code, ExitAllDone) << restored.err.toStdString();
    EXPECT_TRUE(
        restored.err.contains("Vil du sende " + fetchedFile + " tilbake til avd. " + a.avdelingsnummer));
    EXPECT_TRUE(restored.err.contains("Sendt ny TamrikPOS.ini fil avd. " + a.avdelingsnummer + " kasse " +
                                      a.kassenummer));
    // Still exactly one left row, now holding the published bytes with status 0. Restore took the
    // place of the file apply had left without needing --replace-waiting.
    ASSERT_EQ(leftFiles(a).size(), 1u);
    EXPECT_EQ(leftFiles(a)[0].bytes, published);
    EXPECT_EQ(leftFiles(a)[0].status, 0);
    // The restore is kept as a fourth, sent entry, whose bytes are the published file.
    kept = historyOf(a);
    ASSERT_EQ(kept.size(), 4u);
    EXPECT_EQ(kept[3].back(), "sendt");
    EXPECT_EQ(bytesOf(kept[3].front()), published);
    QFile copy(appFolder + "IniFiles/TamrikPOS_" + a.avdelingsnummer + "_" + a.kassenummer + ".ini");
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), published);
}

TEST_F(TamrikposTest, RestoreRefusesUnknownAndEmptyFilesAndSendsNothingOnNo) {
    const auto& a = tillOf(tools::TillCase::Ordinary, 0);
    ASSERT_EQ(run({"fetch", "--till", ref(a)}).code, ExitAllDone);
    const QString fetchedFile = historyOf(a).at(0).front();
    // A TillHistory on the same application folder and clock keeps an extra fetched file for the
    // till, holding only comment lines and an empty section. Restore thus has a kept file with no
    // settings to refuse.
    const TillHistory history(appFolder, TillHistory::kDefaultKeepDays, clock);
    const QString commentsOnly =
        history
            .keep(a.avdelingsnummer, a.kassenummer, HistoryDirection::Fetched, "; tom\r\n[Kasse]\r\n#x=1\r\n")
            .fileName;

    struct Case {
        QStringList args;
        QString input;
        int code;
        QString message;
    };
    // The cases: a name that was never kept, a relative path out of the history folder, an unknown
    // till, the comments-only file, "n" to the question, yes and then no under --immediate, a
    // missing file argument, a malformed till, and an option history does not take.
    const Case cases[] = {
        {{"restore", ref(a), "20200101-000000-000_sendt.ini", "--yes"},
         {},
         ExitBadUsage,
         "er ikke en lagret fil"},
        {{"restore", ref(a), "../../TamrikPosManager.ini", "--yes"},
         {},
         ExitBadUsage,
         "er ikke en lagret fil"},
        {{"restore", "99/9", fetchedFile, "--yes"}, {}, ExitBadUsage, "er ikke en lagret fil"},
        {{"restore", ref(a), commentsOnly, "--yes"}, {}, ExitTillFailed, "har ingen innstillinger"},
        {{"restore", ref(a), fetchedFile}, "n\n", ExitTillFailed, "avbrutt"},
        {{"restore", ref(a), fetchedFile, "--immediate"}, "j\nn\n", ExitTillFailed, "avbrutt"},
        {{"restore", ref(a)}, {}, ExitBadUsage, "restore trenger AVD/KASSE og FIL"},
        {{"history", "10"}, {}, ExitBadUsage, "'10' er ikke AVD/KASSE"},
        {{"history", ref(a), "--yes"}, {}, ExitBadUsage, "ukjent valg '--yes'"},
    };
    for (const Case& c : cases) {
        const Result r = run(c.args, c.input);
        EXPECT_EQ(r.code, c.code) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
    }
    // Nothing is left for the till, no local copy exists, and history holds only the fetch and the
    // comments-only file.
    EXPECT_TRUE(leftFiles(a).empty());
    EXPECT_TRUE(localCopies().isEmpty());
    EXPECT_EQ(historyOf(a).size(), 2u);
}

// Nine tills are built from settingsFile, so each setting's spread is known before deviations
// runs.
TEST(TamrikposDeviations, ListsEachSettingsValuesWithTheirTillsDisagreementsFirst) {
    QTemporaryDir dir;
    tools::FleetOptions options;
    options.tills = 9;
    // Odd indexes get Skriver=1 and even ones Skriver=2, and every till gets Lyd=på. Indexes 0, 3
    // and 6 also get a Bank section with Ekstra=x.
    options.settingsFile = [](int i) {
        QStringList lines{"[Kasse]", QStringLiteral("Skriver=%1").arg(i % 2 ? 1 : 2), "Lyd=på"};
        if (i % 3 == 0)
            lines << "[Bank]"
                  << "Ekstra=x";
        return lines;
    };
    const tools::Fleet fleet = tools::buildDemoFleet(dir.filePath("fleet"), options);
    QString out, err, in;
    QTextStream o(&out), e(&err), i(&in);
    Tamrikpos program(fleet.folder + "/", o, e, i);
    // The exit code is not checked here; the JSON on standard output is.
    program.run({"deviations", "--format", "json"});
    o.flush();

    QJsonParseError error;
    const QJsonArray records = QJsonDocument::fromJson(out.toUtf8(), &error).array();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << out.toStdString();
    ASSERT_FALSE(records.isEmpty()) << err.toStdString();
    // Every record whose setting field equals the name, in the order deviations printed them.
    auto recordsOf = [&](const QString& setting) {
        std::vector<QJsonObject> found;
        for (const auto& r : records)
            if (r.toObject()["setting"] == setting) found.push_back(r.toObject());
        return found;
    };
    // Numbers arrive as JSON strings, so they are read with toString().toInt(). tills_compared is
    // taken from the first record.
    const int compared = records[0].toObject()["tills_compared"].toString().toInt();
    // The test needs at least three compared tills and does not assume all nine were compared.
    ASSERT_GE(compared, 3);

    const auto skriver = recordsOf("Skriver"), lyd = recordsOf("Lyd"), ekstra = recordsOf("Ekstra");
    // Skriver has two values. The first record is marked as deviating, the two counts add up to
    // the tills compared, and the larger count comes first.
    ASSERT_EQ(skriver.size(), 2u);
    EXPECT_EQ(skriver[0]["deviates"], "yes");
    EXPECT_EQ(skriver[0]["count"].toString().toInt() + skriver[1]["count"].toString().toInt(), compared);
    EXPECT_GE(skriver[0]["count"].toString().toInt(), skriver[1]["count"].toString().toInt());
    // Ekstra gives one record for its value and one for the tills where it is missing; together
    // they cover every compared till.
    ASSERT_EQ(ekstra.size(), 2u);
    EXPECT_EQ(ekstra[0]["value"], "x");
    EXPECT_EQ(ekstra[1]["missing"], "yes");
    EXPECT_EQ(ekstra[0]["count"].toString().toInt() + ekstra[1]["count"].toString().toInt(), compared);
    EXPECT_EQ(ekstra[0]["tills_with"].toString().toInt(), ekstra[0]["count"].toString().toInt());
    // Lyd has the same value everywhere: a single record, not marked as deviating, naming as many
    // tills as were compared.
    ASSERT_EQ(lyd.size(), 1u);
    EXPECT_EQ(lyd[0]["deviates"], "no");
    EXPECT_EQ(lyd[0]["value"], "på");
    EXPECT_EQ(lyd[0]["count"].toString().toInt(), compared);
    EXPECT_EQ(lyd[0]["tills"].toString().split(' ').size(), compared);
    // Disagreements first: the agreed setting is the last record.
    EXPECT_EQ(records.last().toObject()["setting"], "Lyd");
    // Each name in Lyd's space-separated tills field must be a fleet till in AVD/KASSE form.
    for (const QString& till : lyd[0]["tills"].toString().split(' ')) {
        EXPECT_TRUE(std::any_of(fleet.tills.begin(), fleet.tills.end(), [&](const tools::FleetTill& t) {
            return t.avdelingsnummer + "/" + t.kassenummer == till;
        })) << till.toStdString();
    }
}

// status on a fleet where one till waits, one took up its file, one
// diverged, one was never sent a file and one cannot be reached; plan diffs
// against the file that waits.
TEST_F(TamrikposTest, StatusSaysWhetherEachTillTookUpWhatItWasSent) {
    const auto& waits = tillOf(tools::TillCase::Ordinary, 0);
    const auto& tookUp = tillOf(tools::TillCase::Ordinary, 1);
    const auto& diverges = tillOf(tools::TillCase::Utf8Bom, 0);
    const auto& notSent = tillOf(tools::TillCase::Ordinary, 2);
    const auto& missing = tillOf(tools::TillCase::MissingDatabase);
    const QString changes = writeChanges("till,section,setting,action,value\n*,Printer,Navn,set,Epson\n");
    ASSERT_EQ(run({"apply", changes, "--till", ref(tookUp), "--till", ref(diverges), "--yes"}).code,
              ExitAllDone);
    // Both tills take their files up before diverges publishes a file of its own with Navn=Lokal.
    EXPECT_EQ(tools::takeUpFleet(fleet.folder).size(), 2);
    {
        sql::Connection c(tamrik::testing::tillDatabase(fleet, diverges));
        c.open();
        tools::TillSimulator(c).publish("[Printer]\r\nNavn=Lokal\r\n");
    }
    // writeChanges rewrites changes.csv; the first apply has already run, so reusing the path
    // loses nothing.
    const QString second = writeChanges("till,section,setting,action,value\n*,Printer,Navn,set,Star\n");
    // waits gets a file that it never takes up.
    ASSERT_EQ(run({"apply", second, "--till", ref(waits), "--yes"}).code, ExitAllDone);

    const QStringList tills = {"--till", ref(waits),    "--till", ref(tookUp),
                               "--till", ref(diverges), "--till", ref(notSent)};
    // The history's length before status runs, to show that status keeps no files.
    const size_t keptBefore = historyOf(waits).size();
    const Result r = run(QStringList{"status"} + tills + QStringList{"--format", "json"});
    ASSERT_EQ(r.code, ExitAllDone) << r.err.toStdString();
    const QJsonArray records = QJsonDocument::fromJson(r.out.toUtf8()).array();
    // One record for each chosen till, four in all.
    ASSERT_EQ(records.size(), 4) << r.out.toStdString();
    QHash<QString, QJsonObject> byTill;
    for (const auto& v : records)
        byTill.insert(v.toObject()["department"].toString() + "/" + v.toObject()["till"].toString(),
                      v.toObject());
    EXPECT_EQ(byTill[ref(waits)]["state"], "venter");
    EXPECT_EQ(byTill[ref(tookUp)]["state"], "tatt i bruk");
    EXPECT_EQ(byTill[ref(diverges)]["state"], "avviker");
    EXPECT_TRUE(byTill[ref(diverges)]["differences"].toString().contains("[Printer] Navn"))
        << byTill[ref(diverges)]["differences"].toString().toStdString();
    EXPECT_EQ(byTill[ref(notSent)]["state"], "ikke sendt");
    // A till that was never sent a file has an empty sent field.
    EXPECT_EQ(byTill[ref(notSent)]["sent"], "");
    // The sent time must be made of two-digit groups. The time separators are unescaped dots in
    // the pattern, so they match any character.
    EXPECT_TRUE(QRegularExpression("^\\d\\d\\.\\d\\d\\.\\d\\d \\d\\d.\\d\\d.\\d\\d$")
                    .match(byTill[ref(tookUp)]["sent"].toString())
                    .hasMatch())
        << byTill[ref(tookUp)]["sent"].toString().toStdString();
    // The summary on standard error counts each state once.
    EXPECT_TRUE(r.err.contains("venter: 1 · tatt i bruk: 1 · avviker: 1 · ikke sendt: 1 · feil: 0"))
        << r.err.toStdString();
    EXPECT_EQ(historyOf(waits).size(), keptBefore) << "reading the states keeps nothing";

    const Result withMissing = run({"status", "--till", ref(waits), "--till", ref(missing)});
    EXPECT_EQ(withMissing.code, ExitTillFailed);
    // replace turns the reference's slash into a comma, so it matches the CSV columns
    // department,till that come before the state.
    EXPECT_TRUE(withMissing.out.contains(ref(missing).replace('/', ',') + ",feil"))
        << withMissing.out.toStdString();

    // Plan on waits diffs against the file that waits, with Star, not against what the till
    // published, and its header says that a file waits.
    const Result plan =
        run({"plan", writeChanges("till,section,setting,action,value\n*,Printer,Navn,set,Epson\n"), "--till",
             ref(waits)});
    ASSERT_EQ(plan.code, ExitAllDone) << plan.err.toStdString();
    const QStringList section = sectionOf(plan.out, ref(waits));
    ASSERT_FALSE(section.isEmpty()) << plan.out.toStdString();
    EXPECT_TRUE(section.first().startsWith("# " + ref(waits) + ": venter siden "))
        << section.first().toStdString();
    EXPECT_TRUE(section.contains("-Navn=Star") && section.contains("+Navn=Epson"))
        << section.join('\n').toStdString();
}

namespace {

// Standard input that lets something happen at the till while apply waits
// at its question, then answers yes.
class AnswerAfter : public QIODevice {
public:
    // Opens itself read-only at once, since QTextStream needs a device that is open for reading.
    explicit AnswerAfter(std::function<void()> meanwhile) : meanwhile_(std::move(meanwhile)) {
        open(QIODevice::ReadOnly);
    }
    // Sequential: the stream takes what readData hands out and cannot seek.
    bool isSequential() const override { return true; }
    // Counts the part of the answer not yet handed out, plus whatever QIODevice has buffered.
    qint64 bytesAvailable() const override { return answer_.size() + QIODevice::bytesAvailable(); }

protected:
    // The first read runs meanwhile once, with std::exchange clearing it, and then hands out as
    // much of "j\n" as fits. Once the answer is used up, each read returns 0.
    qint64 readData(char* data, qint64 max) override {
        if (meanwhile_) std::exchange(meanwhile_, nullptr)();
        const qint64 n = std::min<qint64>(max, answer_.size());
        std::memcpy(data, answer_.constData(), size_t(n));
        answer_.remove(0, n);
        return n;
    }
    // Refuses writes; the device only ever supplies input.
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    // Runs on the first read only, while apply waits at its question.
    std::function<void()> meanwhile_;
    // The answer still to be handed out; readData removes bytes from its front.
    QByteArray answer_ = "j\n";
};

}  // namespace

// While apply waits at its question, one till publishes a file with the same
// setting changed there, another with a different one: the first is refused
// as a conflict (exit 1, its "!!" line names the setting), the second is
// sent with both changes.
TEST_F(TamrikposTest, ApplyRefusesATillThatChangedTheSameSettingWhileItWaitedAndKeepsAnotherChange) {
    const auto& same = tillOf(tools::TillCase::Ordinary, 0);
    const auto& other = tillOf(tools::TillCase::Ordinary, 1);
    const QString changes = writeChanges("till,section,setting,action,value\n*,Printer,Navn,set,Sentral\n");
    // Rewrites a till's published file with one marker replaced. Asserting first that the marker
    // is there makes sure the change lands.
    const auto publish = [&](const tools::FleetTill& t, const QByteArray& from, const QByteArray& to) {
        sql::Connection c(tamrik::testing::tillDatabase(fleet, t));
        c.open();
        QByteArray bytes = publishedFile(t);
        ASSERT_TRUE(bytes.contains(from)) << bytes.toStdString();
        tools::TillSimulator(c).publish(bytes.replace(from, to));
    };
    // Both tills publish only after apply has fetched them and asked its question, so apply finds
    // newer files than those its plan was built on.
    AnswerAfter input([&] {
        publish(same, "[Printer]\r\n", "[Printer]\r\nNavn=Lokal\r\n");
        publish(other, "[Display]\r\n", "[Display]\r\nLokal=1\r\n");
    });
    QString out, err;
    QTextStream o(&out), e(&err), i(&input);
    Tamrikpos program(appFolder, o, e, i);
    const int code = program.run({"apply", changes, "--till", ref(same), "--till", ref(other)});
    o.flush();
    e.flush();

    EXPECT_EQ(code, ExitTillFailed) << err.toStdString();
    // Exactly one line refuses the first till, and it starts with "!! ".
    const QStringList refused = err.split('\n').filter("Ny TamrikPOS.ini fil er ikke sendt til avd. " +
                                                       same.avdelingsnummer + " kasse " + same.kassenummer);
    ASSERT_EQ(refused.size(), 1) << err.toStdString();
    EXPECT_TRUE(refused.front().startsWith("!! "));
    // The refusal does not stop the update: the other till is still sent.
    EXPECT_FALSE(err.contains("oppdateringen stoppet")) << "the others were sent";
    // The conflict names the setting with both values, the till's and the change's.
    EXPECT_TRUE(err.contains("[Printer] Navn (kassen: \"Lokal\", endringen: \"Sentral\")"))
        << err.toStdString();
    EXPECT_TRUE(leftFiles(same).empty());
    ASSERT_EQ(leftFiles(other).size(), 1u);
    // The other till's file is built on its newer published file, counting one setting changed
    // there. It holds both the central change and the till's own.
    EXPECT_TRUE(
        err.contains("bygget på kassens nyere fil: 1 innstillinger endret på kassen siden hentingen"));
    const QByteArray sent = leftFiles(other)[0].bytes;
    EXPECT_TRUE(sent.contains("Navn=Sentral") && sent.contains("Lokal=1")) << sent.toStdString();
}

namespace {

// One encoding case: the configuration's code page, the bytes the till publishes, and, when not
// empty, the reason apply must give for holding the till back.
struct EncodingCase {
    const char* what;
    const char* codePage;   // CodePage= of the configuration
    const char* published;  // the till's bytes, hex
    const char* heldBack;   // empty: sent; else what the log says could not be read
};

}  // namespace

// A till's file that the configured code page cannot read is never sent a
// file built from that text; one that it reads (or that a byte-order mark
// names the encoding of) gets back exactly what it saw, plus the change.
TEST_F(TamrikposTest, ATillWhoseFileTheCodePageCannotReadIsHeldBackAndEveryOtherSeesExactlyItsText) {
    // Each case's description names the encodings that meet; QByteArray::fromHex turns the hex
    // into the published bytes.
    const EncodingCase cases[] = {
        {"1252 text under 65001", "65001", "5b4b617373655d0d0a4e61766e3d426af8726e20c6726c69670d0a",
         "kan ikke leses som kodeside 65001: linje 2"},
        {"a byte 1252 leaves undefined", "1252", "5b4b617373655d0d0a4e61766e3d788179",
         "kan ikke leses som kodeside 1252: linje 2"},
        {"1252 text holding Ø under 1250", "1250", "5b4b617373655d0d0a4e61766e3dd879737465696e", ""},
        {"UTF-8 with a mark under 1252", "1252", "efbbbf5b4b617373655d0d0a4e61766e3d426ac3b8726e", ""},
        {"UTF-16 with a mark under 1252", "1252",
         "fffe5b004b0061007300730065005d000d000a004e00610076006e003d004200f800", ""},
    };
    const auto& till = tillOf(tools::TillCase::Ordinary, 0);
    // A new Kasse setting, so each file sent should have exactly one setting more than before.
    const QString changes = writeChanges("till,section,setting,action,value\n*,Kasse,Ny,set,1\n");
    for (const EncodingCase& c : cases) {
        SCOPED_TRACE(c.what);
        {
            // Replaces the CodePage= line of TamrikPosManager.ini, up to its newline, with the
            // case's page and writes the rest back unchanged.
            QFile ini(appFolder + "TamrikPosManager.ini");
            ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
            QString text = QString::fromUtf8(ini.readAll());
            ini.close();
            text.replace(QRegularExpression("CodePage=[^\\n]*"), QString("CodePage=") + c.codePage);
            ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ini.write(text.toUtf8());
        }
        const QByteArray published = QByteArray::fromHex(c.published);
        {
            sql::Connection db(tamrik::testing::tillDatabase(fleet, till));
            db.open();
            // Clearing left files and publishing the case's bytes gives every case the same
            // starting point.
            db.execute("DELETE FROM BinaryObject WHERE BO_DIRECTION = 0");
            tools::TillSimulator(db).publish(published);
        }

        // Plan runs before apply, and its header must give the same reason that apply gives.
        const Result plan = run({"plan", changes, "--till", ref(till)});
        const Result applied = run({"apply", changes, "--till", ref(till), "--yes"});
        const QString heldBack = QString::fromUtf8(c.heldBack);
        // A non-empty heldBack means the till must get nothing: exit 1, no left file, a "!! " log
        // line with the reason, and both apply and plan naming it.
        if (!heldBack.isEmpty()) {
            EXPECT_EQ(applied.code, ExitTillFailed);
            EXPECT_TRUE(leftFiles(till).empty());
            const QStringList lines = applied.err.split('\n').filter(heldBack);
            ASSERT_FALSE(lines.isEmpty()) << applied.err.toStdString();
            EXPECT_TRUE(lines.last().startsWith("!! ")) << lines.last().toStdString();
            EXPECT_TRUE(applied.err.contains("Ikke sendt ny TamrikPOS.ini fil avd. " + till.avdelingsnummer +
                                             " kasse " + till.kassenummer + ": filen den har " + heldBack));
            EXPECT_TRUE(plan.out.contains("# " + ref(till) + ": sendes ikke: filen den har " + heldBack))
                << plan.out.toStdString();
            continue;
        }
        ASSERT_EQ(applied.code, ExitAllDone) << applied.err.toStdString();
        ASSERT_EQ(leftFiles(till).size(), 1u);
        // The till reads its file with its own code page (or the mark's encoding).
        const QString page = QString(c.codePage) == "65001" ? "UTF-8" : QString("windows-") + c.codePage;
        const QStringList before = SettingsFileBytes::decode(published, page);
        const QStringList after = SettingsFileBytes::decode(leftFiles(till)[0].bytes, page);
        // No replacement character means the sent file decodes cleanly under that page.
        EXPECT_FALSE(after.join('\n').contains(QChar(QChar::ReplacementCharacter)));
        const SeenSettings seenBefore = SeenSettings::ofFile(before);
        const SeenSettings seenAfter = SeenSettings::ofFile(after);
        ASSERT_NE(seenAfter.find("Kasse", "Ny"), nullptr);
        // Every setting seen before must still be there after, with the same value; the one new
        // setting is the only addition.
        for (const SeenSettings::Setting& s : seenBefore.settings()) {
            ASSERT_NE(seenAfter.find(s.section, s.name), nullptr) << s.name.toStdString();
            EXPECT_EQ(seenAfter.find(s.section, s.name)->value, s.value);
        }
        EXPECT_EQ(seenAfter.settings().size(), seenBefore.settings().size() + 1);
    }
}

// Staged rollouts with the till simulator playing the tills while apply
// waits between two readings of the first wave's states.
TEST_F(TamrikposTest, AStagedRolloutSendsTheRestOnlyWhenTheFirstWaveTookUpItsFiles) {
    const auto& a = tillOf(tools::TillCase::Ordinary, 0);
    const auto& b = tillOf(tools::TillCase::Ordinary, 1);
    const auto& c = tillOf(tools::TillCase::Ordinary, 2);
    const QStringList tills = {"--till", ref(a), "--till", ref(b), "--till", ref(c)};

    struct Case {
        const char* what;
        QStringList options;
        // Called with the poll's index, counted from 0, each time apply waits.
        std::function<void(int poll)> tills;  // what the tills do while apply waits
        int code;
        bool restSent;
        const char* logged;
    };
    // When a takes up its file, its Printer Navn is set to Lokal instead, so a diverges from what
    // it was sent.
    QHash<QString, tools::TillSimulator::Alteration> divergesAtA;
    divergesAtA.insert(tools::tillFileName(a.avdelingsnummer, a.kassenummer), {"Printer", "Navn", "Lokal"});
    // The first wave takes up at the second look, and the rest follows. Or a diverges, whether
    // named alone or among repeated --first options. Or the wave never takes up and the wait runs
    // out.
    const Case cases[] = {
        {"the first wave takes up at the second look",
         {"--first", "2", "--wait", "10m", "--poll", "1m"},
         [&](int poll) {
             // poll == 1 is the second wait, so the first look finds nothing taken up.
             if (poll == 1) tools::takeUpFleet(fleet.folder);
         },
         ExitAllDone,
         true,
         "Første bølge har tatt i bruk filen; sender til de 1 andre kassene"},
        {"a till of the first wave diverges",
         {"--first", ref(a), "--wait", "10m"},
         [&](int) { tools::takeUpFleet(fleet.folder, divergesAtA); },
         ExitTillFailed,
         false,
         "Utrullingen stoppet: avd. 10 kasse 1 avviker ([Printer] Navn)"},
        {"the wave's verdict names the till it is about, named in any order and twice",
         {"--first", ref(b), "--first", ref(a), "--first", ref(b), "--wait", "10m"},
         [&](int) { tools::takeUpFleet(fleet.folder, divergesAtA); },
         ExitTillFailed,
         false,
         "Utrullingen stoppet: avd. 10 kasse 1 avviker ([Printer] Navn)"},
        {"the first wave never takes up",
         {"--first", "1", "--wait", "90s", "--poll", "30s"},
         [](int) {},
         ExitTillFailed,
         false,
         "tok ikke filen i bruk innen 14:01"},
    };
    // Counts the rounds, so each round's change file gets a value of its own.
    int round = 0;
    for (const Case& rolloutCase : cases) {
        SCOPED_TRACE(rolloutCase.what);
        // A value of its own each round: the tills took up the last one.
        const QString changes =
            writeChanges(QString("till,section,setting,action,value\n*,Printer,Navn,set,Bølge %1\n")
                             .arg(++round)
                             .toUtf8());
        // Clearing left files makes leftFiles(c) reflect this round only.
        for (const auto* t : {&a, &b, &c}) {
            sql::Connection db(tamrik::testing::tillDatabase(fleet, *t));
            db.open();
            db.execute("DELETE FROM BinaryObject WHERE BO_DIRECTION = 0");
        }
        // The clock moves only when the rollout waits.
        tamrik::testing::TestClock clock(QDateTime(QDate(2026, 12, 13), QTime(14, 0)));
        int polls = 0;
        QString out, err, in;
        QTextStream o(&out), e(&err), i(&in);
        Tamrikpos program(appFolder, o, e, i, clock);
        // Replaces the real wait: each time apply would sleep, the case's tills act with the poll
        // count, then the clock moves on by exactly the span asked for.
        program.setWaitBetweenPolls([&](std::chrono::milliseconds span) {
            rolloutCase.tills(polls++);
            clock.advance(span);
        });
        const int code = program.run(QStringList{"apply", changes, "--yes"} + tills + rolloutCase.options);
        o.flush();
        e.flush();
        EXPECT_EQ(code, rolloutCase.code) << err.toStdString();
        EXPECT_TRUE(err.contains(rolloutCase.logged)) << err.toStdString();
        // c is never named in a first wave, so it gets a file only when the rest is sent.
        EXPECT_EQ(!leftFiles(c).empty(), rolloutCase.restSent) << "the third till is never in the first wave";
        if (!rolloutCase.restSent) {
            // Named among the tills left unsent; a till whose file would
            // change nothing (it has the value already) is not.
            const QString unsent = err.split('\n').filter("fikk ikke ny TamrikPOS.ini fil: ").value(0);
            EXPECT_TRUE(unsent.contains("avd. " + c.avdelingsnummer + " kasse " + c.kassenummer))
                << err.toStdString();
        }
    }
}

TEST_F(TamrikposTest, CtrlCWhileARolloutWaitsSendsNothingMore) {
    const auto& a = tillOf(tools::TillCase::Ordinary, 0);
    const auto& b = tillOf(tools::TillCase::Ordinary, 1);
    const QString changes = writeChanges("till,section,setting,action,value\n*,Printer,Navn,set,Bølge\n");
    bool interrupted = false;
    QString out, err, in;
    QTextStream o(&out), e(&err), i(&in);
    Tamrikpos program(appFolder, o, e, i);
    // The first wait sets the flag. Apply is thus asked to stop after the first wave has been sent
    // and before the rest.
    program.setInterrupted([&] { return interrupted; });
    program.setWaitBetweenPolls([&](std::chrono::milliseconds) { interrupted = true; });
    const int code = program.run(
        {"apply", changes, "--yes", "--till", ref(a), "--till", ref(b), "--first", "1", "--wait", "1h"});
    e.flush();
    EXPECT_EQ(code, ExitInterrupted) << err.toStdString();
    // --first 1 sends to a only, and b stays without a file.
    EXPECT_EQ(leftFiles(a).size(), 1u);
    EXPECT_TRUE(leftFiles(b).empty());
    EXPECT_TRUE(err.contains("Utrullingen stoppet (avbrutt); 1 kasse fikk ikke ny TamrikPOS.ini fil"))
        << err.toStdString();
}

TEST_F(TamrikposTest, ARolloutNeedsItsFirstWaveAndAWait) {
    const QString changes = writeChanges("till,section,setting,action,value\n*,Printer,Navn,set,x\n");
    for (const QStringList& options :
         {QStringList{"--first", "2"}, QStringList{"--wait", "10m"},
          QStringList{"--first", "0", "--wait", "1m"}, QStringList{"--first", "2", "--wait", "10 minutter"},
          QStringList{"--first", "2", "--wait", "1m", "--poll", "0s"}, QStringList{"--poll", "1m"}}) {
        const Result r = run(QStringList{"apply", changes, "--yes"} + options);
        EXPECT_EQ(r.code, ExitBadUsage) << options.join(' ').toStdString();
        EXPECT_TRUE(nothingWritten()) << options.join(' ').toStdString();
    }
}

// A restore that cannot reach its till leaves a "!!" line in the log, as
// every other failed send does.
TEST_F(TamrikposTest, ARestoreThatCannotReachItsTillLeavesAnErrorLine) {
    const auto& a = tillOf(tools::TillCase::Ordinary, 0);
    ASSERT_EQ(run({"fetch", "--till", ref(a)}).code, ExitAllDone);
    const std::vector<QStringList> kept = historyOf(a);
    ASSERT_FALSE(kept.empty());
    // Renaming the till's database file away makes the till unreachable for the restore.
    const QString file = fleet.tillFile(a);
    ASSERT_TRUE(QFile::rename(file, file + ".away"));
    const Result r = run({"restore", ref(a), kept.front().front(), "--yes"});
    EXPECT_EQ(r.code, ExitTillFailed);
    // Exactly one log line reports the failed send, and it starts with "!! " like other failed
    // sends.
    const QStringList lines = r.err.split('\n').filter("Klarte ikke å sende " + kept.front().front());
    ASSERT_EQ(lines.size(), 1) << r.err.toStdString();
    EXPECT_TRUE(lines.front().startsWith("!! ")) << lines.front().toStdString();
}

// restore does not replace a file that someone else left for the till
// unless told to (--replace-waiting), and says what waits.
TEST_F(TamrikposTest, RestoreReplacesAFileLeftBySomeoneElseOnlyWithReplaceWaiting) {
    const auto& a = tillOf(tools::TillCase::Ordinary, 0);
    ASSERT_EQ(run({"fetch", "--till", ref(a)}).code, ExitAllDone);
    const QString fetchedFile = historyOf(a).front().front();
    {
        sql::Connection c(tamrik::testing::tillDatabase(fleet, a));
        c.open();
        // A row written straight into the till's table as a file someone else left: direction 0,
        // status 0, with an id and a time of its own.
        c.execute(
            "INSERT INTO BinaryObject (BO_ID, BO_TYPE, BO_DIRECTION, BO_STATUS, BO_DATETIME, BO_OBJECT) "
            "VALUES (99999, 'TAMRIKPOS.INI', 0, 0, '2026-12-13 23:43:00', :obj)",
            {{"obj", QByteArray("[Kasse]\r\nNavn=Kollega\r\n")}});
    }
    // Without --replace-waiting, restore refuses; it names when the waiting file was left and the
    // option that would replace it.
    const Result refused = run({"restore", ref(a), fetchedFile, "--yes"});
    EXPECT_EQ(refused.code, ExitTillFailed);
    EXPECT_TRUE(
        refused.err.contains("en fil venter allerede på kassen, lagt dit 13.12.26 23:43:00 av noen andre") &&
        refused.err.contains("--replace-waiting"))
        << refused.err.toStdString();
    // The other file is left untouched.
    ASSERT_EQ(leftFiles(a).size(), 1u);
    EXPECT_EQ(leftFiles(a)[0].bytes, QByteArray("[Kasse]\r\nNavn=Kollega\r\n"));

    // With the option, the waiting file is replaced by the fetched one, which equals what the till
    // published.
    const Result replaced = run({"restore", ref(a), fetchedFile, "--yes", "--replace-waiting"});
    EXPECT_EQ(replaced.code, ExitAllDone) << replaced.err.toStdString();
    ASSERT_EQ(leftFiles(a).size(), 1u);
    EXPECT_EQ(leftFiles(a)[0].bytes, publishedFile(a));
}
