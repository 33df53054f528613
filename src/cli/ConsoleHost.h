#pragma once

#include "workbench/Prompts.h"
#include "workbench/WorkflowHost.h"

#include <QDateTime>
#include <QTextStream>
#include <functional>

namespace tamrik::cli {

// The window's log, status line and questions on a terminal: log lines go
// to standard error with the window's time stamp and "!!" mark; a question
// is answered from standard input ("j"/"ja"/"y"/"yes" is Yes), or Yes at
// once when the person said so on the command line (--yes).
class ConsoleHost : public WorkflowHost, public Prompts {
public:
    ConsoleHost(QTextStream& err, QTextStream& in, std::function<QDateTime()> clock = &QDateTime::currentDateTime);

    void setAssumeYes(bool yes) { assumeYes_ = yes; }
    void setImmediateEffect(bool on) { immediate_ = on; }
    // Whether a question was answered No since the last reset.
    bool declined() const { return declined_; }
    void resetDeclined() { declined_ = false; }

    // WorkflowHost
    void AddToLog(const QString& text, bool isError) override;
    void ShowStatus(const QString&) override {}
    void setInputEnabled(bool) override {}
    void setCommandsBlocked(bool) override {}
    void enableUpdate() override {}
    void focusFirstRow() override {}
    bool immediateEffect() const override { return immediate_; }
    bool gridFilterActive() const override { return false; }
    void uncheckChangedLinesView() override {}

    // Prompts
    bool askYesNo(const QString& text, Tone tone = Tone::Confirmation, Default byDefault = Default::Yes) override;
    void showError(const QString& text) override;
    void showMessage(const QString& text) override;

private:
    QTextStream& err_;
    QTextStream& in_;
    std::function<QDateTime()> clock_;
    bool assumeYes_ = false;
    bool immediate_ = false;
    bool declined_ = false;
};

}  // namespace tamrik::cli
