/*
 * Plans what "Oppdater endringer..." would send each till, storing nothing. planUpdate drives an
 * UpdatePlanner: draftNext runs on the calling thread, reads the till list and the grid, and
 * copies a till's rows into a Draft. complete runs on a single worker thread: it builds the file,
 * compares it with the till's current file, and tries the code page. At most eight drafts are
 * outstanding at a time, and each finished plan is handed on before later ones pile up.
 * describeOutcome turns a plan into its one-line wording.
 */
#include "workbench/UpdatePlan.h"

#include "data/SettingsFileBytes.h"
#include "support/CleanupOnExit.h"
#include "support/Error.h"
#include "support/OrderedWorkPool.h"
#include "workbench/SeenSettings.h"
#include "workbench/SettingsFileWriter.h"

#include <algorithm>

namespace tamrik {

namespace {

// What a till reads of a file, as views into the file's lines: two files are
// compared without a copy of their texts.
class ReadSettings {
public:
    struct Setting {
        QStringView section;
        QStringView name;
        QStringView value;
    };

    // For each section and name, findOrAdd sets `added` only the first time, so a duplicate later
    // in the file is left out of settings_ as the till's reader ignores it; index_ holds positions
    // that textsAt turns back into texts.
    explicit ReadSettings(const QStringList& lines) : file_(lines) {
        SeenSettings::forEachReadLine(
            file_, [this](const SettingsFileParser::Section& section, const SettingLine& line) {
                bool added = false;
                index_.findOrAdd(
                    section.name, line.nameView(), [this](int i) { return textsAt(i); }, added);
                if (added) settings_.push_back({section.name, line.nameView(), line.valueView()});
            });
    }
    const std::vector<Setting>& settings() const { return settings_; }
    // Returns null when this file has no setting under that section and name, matched as
    // SettingKeyIndex matches them.
    const Setting* find(const Setting& like) const {
        const int at = index_.find(like.section, like.name, [this](int i) { return textsAt(i); });
        return at < 0 ? nullptr : &settings_[size_t(at)];
    }

private:
    SettingKeyIndex::Texts textsAt(int at) const {
        return {settings_[size_t(at)].section, settings_[size_t(at)].name};
    }

