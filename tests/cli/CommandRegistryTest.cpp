/*
 * Runs the tamrikpos program in memory against the registered commands, capturing the exit code,
 * output, error text and whether it asked for an application folder. The tests check that the
 * overview and each command's help name every command. They also check that commands taking
 * --parallel are listed in the overview, and that unknown or missing commands are refused without
 * any folder lookup.
 */
#include "cli/CommandRegistry.h"
#include "cli/Tamrikpos.h"

#include <gtest/gtest.h>
#include <QRegularExpression>
#include <QTextStream>
#include <algorithm>

using namespace tamrik;
using namespace tamrik::cli;

namespace {

struct Outcome {
    int code = -1;
    QString out, err;
    bool lookedForFolder = false;
};

// Runs tamrikpos without an application folder: finding one is only recorded.
Outcome run(const QStringList& args) {
    Outcome r;
    QString in;
    QTextStream o(&r.out), e(&r.err), i(&in);
    Tamrikpos program(
        [&r] {
            r.lookedForFolder = true;
            return QString();
        },
        o, e, i);
    r.code = program.run(args);
    // QTextStream buffers its writes, so both streams are flushed before the strings are read.
    o.flush();
    e.flush();
    return r;
}

bool takesParallel(const Command& command) {
    const QList<QCommandLineOption> options = command.options();
    return std::any_of(options.begin(), options.end(), [](const QCommandLineOption& option) {
        return option.names().contains(QStringLiteral("parallel"));
    });
}

}  // namespace

TEST(CommandRegistryTest, TheOverviewNamesEveryCommandWithItsDescription) {
    const Outcome overview = run({"--help"});
    ASSERT_EQ(overview.code, ExitAllDone);
    const QStringList lines = overview.out.split(u'\n');
    for (const RegisteredCommand& registered : registeredCommands()) {
        const QString name = registered.name;
        const auto at = std::find_if(lines.begin(), lines.end(), [&](const QString& line) {
            // A command's overview line starts with two spaces and the name, followed by a space
            // or by nothing.
            return line.startsWith(QStringLiteral("  ") + name + u' ') || line == QStringLiteral("  ") + name;
        });
        ASSERT_NE(at, lines.end()) << name.toStdString();
        // The description on the command's line, or on the next when the name and arguments fill it.
        const QString described = at->contains(registered.description) ? *at : *(at + 1);
        EXPECT_TRUE(described.endsWith(u' ' + registered.description)) << described.toStdString();

        const Outcome help = run({name, "--help"});
        EXPECT_EQ(help.code, ExitAllDone) << name.toStdString();
        EXPECT_TRUE(help.out.startsWith("Bruk: tamrikpos " + name)) << help.out.toStdString();
        EXPECT_FALSE(help.lookedForFolder);
    }
}

TEST(CommandRegistryTest, EveryOptionIsDescribedAndTheOverviewNamesTheParallelCommands) {
    const QString overview = run({"--help"}).out;
    // section with -2, -2 takes the second-to-last paragraph split on blank lines, and simplified
    // folds its whitespace so names can be split on spaces and commas.
    const QString parallel =
        overview.section(QStringLiteral("\n\n"), -2, -2).simplified();  // the paragraph before the last line
    ASSERT_TRUE(parallel.contains("arbeider på 16 kasser om gangen")) << overview.toStdString();
    for (const RegisteredCommand& registered : registeredCommands()) {
        const std::unique_ptr<Command> command = registered.make();
        for (const QCommandLineOption& option : command->options())
            EXPECT_FALSE(option.description().isEmpty())
                << registered.name.toStdString() << " --" << option.names().back().toStdString();
        const bool listed =
            parallel.split(QRegularExpression(QStringLiteral("[ ,]+"))).contains(registered.name);
        // A command appears in that paragraph exactly when it has a parallel option.
        EXPECT_EQ(listed, takesParallel(*command)) << registered.name.toStdString();
    }
    // These seven commands must have the option, whatever the overview says.
    const QStringList expected{"fetch", "plan", "apply", "deviations", "status", "check", "remediate"};
    for (const QString& name : expected)
        EXPECT_TRUE(takesParallel(*commandNamed(name))) << name.toStdString();
}

TEST(CommandRegistryTest, AnUnknownOrMissingCommandIsRefusedBeforeAnythingIsRead) {
    struct Case {
        QStringList args;
        QString err;
    };
    // Command names are case-sensitive: Fetch is refused even with --help, and no arguments at all
    // gives its own message. Each case writes only to the error stream and never looks for the
    // folder.
    const Case cases[] = {
        {{"frobnicate"}, "tamrikpos: ukjent kommando 'frobnicate'\nSe tamrikpos --help\n"},
        {{"Fetch", "--help"}, "tamrikpos: ukjent kommando 'Fetch'\nSe tamrikpos --help\n"},
        {{}, "tamrikpos: kommando mangler\nSe tamrikpos --help\n"},
    };
    for (const Case& c : cases) {
        const Outcome r = run(c.args);
        EXPECT_EQ(r.code, ExitBadUsage) << c.args.join(u' ').toStdString();
        EXPECT_EQ(r.err, c.err);
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_FALSE(r.lookedForFolder);
    }
    EXPECT_EQ(commandNamed(QStringLiteral("frobnicate")), nullptr);
}
