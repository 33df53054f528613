// The commands that apply a change file to the fetched tills: plan shows
// each till's new file, apply sends it.
#include "cli/Command.h"
#include "cli/Commands.h"
#include "cli/UsageError.h"
#include "data/TillNumbers.h"
#include "support/Text.h"
#include "workbench/LineDiff.h"
#include "workbench/StagedRollout.h"
#include "workbench/TillSend.h"

#include <QThread>
#include <algorithm>

namespace tamrik::cli {

namespace {

const char* const kChangeFileHelp =
    "\n"
    "Endringsfilen er CSV i UTF-8 med overskrift:\n"
    "  till     AVD/KASSE, eller * for alle hentede kasser\n"
    "  type     TamrikPOS.ini (standard) eller Registeret; kolonnen kan utelates\n"
    "  section  seksjon\n"
    "  setting  innstilling\n"
    "  action   set           ny verdi, legges til der den mangler\n"
    "                         (\"Kopier eller legg til verdi til alle\")\n"
    "           set-existing  bare der innstillingen finnes\n"
    "                         (\"Kopier verdi til alle som eksisterer\")\n"
    "           remove        \"Slett\"\n"
    "           keep          \"Ikke slett\"\n"
    "  value    verdien for set og set-existing; en tom verdi fjerner innstillingen fra\n"
    "           filen, slik en tom Ny verdi gjør\n"
    "Linjene gjelder i rekkefølge.\n";

// Every till a change line names must be among the chosen tills.
void checkTillsOf(const std::vector<ChangeLine>& changes, const std::vector<TKasseItem>& chosen) {
    for (const ChangeLine& line : changes) {
        if (!line.till) continue;
        const bool isChosen = std::any_of(chosen.begin(), chosen.end(), [&](const TKasseItem& item) {
            return sameTillNumbers(item.Avdnr, item.Kassenr, line.till->department, line.till->till);
        });
        if (!isChosen)
            throw UsageError(
                QStringLiteral("linje %1, felt till: ukjent kasse %2 (ikke blant de valgte kassene)")
                    .arg(line.lineNumber)
                    .arg(line.till->text()));
    }
}

QString nameOf(const TillPlan& plan) { return text::escapedControls(plan.department + u'/' + plan.till); }

// One line "# AVD/KASSE: ..." for the till; with `diffs`, its new file's
// differences follow the line.
void printPlan(QTextStream& out, const TillPlan& plan, bool diffs) {
    if (plan.waitingSince)
        out << "# " << nameOf(plan) << ": " << waitingSinceText(*plan.waitingSince)
            << " på å bli tatt i bruk; forskjellen er mot den\n";
    out << "# " << nameOf(plan) << ": " << text::escapedControls(describeOutcome(plan));
    if (plan.outcome != TillPlan::Outcome::NewFile || !plan.failure.isEmpty()) {
        out << '\n';
        return;
    }
    const LineChangeCounts& counts = plan.lineChanges;
    if (!counts.none()) out << "; " << counts.added << " linjer inn, " << counts.removed << " linjer ut";
    out << '\n';
    if (!diffs || counts.none()) return;
    for (const QString& line :
         unifiedDiff(plan.currentFile, plan.newFile, nameOf(plan) + QStringLiteral(" nå"),
                     nameOf(plan) + QStringLiteral(" ny")))
        out << line << '\n';
}

// Fetches the chosen tills, applies the change file and shows each till's plan.
class ChangeCommand : public Command {
public:
    void addOptions(QCommandLineParser& parser) override { TillOptions::add(parser); }
    void takeArguments(const QCommandLineParser& parser, const QStringList& positional) override {
        tills_.take(parser);
        requireArguments(positional, 1, QStringLiteral("%1 trenger én endringsfil").arg(name()));
        changes_ = ChangeFile::load(positional.front());
    }
    int run(const CommandContext& context) override {
        const auto host = context.host(assumeYes());
        const auto session = tills_.session(context, *host);
        const std::vector<TKasseItem> chosen = tillsToFetch(context, *session);
        session->fetch(chosen);
        if (context.wasInterrupted()) return endInterruptedBeforeOutput(context);
        const QStringList failed = session->failedTills();
        session->apply(changes_);
        session->plan([&](const TillPlan& plan) {
            printPlan(context.out, plan, showsDiffs());
            if (plan.outcome == TillPlan::Outcome::NewFile && !plan.failure.isEmpty())
                wouldFail_ << plan.department + u'/' + plan.till;
        });
        context.out.flush();
        return afterPlan(context, *host, *session, failed);
    }

protected:
    // The tills named with --till; else, when every line of the change file
    // names its till, those tills only (a change reaches no other till, so
    // no other is fetched); else every active till. Says which, and why.
    std::vector<TKasseItem> tillsToFetch(const CommandContext& context, FleetSession& session) const {
        const bool linesNameTheirTills = std::all_of(
            changes_.begin(), changes_.end(), [](const ChangeLine& line) { return line.till.has_value(); });
        std::vector<TKasseItem> chosen = session.choose(tills_.tills);
        checkTillsOf(changes_, chosen);
        QString why;
        if (!tills_.tills.empty()) {
            why = QStringLiteral("de som --till nevner");
        } else if (linesNameTheirTills && !changes_.empty()) {
            std::erase_if(chosen, [this](const TKasseItem& item) {
                return std::none_of(changes_.begin(), changes_.end(), [&item](const ChangeLine& line) {
                    return sameTillNumbers(item.Avdnr, item.Kassenr, line.till->department, line.till->till);
                });
            });
            why = QStringLiteral("de som endringsfilen nevner");
        } else if (!changes_.empty()) {
            why = QStringLiteral("alle aktive kasser, siden endringsfilen har linjer for *");
        } else {
            why = QStringLiteral("alle aktive kasser");
        }
        context.err << QStringLiteral("tamrikpos: henter %1 %2: %3\n")
                           .arg(chosen.size())
                           .arg(chosen.size() == 1 ? QStringLiteral("kasse") : QStringLiteral("kasser"), why);
        return chosen;
    }

