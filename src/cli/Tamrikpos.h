#pragma once

#include <QDateTime>
#include <QStringList>
#include <QTextStream>
#include <chrono>
#include <functional>

namespace tamrik {
class ConfigurationMissing;
}

namespace tamrik::cli {

struct TillRef;

enum ExitCode : int {
    ExitAllDone = 0,
    ExitTillFailed = 1,     // some till failed (each named), or nothing was sent
    ExitBadUsage = 2,       // bad command line or change file: nothing fetched or written
    ExitInterrupted = 130,  // stopped by Ctrl+C: nothing more started, no output written
};

// The program tamrikpos: the window's fetch, edit and update for scripts,
// on the configuration, scratch file and local copies of the application
// folder. Output goes to `out`, log lines and messages to `err`; questions
// are answered from `in`.
class Tamrikpos {
public:
    Tamrikpos(QString applicationFolder, QTextStream& out, QTextStream& err, QTextStream& in,
              std::function<QDateTime()> clock = &QDateTime::currentDateTime);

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
    // One line "tamrikpos: <message>" on `err`, control characters escaped.
    void complain(const QString& message);
    void guide(const ConfigurationMissing& missing);
    int listHistory(const TillRef& till);

    QString applicationFolder_;
    QTextStream& out_;
    QTextStream& err_;
    QTextStream& in_;
    std::function<QDateTime()> clock_;
    bool showProgress_ = false;
    std::function<bool()> interrupted_;
    std::function<void(std::chrono::milliseconds)> waitBetweenPolls_;
};

}  // namespace tamrik::cli
