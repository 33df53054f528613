#include "workbench/ComplianceLog.h"
#include "workbench/PolicyRemedy.h"

#include "testsupport/SettingsFixtures.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

namespace tamrik {
namespace {

using testing::till;

const char* const kHeader = "scope,type,section,setting,rule,value,fix\n";

// Parses the header plus the given lines under the policy name "test". A bad line throws
// PolicyFileError, as the refusal test shows, which fails the calling test.
Policy policyOf(const QString& lines) {
    return PolicyFile::parse(QByteArray(kHeader) + lines.toUtf8(), QStringLiteral("test"));
}

// --- a rule against what a till sees -------------------------------------------

struct RuleCase {
    // Label printed when the case fails.
    const char* what;
    const char* rule;  // one line of a policy file
    // The settings file lines the till would read.
    QStringList file;
    // True when brokenRules finds nothing broken for this rule.
    bool kept;
};

class RuleOnFile : public ::testing::TestWithParam<RuleCase> {};

// Judges one rule for till 10/1 against what SeenSettings::ofFile makes of the case's lines. The
// rule is kept exactly when no broken rule comes back.
TEST_P(RuleOnFile, IsJudgedOnWhatTheTillSees) {
    const RuleCase& c = GetParam();
    const Policy policy = policyOf(QString::fromUtf8(c.rule));
    const auto broken = brokenRules(policy, u"10", u"1", SeenSettings::ofFile(c.file));
    EXPECT_EQ(broken.empty(), c.kept) << c.what;
}

// Debug has an empty value, so "present" holds for it and "absent" fails. The "; Logg=1" line is a
// comment, so Logg counts as absent.
const QStringList kPrinter{"[Printer]", "Navn=Epson", "Port=COM3", "Tall=12", "Debug=", "; Logg=1"};

// Rule columns are scope,type,section,setting,rule,value,fix, and an empty type takes the default.
// one-of splits its value on '|' and trims blanks around each choice. matches must cover the whole
// value, so [0-9] fails on "12". The last case's scope 20 does not cover till 10/1, so that rule
// is skipped even though Navn differs.
INSTANTIATE_TEST_SUITE_P(
    Rules, RuleOnFile,
    ::testing::Values(
        RuleCase{"equals kept", "*,,Printer,Navn,equals,Epson,", kPrinter, true},
        RuleCase{"equals other value", "*,,Printer,Navn,equals,Star,", kPrinter, false},
        RuleCase{"equals: letter case of a value counts", "*,,Printer,Navn,equals,EPSON,", kPrinter, false},
        RuleCase{"equals: letter case of names does not", "*,,printer,NAVN,equals,Epson,", kPrinter, true},
        RuleCase{"equals: blanks around the value are not seen",
                 "*,,Printer,Navn,equals,Epson,",
                 {"[Printer]", "Navn =  Epson  "},
                 true},
        RuleCase{"equals: missing setting", "*,,Printer,Modell,equals,X,", kPrinter, false},
        RuleCase{"equals: the first line of a name counts",
                 "*,,Printer,Navn,equals,Epson,",
                 {"[Printer]", "Navn=Star", "navn=Epson"},
                 false},
        RuleCase{"equals: the first block of a repeated section counts",
                 "*,,Printer,Navn,equals,Epson,",
                 {"[Printer]", "Navn=Star", "[Kasse]", "A=1", "[PRINTER]", "Navn=Epson"},
                 false},
        RuleCase{"equals: a line only in a repeated block is not seen",
                 "*,,Printer,Modell,equals,X,",
                 {"[Printer]", "Navn=Star", "[printer]", "Modell=X"},
                 false},
        RuleCase{"one-of kept", "*,,Printer,Port,one-of,COM3|COM4,COM3", kPrinter, true},
        RuleCase{"one-of other value", "*,,Printer,Port,one-of,COM1 | COM2,COM1", kPrinter, false},
        RuleCase{"one-of missing", "*,,Printer,Baud,one-of,9600|19200,", kPrinter, false},
        RuleCase{"matches the whole value", "*,,Printer,Tall,matches,[0-9]+,", kPrinter, true},
        RuleCase{"matches: part of the value is not enough", "*,,Printer,Tall,matches,[0-9],", kPrinter,
                 false},
        RuleCase{"matches: missing setting", "*,,Printer,Modell,matches,.*,", kPrinter, false},
        RuleCase{"present, also with an empty value", "*,,Printer,Debug,present,,", kPrinter, true},
        RuleCase{"present: missing", "*,,Printer,Modell,present,,X", kPrinter, false},
        RuleCase{"absent kept", "*,,Printer,Modell,absent,,", kPrinter, true},
        RuleCase{"absent: the till sees it", "*,,PRINTER,debug,absent,,", kPrinter, false},
        RuleCase{"absent: a comment line is seen by nobody", "*,,Printer,Logg,absent,,", kPrinter, true},
        RuleCase{"absent: another section's setting", "*,,Kasse,Navn,absent,,", kPrinter, true},
        RuleCase{"a rule about other tills is not judged", "20,,Printer,Navn,equals,Star,", kPrinter, true}));

// describe() uses the rule's spelling of section and setting, not the file's lowercase spelling,
// and ends with the rule's line in the policy file. Port is absent from the file, so it is
// reported as not found rather than by a value.
TEST(BrokenRule, SaysWhatTheTillSeesAndWhatTheRuleAsks) {
    const Policy policy = policyOf(
        "*,,Printer,Navn,equals,Epson,\n"
        "*,,Printer,Port,one-of,COM3|COM4,\n"
        "*,,Printer,Debug,absent,,\n");
    const auto broken =
        brokenRules(policy, u"10", u"1", SeenSettings::ofFile({"[printer]", "navn=Star", "Debug=1"}));
    ASSERT_EQ(broken.size(), 3u);
    EXPECT_EQ(broken[0].describe(), "[Printer] Navn er \"Star\", skal være \"Epson\" (linje 2)");
    EXPECT_EQ(broken[1].describe(),
              "[Printer] Port finnes ikke, skal være en av \"COM3\" | \"COM4\" (linje 3)");
    EXPECT_EQ(broken[2].describe(), "[Printer] Debug er \"1\", skal finnes ikke (linje 4)");
}

// --- scopes ---------------------------------------------------------------------

TEST(TillScope, CoversTheTillsItNames) {
    struct Case {
        const char* scope;
        const char* department;
        const char* till;
        bool covers;
    } const cases[] = {
        {"*", "10", "1", true},        {"10", "10", "7", true},       {"10", "100", "1", false},
        {"10/1", " 10 ", "1  ", true}, {"10/1", "10", "11", false},   {"1*/*", "12", "3", true},
        {"1*/*", "21", "3", false},    {"*/2", "30", "2", true},      {"*/2", "30", "12", false},
        {"AB/x", "ab", "X", true},     {" 10 / 1 ", "10", "1", true},
    };
    for (const Case& c : cases) {
        const auto scope = TillScope::parse(QString::fromUtf8(c.scope));
        ASSERT_TRUE(scope) << c.scope;
        EXPECT_EQ(scope->covers(QString::fromUtf8(c.department), QString::fromUtf8(c.till)), c.covers)
            << c.scope << " " << c.department << "/" << c.till;
    }
    // parse returns an empty optional for blank text, an empty part, or more than two parts.
    for (const char* bad : {"", " ", "10/", "/1", "10/1/2"})
        EXPECT_FALSE(TillScope::parse(QString::fromUtf8(bad))) << bad;
}

// --- a file with a bad line is refused, naming the line and the reason ------------

TEST(PolicyFile, RefusesABadLineNamingTheLineAndTheReason) {
    struct Case {
        QByteArray file;
        const char* message;
    } const cases[] = {
        {"scope,section,setting,rule\n*,A,B,equals\n", "linje 2, felt value: equals trenger en verdi"},
        {"scope,section,setting,rule,value\n10/1/2,A,B,present,\n", "linje 2, felt scope: '10/1/2' er ikke"},
        {"scope,type,section,setting,rule\n*,Disk,A,B,absent\n", "linje 2, felt type: ukjent type 'Disk'"},
        {"scope,section,setting,rule\n*,,B,absent\n", "linje 2, felt section: tomt"},
        {"scope,section,setting,rule\n*,A,B,is\n", "linje 2, felt rule: ukjent regel 'is'"},
        {"scope,section,setting,rule,value\n*,A,B,matches,(\n",
         "linje 2, felt value: ugyldig regulært uttrykk"},
        {"scope,section,setting,rule,value,fix\n*,A,B,one-of,1|2,3\n",
         "linje 2, felt fix: \"3\" er ikke en av"},
        {"scope,section,setting,rule,value,fix\n*,A,B,one-of,1||2,\n", "linje 2, felt value: one-of trenger"},
        {"scope,section,setting,rule,value,fix\n*,A,B,matches,[0-9]+,x\n", "linje 2, felt fix: \"x\" passer"},
        {"scope,section,setting,rule,value,fix\n*,A,B,equals,1,2\n", "linje 2, felt fix: equals rettes"},
        {"scope,section,setting,rule,value,fix\n*,A,B,absent,,0\n", "linje 2, felt fix: absent tar ingen"},
        {"scope,section,setting,rule,value,fix\n*,A,B,present,1,\n",
         "linje 2, felt value: present tar ingen"},
        {"scope,section,setting,rule,value\n*,A,B,equals,\"1\n[X]\"\n", "linje 2: innstillingen B"},
        {"scope,section,setting,rule,value,fix\n*,A,B,present,,\"1\n2\"\n", "linje 2: innstillingen B"},
        {"scope,section,rule\n", "linje 1, felt setting: kolonnen mangler"},
        {"scope,section,setting,rule,wert\n", "linje 1, felt wert: ukjent kolonne"},
        {"scope,section,setting,rule\n*,A,B\n", "linje 2: 3 felt, overskriften har 4"},
        {"", "filen er tom"},
        {"scope,section,setting,rule\n\xff\n",
         "linje 2: ikke gyldig UTF-8 (byte 1 i linjen); lagre filen som UTF-8"},
    };
    // A file that parses counts as a failure. Otherwise the message must start with the policy
    // name passed to parse, here "bergen", and contain the expected fragment.
    for (const Case& c : cases) {
        try {
            PolicyFile::parse(c.file, QStringLiteral("bergen"));
            ADD_FAILURE() << "accepted: " << c.file.toStdString();
        } catch (const PolicyFileError& e) {
            EXPECT_TRUE(e.message().startsWith("policyfilen bergen: ")) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.message)))
                << e.message().toStdString() << "\nexpected: " << c.message;
        }
    }
}