    virtual QString name() const = 0;
    virtual bool assumeYes() const { return false; }
    virtual bool showsDiffs() const = 0;
    virtual int afterPlan(const CommandContext& context, ConsoleHost& host, FleetSession& session,
                          const QStringList& failed) = 0;

    TillOptions tills_;
    std::vector<ChangeLine> changes_;
    QStringList wouldFail_;  // tills whose new file could not be stored ("vil feile")
};

class PlanCommand : public ChangeCommand {
public:
    QString help() const override {
        return QStringLiteral(
                   "Bruk: tamrikpos plan ENDRINGER.csv [--till AVD/KASSE]... [--parallel N]\n"
                   "\n"
                   "Henter kassene, bruker endringsfilen med vinduets regler og viser for hver\n"
                   "kasse forskjellen mellom filen den har og filen den ville fått. Ingenting\n"
                   "lagres.\n") +
               QString::fromUtf8(kChangeFileHelp);
    }

private:
    QString name() const override { return QStringLiteral("plan"); }
    bool showsDiffs() const override { return true; }
    int afterPlan(const CommandContext& context, ConsoleHost&, FleetSession&,
                  const QStringList& failed) override {
        // As apply will end for them.
        for (const QString& till : wouldFail_)
            context.complain(QStringLiteral("kasse %1 vil feile").arg(till));
        const int code = endNamingFailedTills(context, failed);
        return wouldFail_.isEmpty() ? code : ExitTillFailed;
    }
};

class ApplyCommand : public ChangeCommand {
public:
    QString help() const override {
        return QStringLiteral(
                   "Bruk: tamrikpos apply ENDRINGER.csv [--till AVD/KASSE]... [--parallel N] [--immediate] "
                   "[--all] [--yes]\n"
                   "                      [--first N | --first AVD/KASSE... --wait TID [--poll TID]]\n"
                   "\n"
                   "Som plan, viser sammendraget, spør (uten --yes) og oppdaterer kassene som\n"
                   "\"Oppdater endringer...\" gjør: lokal kopi i IniFiles, logg, og med --immediate\n"
                   "BO_STATUS 2 (\"Umiddelbar virkning\": TamrikPOS startes på nytt). Første feil\n"
                   "stopper oppdateringen. En kasse som ikke ville sett noen endring, får ingen fil\n"
                   "(\"ingen endringer\"); med --all får også de en ny fil (den erstatter det kassen\n"
                   "selv endrer før den tar filen i bruk).\n"
                   "\n"
                   "Trinnvis utrulling: med --first sendes filene først til de N første kassene\n"
                   "(eller de nevnte), og statusen deres leses hvert --poll (standard 30s) til alle\n"
                   "har tatt filen i bruk; da sendes resten. Avviker en kasse, kan den ikke leses,\n"
                   "eller går --wait ut (90s, 30m, 2h), sendes ingenting mer (kode 1).\n") +
               QString::fromUtf8(kChangeFileHelp);
    }
    void addOptions(QCommandLineParser& parser) override {
        ChangeCommand::addOptions(parser);
        SendOptions::add(parser);
        parser.addOption(
            QCommandLineOption(QStringLiteral("first"), QString(), QStringLiteral("N|AVD/KASSE")));
        parser.addOption(QCommandLineOption(QStringLiteral("wait"), QString(), QStringLiteral("TID")));
        parser.addOption(QCommandLineOption(QStringLiteral("all"),
                                            QStringLiteral("send også kasser uten endringer en ny fil")));
        parser.addOption(QCommandLineOption(QStringLiteral("poll"), QString(), QStringLiteral("TID")));
    }
    void takeArguments(const QCommandLineParser& parser, const QStringList& positional) override {
        send_.take(parser);
        unchanged_ = parser.isSet(QStringLiteral("all")) ? UnchangedTills::Send : UnchangedTills::Skip;
        takeRollout(parser);
        ChangeCommand::takeArguments(parser, positional);
    }

private:
    QString name() const override { return QStringLiteral("apply"); }
    bool assumeYes() const override { return send_.yes; }
    bool showsDiffs() const override { return false; }

