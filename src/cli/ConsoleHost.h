#pragma once

#include "support/Clock.h"
#include "workbench/Prompts.h"
#include "workbench/WorkflowEvents.h"

#include <QDateTime>
#include <QTextStream>
#include <functional>

namespace tamrik::cli {

// The window's log, status line and questions on a terminal: log lines go
// to standard error with the window's time stamp and "!!" mark; a question
// is answered from standard input ("j"/"ja"/"y"/"yes" is Yes), or Yes at
// once when the person said so on the command line (--yes).
class ConsoleHost : public WorkflowEvents, public Prompts {
public:
    ConsoleHost(QTextStream& err, QTextStream& in, const Clock& clock = Clock::system());

    void setAssumeYes(bool yes) { assumeYes_ = yes; }
    // Whether a question was answered No since the last reset.
    bool declined() const { return declined_; }
    void resetDeclined() { declined_ = false; }
    // The run's progress, redrawn in place on one line of standard error
    // (for a terminal: a file or a pipe gets only the log lines).
    void setShowProgress(bool on) { showProgress_ = on; }
    // Asked while the tills are worked on; true stops the run as a cancel
    // does (Ctrl+C).
    void setCancelRequest(std::function<bool()> requested) { cancelRequest_ = std::move(requested); }

    // WorkflowEvents
    void AddToLog(const QString& text, bool isError) override;
    void ShowStatus(const QString&) override {}
    void showProgress(int done, int total, int failed) override;
    void endProgress() override;
    // A line of progress of another kind (a rollout's waiting), drawn as the run's progress is.
    void showProgressLine(const QString& line);
    bool cancelRequested() const override { return cancelRequest_ && cancelRequest_(); }

    // Prompts
    bool askYesNo(const QString& text, Tone tone = Tone::Confirmation,
                  Default byDefault = Default::Yes) override;
    void showError(const QString& text) override;
    void showMessage(const QString& text) override;

private:
    QTextStream& err_;
    QTextStream& in_;
    const Clock& clock_;
    bool assumeYes_ = false;
    bool declined_ = false;
    bool showProgress_ = false;
    std::function<bool()> cancelRequest_;
    QString progressLine_;  // on the terminal now, under the cursor
    qint64 progressShownAt_ = 0;

    void clearProgressLine();
};

}  // namespace tamrik::cli