// Blanks around every field are trimmed, and the rule word is matched in any letter case
// ("EQUALS"). An empty type becomes typeTamrikPosIni, and "registeret" selects typeRegisteret. A
// one-of rule keeps its fix column. A present rule with no fix cannot be fixed.
TEST(PolicyFile, TakesDefaultsAndTrimsAsTheTillReads) {
    const Policy policy = policyOf(
        " 10 ,, Printer , Navn ,EQUALS, Epson ,\n"
        "*,registeret,Kasse,Port,one-of,COM3|COM4,COM4\n"
        "*,,Kasse,Debug,absent,,\n"
        "*,,Kasse,Logo,present,,\n");
    ASSERT_EQ(policy.rules.size(), 4u);
    EXPECT_EQ(policy.rules[0].type, typeTamrikPosIni());
    EXPECT_EQ(policy.rules[0].section, "Printer");
    EXPECT_EQ(policy.rules[0].value, "Epson");
    EXPECT_EQ(policy.rules[0].fix, "Epson");  // equals fixes with its value
    EXPECT_EQ(policy.rules[1].type, typeRegisteret());
    EXPECT_EQ(policy.rules[1].fix, "COM4");
    EXPECT_TRUE(policy.rules[2].fixable());  // by removing
    EXPECT_FALSE(policy.rules[3].fixable());
    // nameOf drops the directory and the .csv suffix.
    EXPECT_EQ(PolicyFile::nameOf("/x/y/bergen.csv"), "bergen");
}

