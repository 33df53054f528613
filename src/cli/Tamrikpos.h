#pragma once

#include "cli/ExitCode.h"
#include "support/Clock.h"

#include <QDateTime>
#include <QStringList>
#include <QTextStream>
#include <chrono>
#include <functional>

namespace tamrik::cli {

// The program tamrikpos: the window's fetch, edit and update for scripts,
// on the configuration, scratch file and local copies of the application
// folder. Output goes to `out`, log lines and messages to `err`; questions
// are answered from `in`. Each command is a class of its own (Command).
class Tamrikpos {
public:
    Tamrikpos(QString applicationFolder, QTextStream& out, QTextStream& err, QTextStream& in,
              const Clock& clock = Clock::system());
    // The application folder found only when a command runs: --help and a
    // bad command line need no configuration. A failure to find it (a
    // deploy.ini naming a missing folder) ends that command with exit 1.
    Tamrikpos(std::function<QString()> findApplicationFolder, QTextStream& out, QTextStream& err,
              QTextStream& in, const Clock& clock = Clock::system());

    // `arguments` without the program name. Returns the exit code.
    int run(const QStringList& arguments);

    // A person watches standard error: the progress of a run is shown there.
    void setShowProgress(bool on) { showProgress_ = on; }
    // Asked while tills are worked on; true stops the run (Ctrl+C).
    void setInterrupted(std::function<bool()> interrupted) { interrupted_ = std::move(interrupted); }
    // How a staged rollout waits between two readings of the first wave's
    // states (a test plays the tills meanwhile); by default it sleeps,
    // waking for Ctrl+C.
    void setWaitBetweenPolls(std::function<void(std::chrono::milliseconds)> wait) {
        waitBetweenPolls_ = std::move(wait);
    }

private:
    std::function<QString()> findApplicationFolder_;
    QTextStream& out_;
    QTextStream& err_;
    QTextStream& in_;
    const Clock& clock_;
    bool showProgress_ = false;
    std::function<bool()> interrupted_;
    std::function<void(std::chrono::milliseconds)> waitBetweenPolls_;
};

}  // namespace tamrik::cli
