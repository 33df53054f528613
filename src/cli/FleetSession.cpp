/*
 * Builds one command-line session over an application folder: it loads the configuration, opens
 * the central SQL connection and builds the till catalogue on it, then serves each command's
 * operations. Each operation that visits tills builds a fresh TillWorkflows from the same
 * workbench, catalogue, configuration, grid, host and clock. Its ListChooser either hands over the
 * chosen tills or hands over none when the working till list is already built. The shared state is
 * the workbench's working till list (memKasse) and settings table. readStates and restore rebuild
 * that list; failedTills, update, rollout and tillNamed work on whatever an earlier fetch or build
 * left in it.
 */
#include "cli/FleetSession.h"

#include "cli/ChangeApplier.h"
#include "cli/ListChooser.h"
#include "data/TillLink.h"
#include "data/TillNumbers.h"
#include "workbench/Deviations.h"
#include "workbench/SettingsFileWriter.h"
#include "workbench/TillRestore.h"
#include "workbench/TillWorkflows.h"

namespace tamrik::cli {

FleetSession::FleetSession(const QString& applicationFolder, ConsoleHost& host, const Clock& clock)
    : host_(host), clock_(clock), applicationFolder_(applicationFolder) {
    // Loaded first because the central connection settings are read from this configuration.
    configuration_ = Configuration::load(applicationFolder_ + QLatin1String(Configuration::kFileName));
    central_ =
        std::make_unique<sql::Connection>(configuration_.centralConnectionSettings(applicationFolder_));
    central_->open();
    catalogue_ = std::make_unique<TillCatalogue>(*central_);
}

FleetSession::~FleetSession() = default;

std::vector<OfferedTill> FleetSession::offeredTills() const { return catalogue_->tillsOffered(); }

// Two passes. The first throws a UsageError for the first named till that no offered till matches.
// The second walks the offered tills in catalogue order. So the result follows the catalogue, not
// the command line, and a till named twice comes back once. Example: offered 1/1, 1/2, 2/1 and
// named 2/1, 1/1 gives 1/1, 2/1.
std::vector<TKasseItem> FleetSession::choose(const std::vector<TillRef>& named) const {
    const std::vector<OfferedTill> offered = offeredTills();
    const auto isNamed = [](const OfferedTill& till, const TillRef& ref) {
        return sameTillNumbers(till.ik_avdelingsnummer.toString(), till.ikk_kassenummer.toString(),
                               ref.department, ref.till);
    };
    for (const TillRef& ref : named) {
        const bool known = std::any_of(offered.begin(), offered.end(),
                                       [&](const OfferedTill& till) { return isNamed(till, ref); });
        if (!known) throw UsageError(QStringLiteral("ukjent eller inaktiv kasse %1").arg(ref.text()));
    }
    std::vector<TKasseItem> chosen;
    for (const OfferedTill& till : offered) {
        const bool wanted = named.empty() || std::any_of(named.begin(), named.end(), [&](const TillRef& ref) {
                                return isNamed(till, ref);
                            });
        if (wanted) chosen.push_back(till.toKasseItem());
    }
    return chosen;
}

void FleetSession::fetch(const std::vector<TKasseItem>& tills) {
    // The chooser answers the workflow's till selection with exactly these tills, standing in for
    // the dialog.
    ListChooser chooser(tills);
    TillWorkflows workflows(
        {workbench_, *catalogue_, configuration_, chooser, grid_, host_, host_, applicationFolder_, clock_});
    workflows.fetch();
}

// The working till list is built from the chosen tills first, so the workflow gets an empty
// chooser and reads states for the list as built.
std::vector<TillStatus> FleetSession::readStates(const std::vector<TKasseItem>& chosen) {
    ListChooser chooser(chosen);
    TillList& tills = workbench_.memKasse();
    catalogue_->BuildTillList(
        chooser, tills, [this] { workbench_.memInnstilling().empty(); },
        [this](const QString& text) { host_.ShowStatus(text); });
    ListChooser noChoice({});
    TillWorkflows workflows(
        {workbench_, *catalogue_, configuration_, noChoice, grid_, host_, host_, applicationFolder_, clock_});
    const std::vector<TillState> states = workflows.readStates();
    std::vector<TillStatus> listed;
    // Pairs each state with the till row at the same position, so this relies on readStates giving
    // one state per row in list order.
    for (size_t i = 0; i < states.size(); ++i) {
        const TillRow& till = tills.at(int(i));
        listed.push_back({till.departmentForMessages(), till.tillForMessages(), states[i]});
    }
    return listed;
}

// An unopened till list means nothing has been built or fetched yet, so the answer is empty. The
// loop moves the list's cursor, which ends past the last row afterwards.
QStringList FleetSession::failedTills() {
    QStringList failed;
    TillList& tills = workbench_.memKasse();
    if (!tills.isOpen()) return failed;
    for (tills.first(); !tills.eof(); tills.next())
        if (workbench_.fetchFailed(tills.current()) || workbench_.unreadable(tills.current()))
            failed << tills.current().departmentForMessages() + u'/' + tills.current().tillForMessages();
    return failed;
}

void FleetSession::apply(const std::vector<ChangeLine>& changes) {
    // One applier for all lines, so the changes land on the workbench and grid in the order given.
    ChangeApplier applier(workbench_, grid_);
    for (const ChangeLine& line : changes) applier.apply(line);
}

void FleetSession::plan(const std::function<void(const TillPlan&)>& planned) {
    planUpdate(workbench_, grid_, clock_.now(), configuration_.codePage, planned);
}

// The empty chooser makes the update work on the till list already fetched into the workbench.
// With ask set, its questions go to the host.
void FleetSession::update(bool immediateEffect, UnchangedTills unchanged) {
    ListChooser noChoice({});
    TillWorkflows workflows(
        {workbench_, *catalogue_, configuration_, noChoice, grid_, host_, host_, applicationFolder_, clock_});
    workflows.update(
        immediateEffect,
        TillWorkflows::Wave{.only = std::nullopt, .ask = true, .unchanged = unchanged, .followedBy = {}});
}

// Trace: a null first wave means the rollout was declined and nothing was sent. Otherwise the
// first wave runs to its end and is marked sent. Then each round checks for an interrupt (which
// cancels), reads the states, and takes the verdict. Stopped ends the rollout, TakenUp sends the
// rest and ends with AllSent, and Waiting reports progress and waits one poll interval before the
// next round.
FleetSession::RolloutEnd FleetSession::rollout(
    const RolloutPlan& plan, bool immediateEffect,
    const std::function<void(std::chrono::milliseconds)>& waitBetweenPolls,
    const std::function<bool()>& interrupted, const std::function<void(const QString&)>& progress) {
    ListChooser noChoice({});
    TillWorkflows workflows(
        {workbench_, *catalogue_, configuration_, noChoice, grid_, host_, host_, applicationFolder_, clock_});
    StagedRollout rollout(workflows, workbench_, host_, plan, immediateEffect);
    // Each step runs to its end; a failure goes on to the caller.
    const auto ranToEnd = [](const std::unique_ptr<FleetRun>& run) {
        // A null run is a step with nothing to do and is skipped.
        if (!run) return;
        runToEnd(*run);
        // Rethrown only after runToEnd, so every till of the step has been worked through before
        // the failure reaches the caller.
        run->rethrowFailure();
    };
    const std::unique_ptr<FleetRun> firstWave = rollout.start();
    if (!firstWave) return RolloutEnd::Declined;
    ranToEnd(firstWave);
    rollout.firstWaveSent();
    for (;;) {
        if (interrupted()) {
            rollout.cancel();
            return RolloutEnd::Interrupted;
        }
        const std::unique_ptr<FleetRun> reading = rollout.startReading();
        ranToEnd(reading);
        // A reading that had nothing to start is judged on an empty list of states.
        switch (rollout.verdictOn(reading ? reading->states() : std::vector<TillStateOf>{})) {
            case StagedRollout::Verdict::Stopped:
                return RolloutEnd::Stopped;
            case StagedRollout::Verdict::TakenUp:
                ranToEnd(rollout.sendTheRest());
                return RolloutEnd::AllSent;
            case StagedRollout::Verdict::Waiting:
                break;
        }
        progress(rollout.progress());
        waitBetweenPolls(rollout.pollInterval());
    }
}

// locate moves the list's cursor onto the matching row, which current() then reads. An unopened
// list counts as no match.
TillKey FleetSession::tillNamed(const TillRef& ref) {
    TillList& tills = workbench_.memKasse();
    if (!tills.isOpen() || !tills.locate(ref.department, ref.till))
        throw UsageError(QStringLiteral("--first %1 er ikke blant de valgte kassene").arg(ref.text()));
    return tills.current().key();
}

}  // namespace tamrik::cli

