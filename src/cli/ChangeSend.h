#pragma once

#include "cli/Command.h"
#include "workbench/UpdatePlan.h"

#include <chrono>
#include <optional>
#include <vector>

namespace tamrik::cli {

// One line "# AVD/KASSE: ..." for the till's plan; with `diffs`, its new
// file's differences follow the line.
void printPlan(QTextStream& out, const TillPlan& plan, bool diffs);

// How a command that changes the fetched tills sends them their new files,
// as `apply` does: --immediate, --yes, --all (a till that nothing changes
// gets no file without it), and a staged rollout (--first, --wait, --poll).
// Every command that sends goes through this one step.
class ChangeSend {
public:
    static QList<QCommandLineOption> options();
    void take(const QCommandLineParser& parser);
    // The options' part of a command's --help.
    static QString help();

    bool assumeYes() const { return send_.yes; }
    // Sends the planned files (the question goes to the host); returns the
    // exit code. `failed` names the tills whose fetch failed.
    int send(const CommandContext& context, ConsoleHost& host, FleetSession& session,
             const QStringList& failed);

private:
    void takeRollout(const QCommandLineParser& parser);
    bool rollout() const { return firstCount_ || !firstTills_.empty(); }
    int roll(const CommandContext& context, ConsoleHost& host, FleetSession& session,
             const QStringList& failed);

    SendOptions send_;
    UnchangedTills unchanged_ = UnchangedTills::Skip;
    std::optional<int> firstCount_;
    std::vector<TillRef> firstTills_;
    std::optional<std::chrono::milliseconds> wait_;
    std::optional<std::chrono::milliseconds> poll_;
};

}  // namespace tamrik::cli
