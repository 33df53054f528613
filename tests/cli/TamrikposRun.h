#pragma once

#include "cli/Tamrikpos.h"

#include <QString>
#include <QStringList>
#include <QTextStream>

namespace tamrik::testing {

// What one run of tamrikpos ended with and wrote.
struct TamrikposResult {
    int code = -1;
    QString out, err;
};

// Runs tamrikpos on an application folder, `input` as its standard input.
inline TamrikposResult runTamrikpos(const QString& applicationFolder, const Clock& clock,
                                    const QStringList& args, const QString& input = {}) {
    QString out, err, in = input;
    QTextStream o(&out), e(&err), i(&in);
    cli::Tamrikpos program(applicationFolder, o, e, i, clock);
    TamrikposResult r;
    r.code = program.run(args);
    o.flush();
    e.flush();
    r.out = out;
    r.err = err;
    return r;
}

}  // namespace tamrik::testing
