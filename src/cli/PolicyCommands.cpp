// The commands that hold the fleet to its policies: check judges the tills,
// remediate sends them the fixes.
#include "cli/ChangeSend.h"
#include "cli/Command.h"
#include "cli/Commands.h"
#include "cli/UsageError.h"
#include "support/Text.h"
#include "workbench/ComplianceLog.h"
#include "workbench/PolicyRemedy.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace tamrik::cli {

namespace {

// The policy files named on the command line and the tills they cover.
class PolicyOptions {
public:
    // Every positional argument is a policy file, loaded in order. The first one that fails to
    // load ends the command as a UsageError with the load message, so a bad file stops the command
    // before any till is visited.
    void take(const QStringList& positional, const QString& command) {
        if (positional.isEmpty())
            throw UsageError(QStringLiteral("%1 trenger minst én policyfil").arg(command));
        for (const QString& path : positional) {
            try {
                policies_.push_back(PolicyFile::load(path));
            } catch (const PolicyFileError& e) {
                throw UsageError(e.message());
            }
        }
    }
    // The chosen tills that a rule of some policy is about.
    std::vector<TKasseItem> covered(const std::vector<TKasseItem>& chosen) const {
        // Keeps the chosen order, and a till covered by several policies is kept once.
        std::vector<TKasseItem> tills;
        for (const TKasseItem& till : chosen)
            if (std::any_of(policies_.begin(), policies_.end(),
                            [&](const Policy& p) { return p.covers(till.Avdnr, till.Kassenr); }))
                tills.push_back(till);
        return tills;
    }
    std::vector<PolicyReport> judge(const SettingsWorkbench& workbench) const {
        // One report per policy, in the order of the files on the command line. Each report judges
        // whatever the workbench holds as fetched.
        std::vector<PolicyReport> reports;
        for (const Policy& policy : policies_) reports.push_back(judgeFetchedTills(policy, workbench));
        return reports;
    }

private:
    std::vector<Policy> policies_;
};

// "bergen: samsvarer: 3 · avviker: 1 · venter: 0 · ukjent: 0" per policy.
void writeCounts(QTextStream& err, const std::vector<PolicyReport>& reports) {
    // The policy name comes from its file, so control characters are escaped before it reaches the
    // terminal.
    for (const PolicyReport& report : reports)
        err << text::escapedControls(report.policy->name) << ": " << report.counts().text() << '\n';
}

QString tillName(const TillCompliance& till) { return till.department + u'/' + till.tillNumber; }

// An absent text becomes JSON null rather than an empty string.
QJsonValue jsonText(const std::optional<QString>& text) { return text ? QJsonValue(*text) : QJsonValue(); }

// ISO 8601 with the offset from UTC, so another tool reads the instant.
QString isoTime(const QDateTime& time) {
    // Converting to a fixed offset equal to the time's own keeps both the instant and the clock
    // time, and makes ISODate write the offset, for example a time ending in +01:00.
    return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODate);
}

