#include "cli/Command.h"

#include "cli/UsageError.h"
#include "data/Configuration.h"
#include "support/Text.h"

#include <QRegularExpression>

namespace tamrik::cli {

void CommandContext::complain(const QString& message) const {
    err << "tamrikpos: " << text::escapedControls(message) << '\n';
}

std::unique_ptr<ConsoleHost> CommandContext::host(bool assumeYes) const {
    auto host = std::make_unique<ConsoleHost>(err, in, clock);
    host->setAssumeYes(assumeYes);
    host->setShowProgress(showProgress);
    host->setCancelRequest(interrupted);
    return host;
}

namespace {

// QCommandLineParser's complaint in the program's words.
QString usageErrorOf(const QCommandLineParser& parser, const QString& command) {
    if (!parser.unknownOptionNames().isEmpty()) {
        const QString name = parser.unknownOptionNames().front();
        return QStringLiteral("ukjent valg '%1' for %2")
            .arg((name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name, command);
    }
    static const QRegularExpression missing(QStringLiteral("^Missing value after '(.+)'"));
    if (const auto m = missing.match(parser.errorText()); m.hasMatch())
        return QStringLiteral("%1 mangler en verdi").arg(m.captured(1));
    static const QRegularExpression unexpected(QStringLiteral("^Unexpected value after '(.+)'"));
    if (const auto m = unexpected.match(parser.errorText()); m.hasMatch())
        return QStringLiteral("%1 tar ingen verdi").arg(m.captured(1));
    return parser.errorText();
}

}  // namespace

bool parseArguments(Command& command, const QString& name, const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    parser.addOption(QCommandLineOption(QStringList{QStringLiteral("h"), QStringLiteral("help")}));
    parser.addOptions(command.options());
    if (!parser.parse(QStringList{QStringLiteral("tamrikpos")} + arguments))
        throw UsageError(usageErrorOf(parser, name));
    if (parser.isSet(QStringLiteral("help"))) return false;
    command.takeArguments(parser, parser.positionalArguments());
    return true;
}

int endNamingFailedTills(const CommandContext& context, const QStringList& failed) {
    for (const QString& till : failed) context.complain(QStringLiteral("kasse %1 feilet").arg(till));
    return failed.isEmpty() ? ExitAllDone : ExitTillFailed;
}

int endInterruptedBeforeOutput(const CommandContext& context) {
    context.err << "tamrikpos: avbrutt (Ctrl+C), ingenting skrevet\n";
    return ExitInterrupted;
}

void requireArguments(const QStringList& positional, qsizetype count, const QString& message) {
    if (positional.size() == count) return;
    if (positional.size() > count && count == 0)
        throw UsageError(QStringLiteral("uventet argument '%1'").arg(positional.front()));
    throw UsageError(message);
}

TillRef tillArgument(const QString& text) {
    const auto till = TillRef::parse(text);
    if (!till) throw UsageError(QStringLiteral("'%1' er ikke AVD/KASSE").arg(text));
    return *till;
}

QList<QCommandLineOption> TillOptions::options() {
    return {QCommandLineOption(QStringLiteral("till"),
                               QStringLiteral("bare denne kassen (kan gjentas); uten: alle aktive"),
                               QStringLiteral("AVD/KASSE")),
            QCommandLineOption(QStringLiteral("parallel"),
                               QStringLiteral("så mange kasser om gangen (1 tar én om gangen)"),
                               QStringLiteral("N"))};
}

void TillOptions::take(const QCommandLineParser& parser) {
    for (const QString& text : parser.values(QStringLiteral("till"))) {
        const auto till = TillRef::parse(text);
        if (!till) throw UsageError(QStringLiteral("--till '%1' er ikke AVD/KASSE").arg(text));
        tills.push_back(*till);
    }
    if (!parser.isSet(QStringLiteral("parallel"))) return;
    try {
        parallel = Configuration::parallelFrom(parser.value(QStringLiteral("parallel")),
                                               QStringLiteral("--parallel"));
    } catch (const Error& e) {
        throw UsageError(e.message());
    }
}

std::unique_ptr<FleetSession> TillOptions::session(const CommandContext& context, ConsoleHost& host) const {
    auto session = std::make_unique<FleetSession>(context.applicationFolder, host, context.clock);
    if (parallel) session->setParallel(*parallel);
    return session;
}

QList<QCommandLineOption> OutputOptions::options() {
    return {QCommandLineOption(QStringLiteral("format"), QStringLiteral("tabellens format (standard csv)"),
                               QStringLiteral("csv|tsv|json")),
            QCommandLineOption(QStringList{QStringLiteral("o"), QStringLiteral("output")},
                               QStringLiteral("skriver tabellen til FIL, hel eller ikke i det hele tatt"),
                               QStringLiteral("FIL")),
            QCommandLineOption(QStringLiteral("raw"),
                               QStringLiteral("skriver celler som ligner formler uendret"))};
}

void OutputOptions::take(const QCommandLineParser& parser) {
    fileName_ = parser.value(QStringLiteral("output"));
    guard_ = parser.isSet(QStringLiteral("raw")) ? FormulaGuard::Raw : FormulaGuard::Quoted;
    if (!parser.isSet(QStringLiteral("format"))) return;
    const QString f = parser.value(QStringLiteral("format"));
    if (f == u"csv")
        format_ = ExportFormat::Csv;
    else if (f == u"tsv")
        format_ = ExportFormat::Tsv;
    else if (f == u"json")
        format_ = ExportFormat::Json;
    else
        throw UsageError(QStringLiteral("ukjent format '%1' (csv, tsv, json)").arg(f));
}

void OutputOptions::open(QTextStream& standardOutput) {
    stream_ = &standardOutput;
    if (fileName_.isEmpty()) return;
    file_ = std::make_unique<AtomicFile>(fileName_);
    file_->open();
    stream_ = &fileStream_;
}

void OutputOptions::commit() {
    if (!file_) return;
    fileStream_.flush();
    file_->write(text_.toUtf8());
    file_->commit();
}

QString outputOptionsHelp() {
    return QStringLiteral(
        "\n"
        "I CSV og TSV skrives en celle som begynner med =, +, -, @, tabulator eller\n"
        "vognretur med ' foran, så et regneark ikke kjører den som en formel (verdiene\n"
        "kommer fra kassene og kasseregisteret); --raw skriver cellene uendret. -o FIL\n"
        "skriver hele filen eller ingenting, gjennom navnet: en symbolsk lenke blir\n"
        "stående og målet får innholdet, en navngitt rørledning får det skrevet, og en\n"
        "fil som finnes beholder rettighetene sine.\n");
}

QList<QCommandLineOption> SendOptions::options() {
    return {QCommandLineOption(QStringLiteral("immediate"),
                               QStringLiteral("ber kassen ta filen i bruk straks (BO_STATUS 2)")),
            QCommandLineOption(QStringLiteral("yes"), QStringLiteral("sender uten å spørre"))};
}

void SendOptions::take(const QCommandLineParser& parser) {
    immediate = parser.isSet(QStringLiteral("immediate"));
    yes = parser.isSet(QStringLiteral("yes"));
}

}  // namespace tamrik::cli
