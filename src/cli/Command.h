#pragma once

#include "cli/ChangeFile.h"
#include "cli/ConsoleHost.h"
#include "cli/ExitCode.h"
#include "cli/FleetSession.h"
#include "support/AtomicFile.h"
#include "support/Clock.h"
#include "workbench/TableExport.h"

#include <QCommandLineParser>
#include <QDateTime>
#include <QTextStream>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tamrik::cli {

// What every command works with: the application folder, the streams, the
// clock, and how a person watches and stops a run.
struct CommandContext {
    QString applicationFolder;
    QTextStream& out;
    QTextStream& err;
    QTextStream& in;
    const Clock& clock;
    bool showProgress = false;
    std::function<bool()> interrupted;                                // may be empty
    std::function<void(std::chrono::milliseconds)> waitBetweenPolls;  // may be empty

    bool wasInterrupted() const { return interrupted && interrupted(); }
    // One line "tamrikpos: <message>" on `err`, control characters escaped.
    void complain(const QString& message) const;
    // The console host the fleet's questions and progress go to.
    std::unique_ptr<ConsoleHost> host(bool assumeYes) const;
};

// One command of tamrikpos: its options, its --help, its run. A bad option
// or argument is a UsageError (exit 2, nothing fetched or written).
class Command {
public:
    virtual ~Command() = default;
    virtual QString help() const = 0;
    // The command's options, each with its one-line description.
    virtual QList<QCommandLineOption> options() const = 0;
    // Takes the options and positional arguments as parsed.
    virtual void takeArguments(const QCommandLineParser& parser, const QStringList& positional) = 0;
    // Returns the exit code; an Error goes on to the caller.
    virtual int run(const CommandContext& context) = 0;
};

// Reads a command's arguments (those after its name) into it. Returns false
// when --help was asked for: nothing else is checked.
bool parseArguments(Command& command, const QString& name, const QStringList& arguments);

// --till AVD/KASSE (again and again) and --parallel N: the tills a command visits.
struct TillOptions {
    std::vector<TillRef> tills;  // empty: every active till
    std::optional<int> parallel;

    static QList<QCommandLineOption> options();
    void take(const QCommandLineParser& parser);
    // The session on the application folder, worked with `parallel` tills at once.
    std::unique_ptr<FleetSession> session(const CommandContext& context, ConsoleHost& host) const;
};

// --format csv|tsv|json, --raw and -o FILE: where a table goes and how. A
// file is written whole or not at all: gathered, then written and checked in
// one go.
class OutputOptions {
public:
    static QList<QCommandLineOption> options();
    void take(const QCommandLineParser& parser);

    ExportFormat format() const { return format_; }
    // --raw: cells a spreadsheet would run as formulas are written unchanged.
    FormulaGuard guard() const { return guard_; }
    // Opens the file, if one was named; before a fetch, so a bad path costs no visit.
    void open(QTextStream& standardOutput);
    QTextStream& stream() { return *stream_; }
    // Writes the file whole.
    void commit();

private:
    ExportFormat format_ = ExportFormat::Csv;
    FormulaGuard guard_ = FormulaGuard::Quoted;
    QString fileName_;
    std::unique_ptr<AtomicFile> file_;
    QString text_;
    QTextStream fileStream_{&text_};
    QTextStream* stream_ = nullptr;
};

// What --help says of --raw and -o FIL, for the commands that write a table.
QString outputOptionsHelp();

// --immediate and --yes: how a file is sent.
struct SendOptions {
    bool immediate = false;
    bool yes = false;

    static QList<QCommandLineOption> options();
    void take(const QCommandLineParser& parser);
};

// Names each till that failed ("department/till") on standard error;
// returns the exit code for them.
int endNamingFailedTills(const CommandContext& context, const QStringList& failed);
// The line for a run stopped with Ctrl+C before any output; returns its exit code.
int endInterruptedBeforeOutput(const CommandContext& context);

// A UsageError unless `positional` holds exactly `count` arguments.
void requireArguments(const QStringList& positional, qsizetype count, const QString& message);
// AVD/KASSE, or a UsageError naming the text.
TillRef tillArgument(const QString& text);

}  // namespace tamrik::cli
