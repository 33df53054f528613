#include "cli/Command.h"
#include "cli/Commands.h"
#include "workbench/TillRestore.h"

namespace tamrik::cli {

namespace {

// Sends a file kept in a till's history back to it.
class RestoreCommand : public Command {
public:
    QString help() const override {
        return QStringLiteral(
            "Bruk: tamrikpos restore AVD/KASSE FIL [--immediate] [--yes] [--replace-waiting]\n"
            "\n"
            "Sender en lagret fil (se tamrikpos history) tilbake som kassens nye\n"
            "TamrikPOS.ini, uendret, som \"Oppdater endringer...\" sender en fil: spør (uten\n"
            "--yes), lokal kopi i IniFiles, logg, og med --immediate BO_STATUS 2. En fil\n"
            "uten innstillinger sendes ikke. Venter det allerede en fil på kassen som ikke\n"
            "er sendt herfra, sendes ingenting uten --replace-waiting.\n");
    }
    QList<QCommandLineOption> options() const override {
        return SendOptions::options() << QCommandLineOption(
                   QStringLiteral("replace-waiting"),
                   QStringLiteral("Erstatt en fil som venter på kassen, også når den ikke er "
                                  "sendt herfra."));
    }
    void takeArguments(const QCommandLineParser& parser, const QStringList& positional) override {
        send_.take(parser);
        replaceWaiting_ = parser.isSet(QStringLiteral("replace-waiting"));
        requireArguments(positional, 2, QStringLiteral("restore trenger AVD/KASSE og FIL"));
        till_ = tillArgument(positional.front());
        fileName_ = positional.back();
    }
    int run(const CommandContext& context) override {
        const auto host = context.host(send_.yes);
        FleetSession session(context.applicationFolder, *host, context.clock);
        try {
            if (session.restore(till_, fileName_, send_.immediate, replaceWaiting_)) return ExitAllDone;
        } catch (const WaitingFileInTheWay& e) {
            throw Error(e.message() + QStringLiteral(" (--replace-waiting)"));
        }
        context.err << "tamrikpos: avbrutt, ingenting er sendt\n";
        return ExitTillFailed;
    }

private:
    SendOptions send_;
    TillRef till_;
    QString fileName_;
    bool replaceWaiting_ = false;
};

}  // namespace

std::unique_ptr<Command> makeRestoreCommand() { return std::make_unique<RestoreCommand>(); }

}  // namespace tamrik::cli