    void takeRollout(const QCommandLineParser& parser) {
        for (const QString& text : parser.values(QStringLiteral("first"))) {
            const auto wrongFirst = [&] {
                return UsageError(
                    QStringLiteral("--first %1: ett antall større enn 0, eller kasser AVD/KASSE").arg(text));
            };
            bool isNumber = false;
            const int count = text.toInt(&isNumber);
            if (isNumber) {
                if (count < 1 || firstCount_ || !firstTills_.empty()) throw wrongFirst();
                firstCount_ = count;
            } else {
                const auto till = TillRef::parse(text);
                if (!till || firstCount_) throw wrongFirst();
                firstTills_.push_back(*till);
            }
        }
        const auto duration = [&](const QString& option) -> std::optional<std::chrono::milliseconds> {
            if (!parser.isSet(option)) return std::nullopt;
            const QString text = parser.value(option);
            const auto span = text::parseDuration(text);
            if (!span || span->count() == 0)
                throw UsageError(QStringLiteral("--%1 %2: en tid som 90s, 30m eller 2h").arg(option, text));
            return *span;
        };
        wait_ = duration(QStringLiteral("wait"));
        poll_ = duration(QStringLiteral("poll"));
        if (rollout() != wait_.has_value())
            throw UsageError(
                QStringLiteral("--first og --wait hører sammen: første bølge, og hvor lenge den ventes på"));
        if (poll_ && !rollout())
            throw UsageError(QStringLiteral("--poll gjelder bare med --first og --wait"));
    }
    bool rollout() const { return firstCount_ || !firstTills_.empty(); }

    int afterPlan(const CommandContext& context, ConsoleHost& host, FleetSession& session,
                  const QStringList& failed) override {
        host.resetDeclined();
        if (rollout()) return roll(context, host, session, failed);
        try {
            session.update(send_.immediate, unchanged_);
            if (context.wasInterrupted()) {
                context.err
                    << "tamrikpos: avbrutt (Ctrl+C); kassene som ikke fikk ny fil er nevnt i loggen\n";
                return ExitInterrupted;
            }
        } catch (const TillsInConflict& e) {
            // Each till is named with its settings in the log; the others were sent.
            context.complain(e.message());
            endNamingFailedTills(context, failed);
            return ExitTillFailed;
        } catch (const std::exception& e) {
            const TillRow& at = session.workbench().memKasse().current();
            context.complain(QStringLiteral("oppdateringen stoppet ved kasse %1/%2: %3")
                                 .arg(at.departmentForMessages(), at.tillForMessages(), messageOf(e)));
            endNamingFailedTills(context, failed);
            return ExitTillFailed;
        }
        if (host.declined()) {
            context.err << "tamrikpos: avbrutt, ingen kasse er oppdatert\n";
            return ExitTillFailed;
        }
        return endNamingFailedTills(context, failed);
    }

