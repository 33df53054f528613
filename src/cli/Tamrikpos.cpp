#include "cli/Tamrikpos.h"

#include "cli/Commands.h"
#include "cli/UsageError.h"
#include "data/Configuration.h"
#include "support/Text.h"

namespace tamrik::cli {

namespace {

const char* const kProgramHelp =
    "tamrikpos - TamrikPOS Manager fra kommandolinjen\n"
    "\n"
    "Bruk: tamrikpos <kommando> [valg]\n"
    "      tamrikpos --version         skriver ut programmets versjon\n"
    "\n"
    "Kommandoer:\n"
    "  tills                       de aktive kassene i kasseregisteret\n"
    "  fetch [--till AVD/KASSE]... henter innstillingene og skriver dem ut\n"
    "  plan ENDRINGER.csv          viser hva hver kasse ville fått, lagrer ingenting\n"
    "  apply ENDRINGER.csv         sender kassene de nye filene\n"
    "  deviations [--till AVD/KASSE]...\n"
    "                              innstillingene der kassene er uenige eller mangler\n"
    "  history AVD/KASSE           filene som er hentet fra og sendt til kassen\n"
    "  restore AVD/KASSE FIL       sender en lagret fil tilbake til kassen\n"
    "  status [--till AVD/KASSE]...\n"
    "                              om hver kasse har tatt i bruk filen den fikk\n"
    "  check POLICY.csv...         om kassene samsvarer med policyene (kode 0, 2 eller 1)\n"
    "  remediate POLICY.csv...     sender kassene som avviker rettelsene\n"
    "\n"
    "Samme konfigurasjonsfil (TamrikPosManager.ini), mappe, tmp.ini og IniFiles\\\n"
    "som vinduet. Logglinjene skrives til standard feil.\n"
    "\n"
    "Avslutningskode: 0 alt utført; 1 en kasse feilet eller ville feilet (plan), hver\n"
    "nevnt på standard feil, ingenting ble sendt, eller en annen feil; 2 feil bruk,\n"
    "ukjent kasse eller feil i endringsfilen (ingenting hentet eller skrevet); 130\n"
    "avbrutt med Ctrl+C.\n"
    "\n"
    "fetch, plan og apply arbeider på 16 kasser om gangen (Parallel i\n"
    "TamrikPosManager.ini, eller --parallel N; 1 tar én kasse om gangen); fremdriften\n"
    "vises på standard feil når den er en terminal. Ctrl+C starter ingen nye kasser,\n"
    "lar de påbegynte gjøre seg ferdige og avslutter med kode 130.\n"
    "\n"
    "tamrikpos <kommando> --help forklarer hver kommando.\n";

}  // namespace

std::unique_ptr<Command> commandNamed(const QString& name) {
    if (name == u"tills") return makeTillsCommand();
    if (name == u"fetch") return makeFetchCommand();
    if (name == u"plan") return makePlanCommand();
    if (name == u"apply") return makeApplyCommand();
    if (name == u"deviations") return makeDeviationsCommand();
    if (name == u"history") return makeHistoryCommand();
    if (name == u"restore") return makeRestoreCommand();
    if (name == u"status") return makeStatusCommand();
    if (name == u"check") return makeCheckCommand();
    if (name == u"remediate") return makeRemediateCommand();
    return nullptr;
}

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
        out_ << QString::fromUtf8(kProgramHelp);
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
