// The commands that read the chosen tills and write a table: fetch,
// deviations and status.
#include "cli/Command.h"
#include "cli/Commands.h"
#include "support/Text.h"
#include "workbench/Deviations.h"

namespace tamrik::cli {

namespace {

// A command that reads the chosen tills (--till, --parallel) into a table
// (--format, -o).
class TableOfTillsCommand : public Command {
public:
    QList<QCommandLineOption> options() const override {
        return TillOptions::options() + OutputOptions::options();
    }
    void takeArguments(const QCommandLineParser& parser, const QStringList& positional) override {
        tills_.take(parser);
        output_.take(parser);
        requireArguments(positional, 0, {});
    }
    int run(const CommandContext& context) override {
        const auto host = context.host(false);
        const auto session = tills_.session(context, *host);
        const std::vector<TKasseItem> chosen = session->choose(tills_.tills);
        output_.open(context.out);  // before the visits: a bad path costs none
        return runOn(context, *session, chosen);
    }

protected:
    virtual int runOn(const CommandContext& context, FleetSession& session,
                      const std::vector<TKasseItem>& chosen) = 0;

    TillOptions tills_;
    OutputOptions output_;
};

// Fetches the chosen tills, then writes what `write` makes of them.
class FetchingCommand : public TableOfTillsCommand {
protected:
    int runOn(const CommandContext& context, FleetSession& session,
              const std::vector<TKasseItem>& chosen) override {
        session.fetch(chosen);
        if (context.wasInterrupted()) return endInterruptedBeforeOutput(context);
        const QStringList failed = session.failedTills();
        write(session);
        output_.commit();
        return endNamingFailedTills(context, failed);
    }
    virtual void write(FleetSession& session) = 0;
};

class FetchCommand : public FetchingCommand {
public:
    QString help() const override {
        return QStringLiteral(
                   "Bruk: tamrikpos fetch [--till AVD/KASSE]... [--parallel N] [--format csv|tsv|json]\n"
                   "                      [--raw] [-o FIL]\n"
                   "\n"
                   "Henter TamrikPOS.ini fra de valgte kassene (uten --till: alle aktive) som\n"
                   "\"Hent innstillinger\" gjør, og skriver innstillingstabellen: department, till,\n"
                   "department_name, type, section, setting, value.\n") +
               outputOptionsHelp();
    }

private:
    void write(FleetSession& session) override {
        exportRows(session.workbench().memInnstilling(), session.grid().displayOrder(), output_.format(),
                   output_.stream(), output_.guard());
    }
};

class DeviationsCommand : public FetchingCommand {
public:
    QString help() const override {
        return QStringLiteral(
                   "Bruk: tamrikpos deviations [--till AVD/KASSE]... [--format csv|tsv|json] [--raw] [-o "
                   "FIL]\n"
                   "\n"
                   "Henter kassene (uten --till: alle aktive) og viser \"Avvik\": for hver\n"
                   "innstilling (type, seksjon, navn; store og små bokstaver likt) hvor mange av\n"
                   "kassene som har den, og hver verdi med kassene som har den. Innstillinger der\n"
                   "kassene er uenige, eller der noen mangler den, kommer først. Kolonner: type,\n"
                   "section, setting, deviates, tills_with, tills_compared, value, missing, count,\n"
                   "tills.\n") +
               outputOptionsHelp();
    }

private:
    void write(FleetSession& session) override {
        writeRecords(deviationHeader(), session.deviations(), output_.format(), output_.stream(),
                     output_.guard());
    }
};

class StatusCommand : public TableOfTillsCommand {
public:
    QString help() const override {
        return QStringLiteral(
                   "Bruk: tamrikpos status [--till AVD/KASSE]... [--parallel N] [--format csv|tsv|json]\n"
                   "                       [--raw] [-o FIL]\n"
                   "\n"
                   "Leser hver kasses BinaryObject (uten lås) og historikken i IniFiles\\historikk\\\n"
                   "og sier om kassen har tatt i bruk filen den sist fikk:\n"
                   "  venter       en fil ligger og venter på kassen\n"
                   "  tatt i bruk  kassen har publisert etter sendingen og ser nøyaktig det som ble sendt\n"
                   "  avviker      kassen har publisert etter sendingen og ser noe annet (innstillingene "
                   "nevnes)\n"
                   "  ikke sendt   historikken har ingen fil sendt til kassen\n"
                   "  feil         kassen kunne ikke leses\n"
                   "Kolonner: department, till, state, sent, published, differences. Avslutningskode 0\n"
                   "når alle kassene kunne leses, ellers 1.\n") +
               outputOptionsHelp();
    }

private:
    int runOn(const CommandContext& context, FleetSession& session,
              const std::vector<TKasseItem>& chosen) override {
        const std::vector<TillStatus> states = session.readStates(chosen);
        if (context.wasInterrupted()) return endInterruptedBeforeOutput(context);
        const auto time = [](const std::optional<QDateTime>& when) {
            return when ? text::formatDateTime(QLatin1String(text::kLogTimePattern), *when) : QString();
        };
        std::vector<QStringList> records;
        std::vector<TillState> only;
        for (const TillStatus& till : states) {
            records.push_back({till.department, till.till, tillStateName(till.state.kind),
                               time(till.state.sent), time(till.state.published),
                               till.state.differences.join(QStringLiteral("; "))});
            only.push_back(till.state);
        }
        writeRecords(
            QStringList{QStringLiteral("department"), QStringLiteral("till"), QStringLiteral("state"),
                        QStringLiteral("sent"), QStringLiteral("published"), QStringLiteral("differences")},
            records, output_.format(), output_.stream(), output_.guard());
        output_.commit();
        output_.stream().flush();
        context.err << tillStateCounts(only) << '\n';
        const bool allRead = std::none_of(only.begin(), only.end(), [](const TillState& state) {
            return state.kind == TillStateKind::Failed;
        });
        return allRead ? ExitAllDone : ExitTillFailed;
    }
};

}  // namespace

std::unique_ptr<Command> makeFetchCommand() { return std::make_unique<FetchCommand>(); }
std::unique_ptr<Command> makeDeviationsCommand() { return std::make_unique<DeviationsCommand>(); }
std::unique_ptr<Command> makeStatusCommand() { return std::make_unique<StatusCommand>(); }

}  // namespace tamrik::cli
