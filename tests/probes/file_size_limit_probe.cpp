// Writes a file through AtomicFile under a real file-size limit
// (RLIMIT_FSIZE), as on a full disk, for the tests that check what the
// system's own refusal leaves behind. A program of its own, so that the
// limit never meets a test process's threads.
//
//   file_size_limit_probe LIMIT_BYTES TARGET SIZE
//
// Exit 0: written; 1: refused, the error's message on standard output;
// 2: wrong use. Built on POSIX systems only (file-size limits).
#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <QByteArray>
#include <QString>

#include "support/AtomicFile.h"
#include "support/Error.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s LIMIT_BYTES TARGET SIZE\n", argv[0]);
        return 2;
    }
    const rlim_t limit = std::strtoull(argv[1], nullptr, 10);
    const rlimit wanted{limit, limit};
    if (::setrlimit(RLIMIT_FSIZE, &wanted) != 0) return 2;
    // Without this the write past the limit kills the process instead of failing.
    std::signal(SIGXFSZ, SIG_IGN);
    try {
        tamrik::writeFileAtomically(QString::fromLocal8Bit(argv[2]),
                                    QByteArray(qsizetype(std::strtoll(argv[3], nullptr, 10)), 'x'));
    } catch (const tamrik::Error& e) {
        std::fputs(e.message().toUtf8().constData(), stdout);
        return 1;
    }
    return 0;
}
#endif  // Q_OS_UNIX