// The document holds checked, exit_code and policies. Each policy has its name, file, four counts
// and tills, and each till has its state, waiting_since, reason and broken rules. waiting_since
// and a rule's sees are null when absent.
QByteArray complianceJson(const std::vector<PolicyReport>& reports, const QDateTime& checked, int exitCode) {
    QJsonArray policies;
    for (const PolicyReport& report : reports) {
        const ComplianceCounts counts = report.counts();
        QJsonArray tills;
        for (const TillCompliance& till : report.tills) {
            QJsonArray broken;
            for (const BrokenRule& rule : till.broken)
                broken.append(QJsonObject{{QStringLiteral("line"), rule.rule->lineNumber},
                                          {QStringLiteral("section"), rule.rule->section},
                                          {QStringLiteral("setting"), rule.rule->setting},
                                          {QStringLiteral("rule"), ruleKindName(rule.rule->kind)},
                                          {QStringLiteral("asks"), rule.rule->asks()},
                                          {QStringLiteral("sees"), jsonText(rule.sees)},
                                          {QStringLiteral("fixable"), rule.rule->fixable()}});
            tills.append(
                QJsonObject{{QStringLiteral("department"), till.department},
                            {QStringLiteral("till"), till.tillNumber},
                            {QStringLiteral("state"), complianceName(till.kind)},
                            {QStringLiteral("waiting_since"),
                             jsonText(till.waitingSince ? std::optional<QString>(isoTime(*till.waitingSince))
                                                        : std::nullopt)},
                            {QStringLiteral("reason"), till.reason},
                            {QStringLiteral("broken"), broken}});
        }
        policies.append(QJsonObject{
            {QStringLiteral("policy"), report.policy->name},
            {QStringLiteral("file"), report.policy->path},
            {QStringLiteral("counts"), QJsonObject{{QStringLiteral("compliant"), counts.compliant},
                                                   {QStringLiteral("not_compliant"), counts.notCompliant},
                                                   {QStringLiteral("pending"), counts.pending},
                                                   {QStringLiteral("unknown"), counts.unknown}}},
            {QStringLiteral("tills"), tills}});
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("checked"), isoTime(checked)},
                                     {QStringLiteral("exit_code"), exitCode},
                                     {QStringLiteral("policies"), policies}})
        .toJson(QJsonDocument::Indented);
}

enum class CheckFormat { Text, Csv, Json };