namespace tamrik::cli {

std::vector<QStringList> FleetSession::deviations() const {
    const NamedDeviations named = deviationsOfFetchedTills(workbench_);
    // The records name each till through the till index they carry, looked up in tillNames.
    return deviationRecords(named.found, [&](int t) { return named.tillNames[t]; });
}

bool FleetSession::restore(const TillRef& till, const QString& fileName, bool immediateEffect,
                           bool replaceWaiting) {
    // The file must be an entry of the till's kept history. A history Error turns into a
    // UsageError before any till list is built.
    try {
        TillHistory(applicationFolder_, configuration_.historyDays, clock_)
            .entry(till.department, till.till, fileName);
    } catch (const Error& e) {
        throw UsageError(e.message());
    }
    // choose throws a UsageError for an unknown or inactive till, so the list is built from that
    // one till alone.
    ListChooser chooser(choose({till}));
    TillList& tills = workbench_.memKasse();
    catalogue_->BuildTillList(
        chooser, tills, [this] { workbench_.memInnstilling().empty(); },
        [this](const QString& text) { host_.ShowStatus(text); });
    // first() puts the cursor on the single till that current() hands to the restore; an empty
    // list is a UsageError instead.
    tills.first();
    if (tills.eof()) throw UsageError(QStringLiteral("ukjent eller inaktiv kasse %1").arg(till.text()));
    ListChooser noChoice({});
    TillWorkflows workflows(
        {workbench_, *catalogue_, configuration_, noChoice, grid_, host_, host_, applicationFolder_, clock_});
    return workflows.restore(RestoreRequest{tills.current(), fileName, immediateEffect,
                                            ReplaceWaiting{.any = replaceWaiting, .only = std::nullopt},
                                            true});
}

}  // namespace tamrik::cli
