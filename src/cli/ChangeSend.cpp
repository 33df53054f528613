// The send step of the commands that change tills: apply's questions, its
// update or staged rollout, and what it says at the end.
#include "cli/ChangeSend.h"

#include "cli/UsageError.h"
#include "support/Text.h"
#include "workbench/LineDiff.h"
#include "workbench/StagedRollout.h"
#include "workbench/TillSend.h"

#include <QThread>

namespace tamrik::cli {

namespace {

QString nameOf(const TillPlan& plan) { return text::escapedControls(plan.department + u'/' + plan.till); }

}  // namespace

// One line "# AVD/KASSE: ..." for the till; with `diffs`, its new file's
// differences follow the line.
void printPlan(QTextStream& out, const TillPlan& plan, bool diffs) {
    if (plan.waitingSince)
        out << "# " << nameOf(plan) << ": " << waitingSinceText(*plan.waitingSince)
            << " på å bli tatt i bruk; forskjellen er mot den\n";
    out << "# " << nameOf(plan) << ": " << text::escapedControls(describeOutcome(plan));
    if (plan.outcome != TillPlan::Outcome::NewFile || !plan.failure.isEmpty()) {
        out << '\n';
        return;
    }
    const LineChangeCounts& counts = plan.lineChanges;
    if (!counts.none()) out << "; " << counts.added << " linjer inn, " << counts.removed << " linjer ut";
    out << '\n';
    if (!diffs || counts.none()) return;
    for (const QString& line :
         unifiedDiff(plan.currentFile, plan.newFile, nameOf(plan) + QStringLiteral(" nå"),
                     nameOf(plan) + QStringLiteral(" ny")))
        out << line << '\n';
}

QList<QCommandLineOption> ChangeSend::options() {
    return SendOptions::options() +
           QList<QCommandLineOption>{
               QCommandLineOption(QStringLiteral("first"),
                                  QStringLiteral("sender først til de N første kassene, eller de nevnte"),
                                  QStringLiteral("N|AVD/KASSE")),
               QCommandLineOption(QStringLiteral("wait"),
                                  QStringLiteral("så lenge den første bølgen får på å ta filen i bruk"),
                                  QStringLiteral("TID")),
               QCommandLineOption(QStringLiteral("all"),
                                  QStringLiteral("send også kasser uten endringer en ny fil")),
               QCommandLineOption(QStringLiteral("poll"),
                                  QStringLiteral("hvor ofte den første bølgens status leses (standard 30s)"),
                                  QStringLiteral("TID"))};
}

void ChangeSend::take(const QCommandLineParser& parser) {
    send_.take(parser);
    unchanged_ = parser.isSet(QStringLiteral("all")) ? UnchangedTills::Send : UnchangedTills::Skip;
    takeRollout(parser);
}

QString ChangeSend::help() {
    return QStringLiteral(
        "Trinnvis utrulling: med --first sendes filene først til de N første kassene\n"
        "(eller de nevnte), og statusen deres leses hvert --poll (standard 30s) til alle\n"
        "har tatt filen i bruk; da sendes resten. Avviker en kasse, kan den ikke leses,\n"
        "eller går --wait ut (90s, 30m, 2h), sendes ingenting mer (kode 1).\n");
}

void ChangeSend::takeRollout(const QCommandLineParser& parser) {
    for (const QString& text : parser.values(QStringLiteral("first"))) {
        const auto wrongFirst = [&] {
            return UsageError(
                QStringLiteral("--first %1: ett antall større enn 0, eller kasser AVD/KASSE").arg(text));
        };
        bool isNumber = false;
        const int count = text.toInt(&isNumber);
        if (isNumber) {
            if (count < 1 || firstCount_ || !firstTills_.empty()) throw wrongFirst();
            firstCount_ = count;
        } else {
            const auto till = TillRef::parse(text);
            if (!till || firstCount_) throw wrongFirst();
            firstTills_.push_back(*till);
        }
    }
    const auto duration = [&](const QString& option) -> std::optional<std::chrono::milliseconds> {
        if (!parser.isSet(option)) return std::nullopt;
        const QString text = parser.value(option);
        const auto span = text::parseDuration(text);
        if (!span || span->count() == 0)
            throw UsageError(QStringLiteral("--%1 %2: en tid som 90s, 30m eller 2h").arg(option, text));
        return *span;
    };
    wait_ = duration(QStringLiteral("wait"));
    poll_ = duration(QStringLiteral("poll"));
    if (rollout() != wait_.has_value())
        throw UsageError(
            QStringLiteral("--first og --wait hører sammen: første bølge, og hvor lenge den ventes på"));
    if (poll_ && !rollout()) throw UsageError(QStringLiteral("--poll gjelder bare med --first og --wait"));
}

int ChangeSend::send(const CommandContext& context, ConsoleHost& host, FleetSession& session,
                     const QStringList& failed) {
    host.resetDeclined();
    if (rollout()) return roll(context, host, session, failed);
    try {
        session.update(send_.immediate, unchanged_);
        if (context.wasInterrupted()) {
            context.err << "tamrikpos: avbrutt (Ctrl+C); kassene som ikke fikk ny fil er nevnt i loggen\n";
            return ExitInterrupted;
        }
    } catch (const TillsInConflict& e) {
        // Each till is named with its settings in the log; the others were sent.
        context.complain(e.message());
        endNamingFailedTills(context, failed);
        return ExitTillFailed;
    } catch (const std::exception& e) {
        const TillRow& at = session.workbench().memKasse().current();
        context.complain(QStringLiteral("oppdateringen stoppet ved kasse %1/%2: %3")
                             .arg(at.departmentForMessages(), at.tillForMessages(), messageOf(e)));
        endNamingFailedTills(context, failed);
        return ExitTillFailed;
    }
    if (host.declined()) {
        context.err << "tamrikpos: avbrutt, ingen kasse er oppdatert\n";
        return ExitTillFailed;
    }
    return endNamingFailedTills(context, failed);
}

int ChangeSend::roll(const CommandContext& context, ConsoleHost& host, FleetSession& session,
                     const QStringList& failed) {
    RolloutPlan plan;
    plan.wait = *wait_;
    plan.poll = poll_.value_or(std::chrono::seconds(30));
    plan.unchanged = unchanged_;
    if (firstCount_)
        plan.firstWave = firstTillsToSend(session.workbench(), session.grid(), *firstCount_, unchanged_);
    if (!firstTills_.empty()) {
        std::vector<TillKey> named;
        for (const TillRef& till : firstTills_) named.push_back(session.tillNamed(till));
        try {
            plan.firstWave = namedFirstWave(session.workbench(), session.grid(), named, unchanged_);
        } catch (const Error& e) {
            context.complain(e.message() + QStringLiteral("; ingenting er sendt"));
            return ExitTillFailed;
        }
    }
    if (plan.firstWave.empty()) {
        context.complain(QStringLiteral("ingen kasse i første bølge kan få ny fil; ingenting er sendt"));
        return ExitTillFailed;
    }
    const auto waitBetweenPolls =
        context.waitBetweenPolls ? context.waitBetweenPolls : [&](std::chrono::milliseconds span) {
            // Asleep, but Ctrl+C ends the waiting at once.
            for (auto waited = std::chrono::milliseconds(0); waited < span && !context.wasInterrupted();
                 waited += std::chrono::milliseconds(100))
                QThread::msleep(100);
        };
    try {
        const FleetSession::RolloutEnd end = session.rollout(
            plan, send_.immediate, waitBetweenPolls, [&] { return context.wasInterrupted(); },
            [&host](const QString& line) { host.showProgressLine(line); });
        host.endProgress();
        switch (end) {
            case FleetSession::RolloutEnd::Declined:
                context.err << "tamrikpos: avbrutt, ingen kasse er oppdatert\n";
                return ExitTillFailed;
            case FleetSession::RolloutEnd::Interrupted:
                context.err << "tamrikpos: avbrutt (Ctrl+C); ingenting mer er sendt\n";
                return ExitInterrupted;
            case FleetSession::RolloutEnd::Stopped:
                return ExitTillFailed;
            case FleetSession::RolloutEnd::AllSent:
                break;
        }
        if (context.wasInterrupted()) {
            context.err << "tamrikpos: avbrutt (Ctrl+C); kassene som ikke fikk ny fil er nevnt i loggen\n";
            return ExitInterrupted;
        }
        return endNamingFailedTills(context, failed);
    } catch (const std::exception& e) {
        context.complain(messageOf(e));
        context.err << "tamrikpos: utrullingen stoppet; kassene som ikke fikk ny fil er nevnt i loggen\n";
        return ExitTillFailed;
    }
}

}  // namespace tamrik::cli
