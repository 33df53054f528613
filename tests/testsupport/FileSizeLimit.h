#pragma once

#include <QByteArray>
#include <functional>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <exception>

namespace tamrik::testing {

struct ChildResult {
    int exitCode = -1;  // -1: the child did not end normally
    QByteArray output;  // what the body put into its output
};

// Runs `body` in a child process whose files cannot grow beyond
// `maxFileSize` bytes, as on a full disk: a write past the limit fails with
// "File too large" (SIGXFSZ is ignored, so the write returns the error
// instead of killing the child). The body's result is the child's exit code;
// an escaping exception gives 99 with its text as output. Files written
// below the limit and everything the parent owned before stay as they are.
inline ChildResult runWithFileSizeLimit(rlim_t maxFileSize,
                                        const std::function<int(QByteArray& output)>& body) {
    int channel[2];
    if (::pipe(channel) != 0) return {};
    const pid_t pid = ::fork();
    if (pid < 0) return {};
    if (pid == 0) {
        ::close(channel[0]);
        const rlimit limit{maxFileSize, maxFileSize};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::signal(SIGXFSZ, SIG_IGN);
        QByteArray output;
        int code = 0;
        try {
            code = body(output);
        } catch (const std::exception& e) {
            output = e.what();
            code = 99;
        }
        for (qsizetype done = 0; done < output.size();) {
            const ssize_t n = ::write(channel[1], output.constData() + done, size_t(output.size() - done));
            if (n <= 0) break;
            done += n;
        }
        ::close(channel[1]);
        ::_exit(code);  // none of the parent's exit handlers or buffers
    }
    ::close(channel[1]);
    ChildResult result;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(channel[0], buffer, sizeof buffer);
        if (n > 0)
            result.output.append(buffer, n);
        else if (n == 0 || errno != EINTR)
            break;
    }
    ::close(channel[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    return result;
}

}  // namespace tamrik::testing
