#include "cli/Tamrikpos.h"
#include "data/ApplicationPath.h"
#include "support/Console.h"
#include "support/Error.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QTextStream in(stdin);
    QString folder;
    try {
        folder = tamrik::ApplicationFolder();
    } catch (const tamrik::Error& e) {
        err << "tamrikpos: " << e.message() << '\n';
        return tamrik::cli::ExitTillFailed;
    }
    tamrik::cli::Tamrikpos program(folder, out, err, in);
    program.setShowProgress(tamrik::console::standardErrorIsTerminal());
    tamrik::console::watchInterrupt();
    program.setInterrupted(&tamrik::console::interruptRequested);
    const int code = program.run(app.arguments().mid(1));
    out.flush();
    err.flush();
    return code;
}
