// Plays the tills of a demo fleet: every till takes up the file the head
// office left for it and publishes it as its current settings file.
// till_simulator <fleet folder>
#include <QCoreApplication>
#include <QTextStream>

#include "fleet/TillSimulator.h"
#include "support/Error.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QTextStream out(stdout);
    if (args.size() != 1) {
        QTextStream(stderr) << "usage: till_simulator <fleet folder>\n";
        return 2;
    }
    try {
        const QStringList tookUp = tamrik::tools::takeUpFleet(args.at(0));
        for (const QString& file : tookUp) out << file << ": tok opp ny TamrikPOS.ini\n";
        out << tookUp.size() << " kasser tok opp en ny fil\n";
    } catch (const tamrik::Error& e) {
        QTextStream(stderr) << e.message() << "\n";
        return 1;
    }
    return 0;
}
