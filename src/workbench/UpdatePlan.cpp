#include "workbench/UpdatePlan.h"

#include "support/Text.h"
#include "workbench/SettingsFileParser.h"
#include "workbench/SettingsFileWriter.h"

namespace tamrik {

namespace {

// What a till sees of a file: folded section and name -> value.
QHash<QPair<QString, QString>, QString> seenSettings(const QStringList& lines) {
    QHash<QPair<QString, QString>, QString> seen;
    const SettingsFileParser file(lines);
    for (const SettingsFileParser::Section& section : file.sections()) {
        const QString sectionKey = text::folded(section.name);
        for (const SettingLine& line : file.linesOf(section)) {
            if (!line.hasEquals() || line.first() == u'#' || line.first() == u'/') continue;
            const QString name = line.SettingName();
            if (name.isEmpty()) continue;
            const QPair<QString, QString> key{sectionKey, text::folded(name)};
            if (!seen.contains(key)) seen.insert(key, line.SettingValue());
        }
    }
    return seen;
}

}  // namespace

void PublishedFiles::keep(const TillRow& till, const QStringList& lines) { files_.insert(till.key(), lines); }

QStringList PublishedFiles::of(const TillRow& till) const { return files_.value(till.key()); }

SettingChanges settingChanges(const QStringList& from, const QStringList& to) {
    const auto before = seenSettings(from);
    const auto after = seenSettings(to);
    SettingChanges changes;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        const auto old = before.constFind(it.key());
        if (old == before.cend())
            ++changes.added;
        else if (*old != it.value())
            ++changes.changed;
    }
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        if (!after.contains(it.key())) ++changes.removed;
    return changes;
}

std::vector<TillPlan> planUpdate(SettingsWorkbench& workbench, GridOrder& grid,
                                 const PublishedFiles& published, const QDateTime& writtenAt) {
    std::vector<TillPlan> plans;
    TillList& tills = workbench.memKasse();
    if (!tills.isOpen()) return plans;
    const int position = tills.position();
    DisplaySuspension suspension(workbench.memInnstilling());
    for (tills.first(); !tills.eof(); tills.next()) {
        const TillRow& till = tills.current();
        TillPlan plan;
        plan.department = till.departmentForMessages();
        plan.till = till.tillForMessages();
        plan.currentFile = published.of(till);
        // The update's own rule: tills it would skip are planned as skipped.
        if (const auto why = whyNotSent(workbench, grid, till)) {
            plan.why = why;
            plan.outcome =
                *why == NotSent::FetchFailed ? TillPlan::Outcome::NotFetched : TillPlan::Outcome::NoFile;
        } else if (std::optional<QStringList> file = buildTillFile(workbench, grid, writtenAt)) {
            plan.newFile = std::move(*file);
            plan.changes = settingChanges(plan.currentFile, plan.newFile);
        } else {
            plan.outcome = TillPlan::Outcome::NoFile;
        }
        plans.push_back(std::move(plan));
    }
    if (position >= 0) tills.moveTo(position);
    return plans;
}

QString describeOutcome(const TillPlan& plan) {
    switch (plan.outcome) {
        case TillPlan::Outcome::NotFetched:
            return QStringLiteral("sendes ikke: hentingen feilet");
        case TillPlan::Outcome::NoFile:
            if (plan.why == NotSent::FilterHidesAll || plan.why == NotSent::FilterHidesSome)
                return QStringLiteral("sendes ikke: ") + notSentReason(*plan.why);
            return QStringLiteral("sendes ikke: ingen innstillinger hentet");
        case TillPlan::Outcome::NewFile:
            break;
    }
    if (plan.changes.none()) return QStringLiteral("ny fil, ingen endringer");
    return QStringLiteral("ny fil: %1 lagt til, %2 endret, %3 fjernet")
        .arg(plan.changes.added)
        .arg(plan.changes.changed)
        .arg(plan.changes.removed);
}

}  // namespace tamrik