// --- the fetched tills judged, and fixed --------------------------------------------

class FetchedFleet : public ::testing::Test {
protected:
    // Replaces the till table with five tills, then records each till's file. t3's file carries a
    // waiting time. t4 has no file and is marked FetchFailed. t5's file spells section and name in
    // lowercase.
    void SetUp() override {
        wb.memKasse().empty();
        for (const TillRow& t : {t1, t2, t3, t4, t5}) ASSERT_TRUE(wb.memKasse().append(t));
        fetched(t1, {"[Printer]", "Navn=Epson", "[Kasse]", "Debug=0"});
        fetched(t2, {"[Printer]", "Navn=Star", "[Kasse]", "Debug=1", "Port=COM9"});
        // A file waits for 20/1: it is what the till will see next.
        fetched(t3, {"[Printer]", "Navn=Epson", "[Kasse]", "Debug=1"}, QDateTime({2026, 12, 1}, {8, 7}));
        wb.markNotRead(t4, SettingsWorkbench::NotRead::FetchFailed);
        fetched(t5, {"[printer]", "navn=Star"});
    }
    // Loads the lines as settings rows for the till and keeps them as its fetched base. A waiting
    // time marks a file the till has not read yet.
    void fetched(const TillRow& t, const QStringList& lines, std::optional<QDateTime> waiting = {}) {
        wb.LoadSettingsRows(t.Ik_Avdelingsnummer, t.Ik_Kassenummer, lines);
        TillBase base;
        base.lines = PackedLines(lines);
        base.waitingSince = waiting;
        wb.fetchedFiles().keep(t, std::move(base));
    }
    // Gives one line per judged till, in report order: department/till, then the till's
    // description.
    QStringList states(const PolicyReport& report) const {
        QStringList out;
        for (const TillCompliance& t : report.tills)
            out << t.department + "/" + t.tillNumber + " " + t.describe();
        return out;
    }

