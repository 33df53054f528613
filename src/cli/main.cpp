#include "cli/Tamrikpos.h"
#include "data/ApplicationPath.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QTextStream in(stdin);
    tamrik::cli::Tamrikpos program(tamrik::ApplicationFolder(), out, err, in);
    const int code = program.run(app.arguments().mid(1));
    out.flush();
    err.flush();
    return code;
}