    SettingsFileParser file_;
    std::vector<Setting> settings_;
    SettingKeyIndex index_;  // positions in settings_
};

}  // namespace

// For example, from "[A] x=1, y=2" to "[A] x=1, y=3, z=4" gives added 1 (z), changed 1 (y) and
// removed 0; values are compared exactly, letter case included.
SettingChanges settingChanges(const QStringList& from, const QStringList& to) {
    const ReadSettings before(from);
    const ReadSettings after(to);
    SettingChanges changes;
    for (const ReadSettings::Setting& setting : after.settings()) {
        const ReadSettings::Setting* old = before.find(setting);
        if (!old)
            ++changes.added;
        else if (old->value != setting.value)
            ++changes.changed;
    }
    for (const ReadSettings::Setting& setting : before.settings())
        if (!after.find(setting)) ++changes.removed;
    return changes;
}

UpdatePlanner::UpdatePlanner(SettingsWorkbench& workbench, GridRows& grid, QDateTime writtenAt,
                             QString codePage)
    : workbench_(workbench),
      grid_(grid),
      writtenAt_(std::move(writtenAt)),
      codePage_(std::move(codePage)),
      count_(workbench.memKasse().isOpen() ? workbench.memKasse().count() : 0) {}

TillPlan UpdatePlanner::complete(const Draft& draft) {
    TillPlan plan = draft.plan;
    // Skipped tills were settled by draftNext; only NewFile plans get a file built here.
    if (plan.outcome != TillPlan::Outcome::NewFile) return plan;
    std::vector<const SettingsRow*> rows;
    rows.reserve(draft.rows.size());
    for (const SettingsRow& row : draft.rows) rows.push_back(&row);
    std::optional<QStringList> file = tillFileOf(rows, draft.writtenAt);
    if (!file) {
        plan.outcome = TillPlan::Outcome::NoFile;
        return plan;
    }
    plan.newFile = std::move(*file);
    // Only the pointer copy is sorted, after the file was written in file order, so
    // linesOfBothTypes sees the rows by RecId.
    std::sort(rows.begin(), rows.end(),
              [](const SettingsRow* a, const SettingsRow* b) { return a->RecId < b->RecId; });
    plan.linesOfBothTypes = SeenSettings::linesOfBothTypes(rows);
    plan.changes = settingChanges(plan.currentFile, plan.newFile);
    plan.lineChanges = lineChangeCounts(plan.currentFile, plan.newFile);
    // A trial encoding whose bytes are discarded: a code-page Error becomes plan.failure so the
    // plan still describes the file, while errors from tillFileOf propagate.
    try {
        (void)SettingsFileBytes::encode(plan.newFile, draft.codePage);
    } catch (const Error& e) {
        plan.failure = e.message();
    }
    return plan;
}

UpdatePlanner::Draft UpdatePlanner::draftNext() {
    TillList& tills = workbench_.memKasse();
    // Also refuses when the list has shrunk below next_ since the count was taken.
    if (done() || next_ >= tills.count()) throw Error(QStringLiteral("Planen har ingen flere kasser"));
    // Finding the till's rows makes it the current one of the list: put back after.
    const int position = tills.position();
    // Runs even if a lookup below throws; with no current till (position below 0) nothing is
    // moved.
    const CleanupOnExit putBack([&tills, position] {
        if (position >= 0) tills.moveTo(position);
    });
    // next_ advances first, so a till whose lookups throw is not drafted again.
    const TillRow& till = tills.at(next_++);
    Draft draft{.plan = {}, .rows = {}, .writtenAt = writtenAt_, .codePage = codePage_};
    TillPlan& plan = draft.plan;
    plan.department = till.departmentForMessages();
    plan.till = till.tillForMessages();
    plan.currentFile = workbench_.fetchedFiles().linesOf(till);
    plan.waitingSince = workbench_.fetchedFiles().waitingSince(till);
    // The update's own rule: tills it would skip are planned as skipped.
    if (const auto why = whyNotSent(workbench_, grid_, till)) {
        plan.why = why;
        // FetchFailed becomes NotFetched and every other reason NoFile; only Unreadable keeps the
        // workbench's text, empty when it has none.
        if (*why == NotSent::Unreadable) plan.unreadable = workbench_.unreadable(till).value_or(QString());
        plan.outcome =
            *why == NotSent::FetchFailed ? TillPlan::Outcome::NotFetched : TillPlan::Outcome::NoFile;
    } else if (const auto rows = tillRowsInFileOrder(workbench_, grid_, till)) {
        // The rows are copied because the pointers lead into the table, which only this thread may
        // touch, while complete runs on the worker.
        draft.rows.reserve(rows->size());
        for (const SettingsRow* row : *rows) draft.rows.push_back(*row);
    } else {
        plan.outcome = TillPlan::Outcome::NoFile;
    }
    return draft;
}

namespace {

// A till's plan as a worker completed it, or why it could not.
struct Completed {
    std::optional<TillPlan> plan;
    std::exception_ptr failure;
};

// Catches everything so the exception crosses back to the planning thread inside Completed and is
// rethrown there.
Completed completeOnWorker(const UpdatePlanner::Draft& draft) {
    Completed done;
    try {
        done.plan = UpdatePlanner::complete(draft);
    } catch (...) {
        done.failure = std::current_exception();
    }
    return done;
}

}  // namespace

void planUpdate(SettingsWorkbench& workbench, GridRows& grid, const QDateTime& writtenAt,
                const QString& codePage, const std::function<void(const TillPlan&)>& planned) {
    UpdatePlanner planner(workbench, grid, writtenAt, codePage);
    const DisplaySuspension suspension(workbench.memInnstilling());
    const SavedPosition position(workbench.memInnstilling());
    // Each draft holds a copy of its till's rows: only a few at a time.
    constexpr int kAhead = 8;
    // A single worker, so files are built one at a time while this thread drafts.
    OrderedWorkPool<UpdatePlanner::Draft, Completed> worker(1, [] { return &completeOnWorker; });
    int inFlight = 0;
    while (!planner.done() || inFlight > 0) {
        // With 20 tills, the first pass submits 8; afterwards each received plan makes room for
        // one more, until the drafts run out and the rest drain.
        for (; !planner.done() && inFlight < kAhead; ++inFlight) worker.submit(planner.draftNext());
        std::optional<OrderedWorkPool<UpdatePlanner::Draft, Completed>::Outcome> outcome = worker.next({});
        --inFlight;
        // An outcome missing or without a result is treated as a failed plan, and a worker's
        // exception ends planning here.
        if (!outcome || !outcome->result) throw Error(QStringLiteral("Planen ble ikke fullført"));
        if (outcome->result->failure) std::rethrow_exception(outcome->result->failure);
        planned(*outcome->result->plan);
    }
}

QString describeOutcome(const TillPlan& plan) {
    switch (plan.outcome) {
        case TillPlan::Outcome::NotFetched:
            return QStringLiteral("sendes ikke: hentingen feilet");
        case TillPlan::Outcome::NoFile:
            if (plan.why == NotSent::FilterHidesAll || plan.why == NotSent::FilterHidesSome ||
                plan.why == NotSent::Unchanged)
                return QStringLiteral("sendes ikke: ") + notSentReason(*plan.why);
            if (plan.why == NotSent::Unreadable)
                return QStringLiteral("sendes ikke: filen den har ") + plan.unreadable;
            return QStringLiteral("sendes ikke: ingen innstillinger hentet");
        case TillPlan::Outcome::NewFile:
            break;
    }
    // Checked before the comparisons: a file the code page cannot hold reads "vil feile" even if
    // it equals the current one.
    if (!plan.failure.isEmpty()) return QStringLiteral("vil feile: ") + plan.failure;
    const QString bothTypes =
        plan.linesOfBothTypes.isEmpty()
            ? QString()
            : QStringLiteral(" (%1)").arg(plan.linesOfBothTypes.join(QStringLiteral("; ")));
    // Identical lines mean "uendret"; otherwise a file whose read settings match says "ingen
    // endringer", and any other gives the three counts.
    if (plan.newFile == plan.currentFile) return QStringLiteral("ny fil, uendret") + bothTypes;
    // The file differs (order, comments, a section the till never reads) but
    // not in what the till reads.
    if (plan.changes.none()) return QStringLiteral("ny fil, ingen endringer") + bothTypes;
    return QStringLiteral("ny fil: %1 lagt til, %2 endret, %3 fjernet")
               .arg(plan.changes.added)
               .arg(plan.changes.changed)
               .arg(plan.changes.removed) +
           bothTypes;
}

}  // namespace tamrik
