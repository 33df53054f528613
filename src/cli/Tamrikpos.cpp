#include "cli/Tamrikpos.h"

#include "cli/CommandRegistry.h"
#include "cli/UsageError.h"
#include "data/Configuration.h"
#include "support/Text.h"

namespace tamrik::cli {

Tamrikpos::Tamrikpos(QString applicationFolder, QTextStream& out, QTextStream& err, QTextStream& in,
                     const Clock& clock)
    : Tamrikpos([folder = std::move(applicationFolder)] { return folder; }, out, err, in, clock) {}

Tamrikpos::Tamrikpos(std::function<QString()> findApplicationFolder, QTextStream& out, QTextStream& err,
                     QTextStream& in, const Clock& clock)
    : findApplicationFolder_(std::move(findApplicationFolder)),
      out_(out),
      err_(err),
      in_(in),
      clock_(clock) {}

int Tamrikpos::run(const QStringList& arguments) {
    CommandContext context{QString(), out_,          err_,         in_,
                           clock_,    showProgress_, interrupted_, waitBetweenPolls_};
    const QString name = arguments.value(0);
    if (name == u"--help" || name == u"-h") {
        out_ << programHelp();
        return ExitAllDone;
    }
    const std::unique_ptr<Command> command = commandNamed(name);
    try {
        if (arguments.isEmpty()) throw UsageError(QStringLiteral("kommando mangler"));
        if (!command) throw UsageError(QStringLiteral("ukjent kommando '%1'").arg(name));
        if (!parseArguments(*command, name, arguments.mid(1))) {
            out_ << command->help();
            return ExitAllDone;
        }
    } catch (const UsageError& e) {
        context.complain(e.message());
        err_ << "Se tamrikpos " << (command ? name + u' ' : QString()) << "--help\n";
        return ExitBadUsage;
    }

    try {
        context.applicationFolder = findApplicationFolder_();
        return command->run(context);
    } catch (const UsageError& e) {
        context.complain(e.message());
        return ExitBadUsage;
    } catch (const ConfigurationMissing& e) {
        // The program's own text, names already escaped: its lines stay lines.
        err_ << "tamrikpos: " << e.message() << '\n';
        return ExitTillFailed;
    } catch (const Error& e) {
        context.complain(e.message());
        return ExitTillFailed;
    } catch (const std::exception& e) {
        context.complain(QString::fromLocal8Bit(e.what()));
        return ExitTillFailed;
    }
}

}  // namespace tamrik::cli
