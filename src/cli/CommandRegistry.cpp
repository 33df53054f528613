#include "cli/CommandRegistry.h"

#include "cli/Commands.h"

#include <algorithm>

namespace tamrik::cli {

const std::vector<RegisteredCommand>& registeredCommands() {
    static const std::vector<RegisteredCommand> commands{
        {QStringLiteral("tills"), QString(), QStringLiteral("de aktive kassene i kasseregisteret"),
         makeTillsCommand},
        {QStringLiteral("fetch"), QStringLiteral("[--till AVD/KASSE]..."),
         QStringLiteral("henter innstillingene og skriver dem ut"), makeFetchCommand},
        {QStringLiteral("plan"), QStringLiteral("ENDRINGER.csv"),
         QStringLiteral("viser hva hver kasse ville fått, lagrer ingenting"), makePlanCommand},
        {QStringLiteral("apply"), QStringLiteral("ENDRINGER.csv"),
         QStringLiteral("sender kassene de nye filene"), makeApplyCommand},
        {QStringLiteral("deviations"), QStringLiteral("[--till AVD/KASSE]..."),
         QStringLiteral("innstillingene der kassene er uenige eller mangler"), makeDeviationsCommand},
        {QStringLiteral("history"), QStringLiteral("AVD/KASSE"),
         QStringLiteral("filene som er hentet fra og sendt til kassen"), makeHistoryCommand},
        {QStringLiteral("restore"), QStringLiteral("AVD/KASSE FIL"),
         QStringLiteral("sender en lagret fil tilbake til kassen"), makeRestoreCommand},
        {QStringLiteral("status"), QStringLiteral("[--till AVD/KASSE]..."),
         QStringLiteral("om hver kasse har tatt i bruk filen den fikk"), makeStatusCommand},
        {QStringLiteral("check"), QStringLiteral("POLICY.csv..."),
         QStringLiteral("om kassene samsvarer med policyene (kode 0, 2 eller 1)"), makeCheckCommand},
        {QStringLiteral("remediate"), QStringLiteral("POLICY.csv..."),
         QStringLiteral("sender kassene som avviker rettelsene"), makeRemediateCommand},
    };
    return commands;
}

std::unique_ptr<Command> commandNamed(const QString& name) {
    const auto& commands = registeredCommands();
    const auto found = std::find_if(commands.begin(), commands.end(),
                                    [&](const RegisteredCommand& command) { return command.name == name; });
    return found == commands.end() ? nullptr : found->make();
}

namespace {

constexpr qsizetype kDescriptionColumn = 30;
constexpr qsizetype kLineWidth = 80;

// "  name arguments    description", the description on a line of its own
// when name and arguments fill the column.
QString overviewLine(const RegisteredCommand& command) {
    const QString head = QStringLiteral("  ") + command.name +
                         (command.arguments.isEmpty() ? QString() : u' ' + command.arguments);
    if (head.size() < kDescriptionColumn)
        return head.leftJustified(kDescriptionColumn) + command.description + u'\n';
    return head + u'\n' + QString(kDescriptionColumn, u' ') + command.description + u'\n';
}

// "a, b og c".
QString listed(const QStringList& names) {
    if (names.size() < 2) return names.join(QString());
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" og ") + names.back();
}

// Breaks a paragraph into lines shorter than the terminal's width.
QString wrapped(const QString& paragraph) {
    QString text;
    qsizetype lineLength = 0;
    for (const QString& word : paragraph.split(u' ', Qt::SkipEmptyParts)) {
        if (lineLength > 0 && lineLength + 1 + word.size() >= kLineWidth) {
            text += u'\n';
            lineLength = 0;
        } else if (lineLength > 0) {
            text += u' ';
            ++lineLength;
        }
        text += word;
        lineLength += word.size();
    }
    return text + u'\n';
}

// The commands that work on several tills at once: those that take --parallel.
QStringList parallelCommands() {
    QStringList names;
    for (const RegisteredCommand& registered : registeredCommands()) {
        const QList<QCommandLineOption> options = registered.make()->options();
        if (std::any_of(options.begin(), options.end(), [](const QCommandLineOption& option) {
                return option.names().contains(QStringLiteral("parallel"));
            }))
            names << registered.name;
    }
    return names;
}

}  // namespace

QString programHelp() {
    QString help = QStringLiteral(
        "tamrikpos - TamrikPOS Manager fra kommandolinjen\n"
        "\n"
        "Bruk: tamrikpos <kommando> [valg]\n"
        "      tamrikpos --version         skriver ut programmets versjon\n"
        "\n"
        "Kommandoer:\n");
    for (const RegisteredCommand& command : registeredCommands()) help += overviewLine(command);
    help += QStringLiteral(
        "\n"
        "Samme konfigurasjonsfil (TamrikPosManager.ini), mappe, tmp.ini og IniFiles\\\n"
        "som vinduet. Logglinjene skrives til standard feil.\n"
        "\n"
        "Avslutningskode: 0 alt utført; 1 en kasse feilet eller ville feilet (plan), hver\n"
        "nevnt på standard feil, ingenting ble sendt, eller en annen feil; 2 feil bruk,\n"
        "ukjent kasse eller feil i endringsfilen (ingenting hentet eller skrevet); 130\n"
        "avbrutt med Ctrl+C.\n"
        "\n");
    help += wrapped(listed(parallelCommands()) +
                    QStringLiteral(" arbeider på 16 kasser om gangen (Parallel i TamrikPosManager.ini, eller "
                                   "--parallel N; 1 tar én kasse om gangen); fremdriften vises på standard "
                                   "feil når den er en terminal. Ctrl+C starter ingen nye kasser, lar de "
                                   "påbegynte gjøre seg ferdige og avslutter med kode 130."));
    help += QStringLiteral(
        "\n"
        "tamrikpos <kommando> --help forklarer hver kommando.\n");
    return help;
}

}  // namespace tamrik::cli