    SettingsWorkbench wb;
    const TillRow t1 = till(1, "10", "1"), t2 = till(1, "10", "2"), t3 = till(2, "20", "1"),
                  t4 = till(2, "20", "2"), t5 = till(3, "30", "1");
    const Policy policy = policyOf(
        "1*/*,,Printer,Navn,equals,Epson,\n"
        "*,,Kasse,Debug,absent,,\n"
        "10/2,,Kasse,Port,one-of,COM3|COM4,\n");
};

TEST_F(FetchedFleet, EachTillCoveredIsJudgedOnTheFileItWillSeeNext) {
    const PolicyReport report = judgeFetchedTills(policy, wb);
    EXPECT_EQ(
        states(report),
        (QStringList{
            "10/1 avviker: [Kasse] Debug er \"0\", skal finnes ikke (linje 3)",
            "10/2 avviker: [Printer] Navn er \"Star\", skal være \"Epson\" (linje 2); [Kasse] Debug er "
            "\"1\", skal finnes ikke (linje 3); [Kasse] Port er \"COM9\", skal være en av \"COM3\" | "
            "\"COM4\" (linje 4)",
            "20/1 venter siden 01.12.2026 08:07, ventende fil avviker: [Kasse] Debug er \"1\", skal finnes "
            "ikke (linje 3)",
            "20/2 ukjent: kassen kunne ikke leses",
            "30/1 samsvarer",
        }));
    // 20/1 is counted as waiting even though its waiting file breaks a rule, so it adds to no
    // other count.
    EXPECT_EQ(report.counts().text(), "samsvarer: 1 · avviker: 2 · venter: 1 · ukjent: 1");
    EXPECT_EQ(complianceExitCode({report}), 2);
}

// The exit code is 1 when no covered till breaks a rule but one cannot be read (20/2 here). It is
// 0 when every covered till keeps its rules. 30/1's "navn=Star" in "[printer]" still matches Navn
// in [Printer] despite the letter case.
TEST_F(FetchedFleet, ExitCodeSaysUnreadableOnlyWhenNothingBreaks) {
    const Policy printerOnly = policyOf("30/1,,Printer,Navn,equals,Star,\n20/2,,Printer,Navn,equals,Star,\n");
    EXPECT_EQ(complianceExitCode({judgeFetchedTills(printerOnly, wb)}), 1);
    const Policy kept = policyOf("30/1,,Printer,Navn,equals,Star,\n");
    EXPECT_EQ(complianceExitCode({judgeFetchedTills(kept, wb)}), 0);
}

