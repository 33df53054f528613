// The commands that apply a change file to the fetched tills: plan shows
// each till's new file, apply sends it.
#include "cli/ChangeSend.h"
#include "cli/Command.h"
#include "cli/Commands.h"
#include "cli/UsageError.h"
#include "data/TillNumbers.h"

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

// Fetches the chosen tills, applies the change file and shows each till's plan.
class ChangeCommand : public Command {
public:
    QList<QCommandLineOption> options() const override { return TillOptions::options(); }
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
                   "\n") +
               ChangeSend::help() + QString::fromUtf8(kChangeFileHelp);
    }
    QList<QCommandLineOption> options() const override {
        return ChangeCommand::options() + ChangeSend::options();
    }
    void takeArguments(const QCommandLineParser& parser, const QStringList& positional) override {
        send_.take(parser);
        ChangeCommand::takeArguments(parser, positional);
    }

private:
    QString name() const override { return QStringLiteral("apply"); }
    bool assumeYes() const override { return send_.assumeYes(); }
    bool showsDiffs() const override { return false; }
    int afterPlan(const CommandContext& context, ConsoleHost& host, FleetSession& session,
                  const QStringList& failed) override {
        return send_.send(context, host, session, failed);
    }

    ChangeSend send_;
};

}  // namespace

std::unique_ptr<Command> makePlanCommand() { return std::make_unique<PlanCommand>(); }
std::unique_ptr<Command> makeApplyCommand() { return std::make_unique<ApplyCommand>(); }

}  // namespace tamrik::cli
