#include "cli/Tamrikpos.h"
#include "data/ApplicationPath.h"
#include "support/Console.h"
#include "support/Error.h"
#include "support/VerInfo.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QTextStream in(stdin);
    if (app.arguments().mid(1) == QStringList{QStringLiteral("--version")}) {
        // The version of the program file's own version resource, as the window's caption.
        try {
            out << "tamrikpos "
                << tamrik::TVerInfoRes(tamrik::ProgramFileName())
                       .GetPreDefKeyString(tamrik::TVerInfoType::viFileVersion)
                << '\n';
            return tamrik::cli::ExitAllDone;
        } catch (const std::exception& e) {
            err << "tamrikpos: " << QString::fromLocal8Bit(e.what()) << '\n';
            return tamrik::cli::ExitTillFailed;
        }
    }
    // Found when a command runs: --help needs no configuration.
    tamrik::cli::Tamrikpos program([] { return tamrik::ApplicationFolder(); }, out, err, in);
    program.setShowProgress(tamrik::console::standardErrorIsTerminal());
    tamrik::console::watchInterrupt();
    program.setInterrupted(&tamrik::console::interruptRequested);
    const int code = program.run(app.arguments().mid(1));
    out.flush();
    err.flush();
    return code;
}