    int roll(const CommandContext& context, ConsoleHost& host, FleetSession& session,
             const QStringList& failed) {
        RolloutPlan plan;
        plan.wait = *wait_;
        plan.poll = poll_.value_or(std::chrono::seconds(30));
        plan.unchanged = unchanged_;
        if (firstCount_)
            plan.firstWave = firstTillsToSend(session.workbench(), session.grid(), *firstCount_, unchanged_);
        if (!firstTills_.empty()) {
            std::vector<TillKey> named;
            for (const TillRef& till : firstTills_) named.push_back(session.tillNamed(till));
            try {
                plan.firstWave = namedFirstWave(session.workbench(), session.grid(), named, unchanged_);
            } catch (const Error& e) {
                context.complain(e.message() + QStringLiteral("; ingenting er sendt"));
                return ExitTillFailed;
            }
        }
        if (plan.firstWave.empty()) {
            context.complain(QStringLiteral("ingen kasse i første bølge kan få ny fil; ingenting er sendt"));
            return ExitTillFailed;
        }
        const auto waitBetweenPolls =
            context.waitBetweenPolls ? context.waitBetweenPolls : [&](std::chrono::milliseconds span) {
                // Asleep, but Ctrl+C ends the waiting at once.
                for (auto waited = std::chrono::milliseconds(0); waited < span && !context.wasInterrupted();
                     waited += std::chrono::milliseconds(100))
                    QThread::msleep(100);
            };
        try {
            const FleetSession::RolloutEnd end = session.rollout(
                plan, send_.immediate, waitBetweenPolls, [&] { return context.wasInterrupted(); },
                [&host](const QString& line) { host.showProgressLine(line); });
            host.endProgress();
            switch (end) {
                case FleetSession::RolloutEnd::Declined:
                    context.err << "tamrikpos: avbrutt, ingen kasse er oppdatert\n";
                    return ExitTillFailed;
                case FleetSession::RolloutEnd::Interrupted:
                    context.err << "tamrikpos: avbrutt (Ctrl+C); ingenting mer er sendt\n";
                    return ExitInterrupted;
                case FleetSession::RolloutEnd::Stopped:
                    return ExitTillFailed;
                case FleetSession::RolloutEnd::AllSent:
                    break;
            }
            if (context.wasInterrupted()) {
                context.err
                    << "tamrikpos: avbrutt (Ctrl+C); kassene som ikke fikk ny fil er nevnt i loggen\n";
                return ExitInterrupted;
            }
            return endNamingFailedTills(context, failed);
        } catch (const std::exception& e) {
            context.complain(messageOf(e));
            context.err << "tamrikpos: utrullingen stoppet; kassene som ikke fikk ny fil er nevnt i loggen\n";
            return ExitTillFailed;
        }
    }

    static QString messageOf(const std::exception& e) {
        const auto* error = dynamic_cast<const Error*>(&e);
        return error ? error->message() : QString::fromLocal8Bit(e.what());
    }

    SendOptions send_;
    UnchangedTills unchanged_ = UnchangedTills::Skip;
    std::optional<int> firstCount_;
    std::vector<TillRef> firstTills_;
    std::optional<std::chrono::milliseconds> wait_;
    std::optional<std::chrono::milliseconds> poll_;
};

}  // namespace

std::unique_ptr<Command> makePlanCommand() { return std::make_unique<PlanCommand>(); }
std::unique_ptr<Command> makeApplyCommand() { return std::make_unique<ApplyCommand>(); }

}  // namespace tamrik::cli
