#include "cli/Tamrikpos.h"
#include "data/ApplicationPath.h"
#include "support/Console.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QTextStream in(stdin);
    tamrik::cli::Tamrikpos program(tamrik::ApplicationFolder(), out, err, in);
    program.setShowProgress(tamrik::console::standardErrorIsTerminal());
    tamrik::console::watchInterrupt();
    program.setInterrupted(&tamrik::console::interruptRequested);
    const int code = program.run(app.arguments().mid(1));
    out.flush();
    err.flush();
    return code;
}
