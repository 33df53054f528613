// The commands that list without visiting a till: tills and history.
#include "cli/Command.h"
#include "cli/Commands.h"
#include "data/Configuration.h"
#include "data/TillHistory.h"
#include "support/Text.h"

namespace tamrik::cli {

namespace {

// Lists the catalogue's offered tills, one record each: trimmed department, department name as
// read, and trimmed till.
class TillsCommand : public Command {
public:
    QString help() const override {
        return QStringLiteral(
                   "Bruk: tamrikpos tills [--format csv|tsv|json] [--raw] [-o FIL]\n"
                   "\n"
                   "De aktive kassene i kasseregisteret (avdeling, avdelingsnavn, kasse), de samme\n"
                   "som kassevalget i vinduet tilbyr.\n") +
               outputOptionsHelp();
    }
    QList<QCommandLineOption> options() const override { return OutputOptions::options(); }
    void takeArguments(const QCommandLineParser& parser, const QStringList& positional) override {
        output_.take(parser);
        requireArguments(positional, 0, {});
    }
    int run(const CommandContext& context) override {
        const auto host = context.host(false);
        // The session is opened only to read the catalogue; its constructor already connects to
        // the central database.
        const FleetSession session(context.applicationFolder, *host, context.clock);
        std::vector<QStringList> records;
        // Listed as read: a NULL shows as nothing, as in the selection dialog.
        for (const OfferedTill& till : session.offeredTills())
            records.push_back({text::trimmed(till.ik_avdelingsnummer.toString()), till.ku_adresse1.toString(),
                               text::trimmed(till.ikk_kassenummer.toString())});
        // The output is opened only after the catalogue has been read, and committed after every
        // record is written.
        output_.open(context.out);
        writeRecords(QStringList{QStringLiteral("department"), QStringLiteral("department_name"),
                                 QStringLiteral("till")},
                     records, output_.format(), output_.stream(), output_.guard());
        output_.commit();
        return ExitAllDone;
    }

private:
    OutputOptions output_;
};

// Prints a till's kept history, looking it up in the catalogue only when nothing is kept.
class HistoryCommand : public Command {
public:
    QString help() const override {
        return QStringLiteral(
            "Bruk: tamrikpos history AVD/KASSE\n"
            "\n"
            "Filene som er hentet fra og sendt til kassen, byte for byte i\n"
            "IniFiles\\historikk\\<avd>_<kasse>\\, eldste først: filnavn, tid og hentet/sendt.\n"
            "Filer eldre enn HistoryDays (standard 90 dager) slettes. \"sendes (uavklart)\" er\n"
            "en sending som ble avbrutt mellom lagringen og bekreftelsen; status avgjør\n"
            "om kassen fikk den. En kasse uten lagrede filer som kasseregisteret ikke\n"
            "kjenner, gir kode 2.\n");
    }
    QList<QCommandLineOption> options() const override { return {}; }
    void takeArguments(const QCommandLineParser&, const QStringList& positional) override {
        requireArguments(positional, 1, QStringLiteral("history trenger AVD/KASSE"));
        till_ = tillArgument(positional.front());
    }
    int run(const CommandContext& context) override {
        // The configuration is loaded here only for HistoryDays; the history is read without a
        // central connection.
        const Configuration configuration =
            Configuration::load(context.applicationFolder + QLatin1String(Configuration::kFileName));
        const TillHistory history(context.applicationFolder, configuration.historyDays, context.clock);
        const std::vector<HistoryEntry> entries = history.entries(till_.department, till_.till);
        if (entries.empty()) {
            // Nothing kept: a mistyped till must not read as one with no history.
            const auto host = context.host(false);
            const FleetSession session(context.applicationFolder, *host, context.clock);
            (void)session.choose({till_});
            context.complain(
                QStringLiteral("ingen filer er hentet fra eller sendt til kasse %1 ennå").arg(till_.text()));
            return ExitAllDone;
        }
        // One line per entry: file name, two spaces, the time as dd.MM.yyyy HH:mm:ss, two spaces,
        // and the entry's kind name.
        for (const HistoryEntry& entry : entries)
            context.out << entry.fileName << "  "
                        << entry.time.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) << "  "
                        << historyEntryKindName(entry) << '\n';
        context.out.flush();
        return ExitAllDone;
    }

private:
    TillRef till_;
};

}  // namespace

// Factories for the command table; each call gives a fresh command with its own argument state.
std::unique_ptr<Command> makeTillsCommand() { return std::make_unique<TillsCommand>(); }
std::unique_ptr<Command> makeHistoryCommand() { return std::make_unique<HistoryCommand>(); }

}  // namespace tamrik::cli