// Fetches only the tills some policy covers, judges them, writes the answer in one of three
// formats, then writes the counts to standard error and appends them to the compliance log.
class CheckCommand : public Command {
public:
    QString help() const override {
        return QStringLiteral(
                   "Bruk: tamrikpos check POLICY.csv... [--till AVD/KASSE]... [--parallel N]\n"
                   "                      [--format text|csv|json] [-o FIL]\n"
                   "\n"
                   "Henter kassene som policyene gjelder (bare lesing) og sier for hver policy og\n"
                   "kasse:\n"
                   "  samsvarer  kassen ser det hver regel krever\n"
                   "  avviker    hver regel kassen bryter, med det kassen ser og det regelen krever\n"
                   "  venter     en fil venter på kassen; det er den ventende filen som er vurdert\n"
                   "  ukjent     kassen kunne ikke leses (grunnen nevnes)\n"
                   "Tallene per policy skrives på standard feil og føres i Samsvarslogg.csv i\n"
                   "programmappen. Avslutningskode: 0 alle kassene samsvarer (en ventende fil som\n"
                   "samsvarer teller med), 2 en kasse eller en ventende fil avviker, ellers 1 når\n"
                   "en kasse ikke kunne leses.\n"
                   "\n") +
               PolicyFile::formatHelp();
    }
    QList<QCommandLineOption> options() const override {
        return TillOptions::options() +
               QList<QCommandLineOption>{
                   QCommandLineOption(QStringLiteral("format"),
                                      QStringLiteral("svarets format (standard text)"),
                                      QStringLiteral("text|csv|json")),
                   QCommandLineOption(QStringList{QStringLiteral("o"), QStringLiteral("output")},
                                      QStringLiteral("skriver svaret til FIL"), QStringLiteral("FIL"))};
    }
    // An empty format or "text" keeps Text; any other value but csv or json is a UsageError.
    // Policies load here, so a bad policy file fails before run opens a connection.
    void takeArguments(const QCommandLineParser& parser, const QStringList& positional) override {
        tills_.take(parser);
        const QString format = parser.value(QStringLiteral("format"));
        if (format == u"csv")
            format_ = CheckFormat::Csv;
        else if (format == u"json")
            format_ = CheckFormat::Json;
        else if (!format.isEmpty() && format != u"text")
            throw UsageError(QStringLiteral("ukjent format '%1' (text, csv, json)").arg(format));
        outputFile_ = parser.value(QStringLiteral("output"));
        policies_.take(positional, QStringLiteral("check"));
    }
    int run(const CommandContext& context) override {
        const auto host = context.host(false);
        const auto session = tills_.session(context, *host);
        // choose rejects unknown --till names; covered then drops the tills that no policy is
        // about.
        const std::vector<TKasseItem> tills = policies_.covered(session->choose(tills_.tills));
        std::unique_ptr<AtomicFile> file;
        if (!outputFile_.isEmpty()) {  // before the visits: a bad path costs none
            file = std::make_unique<AtomicFile>(outputFile_);
            file->open();
        }
        // With no covered tills nothing is fetched, and the judging below runs over an empty
        // workbench.
        if (!tills.empty()) session->fetch(tills);
        // An interrupt during the fetch ends before any answer, count or log line is written.
        if (context.wasInterrupted()) return endInterruptedBeforeOutput(context);
        // The check time is taken after the fetch, so it is the moment of judging that the answer
        // and the log carry.
        const QDateTime checked = context.clock.now();
        const std::vector<PolicyReport> reports = policies_.judge(session->workbench());
        const int exitCode = complianceExitCode(reports);

        // The whole answer is built in memory first, so the output file gets it in one write
        // followed by its commit.
        QString text;
        QTextStream out(&text);
        write(out, reports, checked, exitCode);
        out.flush();
        if (file) {
            file->write(text.toUtf8());
            file->commit();
        } else {
            context.out << text;
            context.out.flush();
        }
        // The counts go to standard error in every format, so the answer itself stays
        // machine-readable.
        writeCounts(context.err, reports);
        try {
            ComplianceLog(context.applicationFolder).append(checked, reports);
        } catch (const Error& e) {
            // The check itself stands: its answer is written and its code is right.
            context.complain(e.message());
        }
        return exitCode;
    }

private:
    void write(QTextStream& out, const std::vector<PolicyReport>& reports, const QDateTime& checked,
               int exitCode) const {
        switch (format_) {
            case CheckFormat::Json:
                out << QString::fromUtf8(complianceJson(reports, checked, exitCode));
                return;
            case CheckFormat::Csv: {
                std::vector<QStringList> records;
                // CSV gives one record per policy and till. Its broken rules are described and
                // joined with "; ", and waiting_since is empty unless set.
                for (const PolicyReport& report : reports)
                    for (const TillCompliance& till : report.tills) {
                        QStringList broken;
                        for (const BrokenRule& rule : till.broken) broken << rule.describe();
                        records.push_back({report.policy->name, till.department, till.tillNumber,
                                           complianceName(till.kind),
                                           till.waitingSince ? isoTime(*till.waitingSince) : QString(),
                                           broken.join(QStringLiteral("; ")), till.reason});
                    }
                writeRecords({QStringLiteral("policy"), QStringLiteral("department"), QStringLiteral("till"),
                              QStringLiteral("state"), QStringLiteral("waiting_since"),
                              QStringLiteral("broken"), QStringLiteral("reason")},
                             records, ExportFormat::Csv, out);
                return;
            }
            case CheckFormat::Text:
                // Text gives one escaped line per policy and till: policy name, DEPT/TILL, then
                // the till's description.
                for (const PolicyReport& report : reports)
                    for (const TillCompliance& till : report.tills)
                        out << text::escapedControls(report.policy->name + u' ' + tillName(till) +
                                                     QStringLiteral(": ") + till.describe())
                            << '\n';
                return;
        }
    }

    TillOptions tills_;
    PolicyOptions policies_;
    CheckFormat format_ = CheckFormat::Text;
    QString outputFile_;
};