// Both reports go to one remedy. The first report already set 10/2's Navn to Epson, so the second
// policy's Canon is refused as a contradiction. Port has no fix column, so it is reported rather
// than changed. Three tills are fixed: 10/1 (Debug removed), 10/2 (Navn and Debug) and 20/1
// (Debug).
TEST_F(FetchedFleet, RemedyPutsTheFixesIntoTheTableAsChangesAndReportsWhatItCannotFix) {
    const Policy other = policyOf("10/2,,Printer,Navn,equals,Canon,\n");  // contradicts the first policy
    const std::vector<PolicyReport> reports{judgeFetchedTills(policy, wb), judgeFetchedTills(other, wb)};
    PolicyRemedy remedy(wb);
    const QStringList leftAlone = remedy.apply(reports);
    EXPECT_EQ(leftAlone,
              (QStringList{"10/2: [Kasse] Port (linje 4): regelen har ingen fix",
                           "10/2: [Printer] Navn (linje 2): motsier en regel som alt er rettet for "
                           "kassen"}));
    EXPECT_EQ(remedy.tillsFixed(), 3);

    // What each till's rows now ask keeps every fixable rule.
    const auto asked = [&](const TillRow& t) {
        std::vector<const SettingsRow*> rows;
        for (int recId : wb.memInnstilling().rowsOfTill(t.key()))
            rows.push_back(wb.memInnstilling().findByRecId(recId));
        return SeenSettings::askedBy(rows);
    };
    // After the remedy, only 10/2's Port rule still breaks. IsDirty shows that the fixes are
    // unsaved table changes.
    EXPECT_TRUE(brokenRules(policy, u"10", u"1", asked(t1)).empty());
    const auto stillBroken = brokenRules(policy, u"10", u"2", asked(t2));
    ASSERT_EQ(stillBroken.size(), 1u);
    EXPECT_EQ(stillBroken[0].rule->setting, "Port");
    EXPECT_TRUE(brokenRules(policy, u"20", u"1", asked(t3)).empty());
    EXPECT_TRUE(wb.IsDirty());
}

// A present rule with a fix adds the setting with that value, only for 10/1, the one till the
// scope covers. Nothing is left alone, so apply returns an empty list.
TEST_F(FetchedFleet, RemedyAddsAMissingSettingForThatTillOnly) {
    const Policy logo = policyOf("10/1,,Skjerm,Logo,present,,kjede.png\n");
    PolicyRemedy remedy(wb);
    EXPECT_TRUE(remedy.apply({judgeFetchedTills(logo, wb)}).isEmpty());
    const SettingsTable& table = wb.memInnstilling();
    EXPECT_EQ(table.rowsWithSetting(t1.key(), typeTamrikPosIni(), u"Skjerm", u"Logo").size(), 1u);
    EXPECT_TRUE(table.rowsWithSetting(t2.key(), typeTamrikPosIni(), u"Skjerm", u"Logo").empty());
}

// The same report is appended twice, a day apart, and its middle till turns compliant in between,
// so the second entry counts 2 compliant. The policy name contains a comma and a blank and must
// read back unchanged. The log folder path is given with a trailing slash.
TEST(ComplianceLog, KeepsTheCountsOfEveryCheckInTheApplicationFolder) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ComplianceLog log(folder.path() + "/");
    Policy bergen = policyOf("*,,A,B,absent,,\n");
    bergen.name = "bergen, sentrum";
    PolicyReport report;
    report.policy = &bergen;
    report.tills.resize(3);
    report.tills[0].kind = ComplianceKind::Compliant;
    report.tills[1].kind = ComplianceKind::NotCompliant;
    report.tills[2].kind = ComplianceKind::Unknown;
    const QDateTime first({2026, 12, 1}, {2, 0}, Qt::UTC);
    log.append(first, {report});
    report.tills[1].kind = ComplianceKind::Compliant;
    log.append(first.addDays(1), {report});

    const std::vector<ComplianceEntry> entries = log.entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].time, first);
    EXPECT_EQ(entries[0].policy, "bergen, sentrum");
    EXPECT_EQ(entries[0].counts.text(), "samsvarer: 1 · avviker: 1 · venter: 0 · ukjent: 1");
    EXPECT_EQ(entries[1].counts.compliant, 2);
}

}  // namespace
}  // namespace tamrik