// Fetches and judges the covered tills as check does, turns each broken rule into a change, prints
// the plan, then sends it through ChangeSend.
class RemediateCommand : public Command {
public:
    QString help() const override {
        return QStringLiteral(
                   "Bruk: tamrikpos remediate POLICY.csv... [--till AVD/KASSE]... [--parallel N] "
                   "[--immediate]\n"
                   "                          [--all] [--yes] [--first N | --first AVD/KASSE... --wait TID "
                   "[--poll TID]]\n"
                   "\n"
                   "Henter kassene som policyene gjelder, vurderer dem som check gjør, og gjør\n"
                   "hver regel en kasse bryter om til en endring etter regelens fix (equals: value;\n"
                   "absent: innstillingen fjernes). En regel uten fix nevnes per kasse og rettes\n"
                   "ikke. Så vises planen og kassene oppdateres nøyaktig som med apply: spørsmål\n"
                   "(uten --yes), treveis kontroll ved sendingen, konflikter nektes, og en kasse\n"
                   "som ikke ville sett noen endring, får ingen fil (med --all får også den en).\n"
                   "\n") +
               ChangeSend::help() + u'\n' + PolicyFile::formatHelp();
    }
    QList<QCommandLineOption> options() const override {
        return TillOptions::options() + ChangeSend::options();
    }
    void takeArguments(const QCommandLineParser& parser, const QStringList& positional) override {
        tills_.take(parser);
        send_.take(parser);
        policies_.take(positional, QStringLiteral("remediate"));
    }
    int run(const CommandContext& context) override {
        // The host is made with assumeYes, so --yes decides whether the host's questions are
        // asked.
        const auto host = context.host(send_.assumeYes());
        const auto session = tills_.session(context, *host);
        const std::vector<TKasseItem> tills = policies_.covered(session->choose(tills_.tills));
        // No covered till means nothing is fetched or sent, and the command ends with ExitAllDone.
        if (tills.empty()) {
            context.err << "tamrikpos: ingen kasse er omfattet av policyene; ingenting er sendt\n";
            return ExitAllDone;
        }
        session->fetch(tills);
        if (context.wasInterrupted()) return endInterruptedBeforeOutput(context);
        // Taken right after the fetch, before the remedy changes the workbench, and handed on to
        // whichever end the command takes.
        const QStringList failed = session->failedTills();
        const std::vector<PolicyReport> reports = policies_.judge(session->workbench());
        // Each till that breaks a rule is listed as a "# " line ahead of the plan.
        for (const PolicyReport& report : reports)
            for (const TillCompliance& till : report.tills)
                if (till.breaks())
                    context.out << "# "
                                << text::escapedControls(report.policy->name + u' ' + tillName(till) +
                                                         QStringLiteral(": ") + till.describe())
                                << '\n';
        PolicyRemedy remedy(session->workbench());
        // apply turns each broken rule into changes on the workbench. The lines it gives back,
        // each prefixed "# ikke rettet:", name the rules it could not fix.
        for (const QString& line : remedy.apply(reports))
            context.out << "# ikke rettet: " << text::escapedControls(line) << '\n';
        writeCounts(context.err, reports);
        // With no till fixed nothing is planned or sent; endNamingFailedTills still reports the
        // tills whose fetch failed.
        if (remedy.tillsFixed() == 0) {
            context.out.flush();
            context.err << "tamrikpos: ingen kasse å rette; ingenting er sendt\n";
            return endNamingFailedTills(context, failed);
        }
        // Prints each till's new file as the update would build it. The flush makes sure the whole
        // plan is written before sending starts.
        session->plan([&](const TillPlan& plan) { printPlan(context.out, plan, false); });
        context.out.flush();
        return send_.send(context, *host, *session, failed);
    }

private:
    TillOptions tills_;
    PolicyOptions policies_;
    ChangeSend send_;
};

}  // namespace

// Factories for the command table; each call gives a fresh command with its own options and
// policies.
std::unique_ptr<Command> makeCheckCommand() { return std::make_unique<CheckCommand>(); }
std::unique_ptr<Command> makeRemediateCommand() { return std::make_unique<RemediateCommand>(); }

}  // namespace tamrik::cli
