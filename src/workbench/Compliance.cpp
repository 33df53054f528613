#include "workbench/Compliance.h"

#include "workbench/FetchedFiles.h"
#include "workbench/SettingsWorkbench.h"

namespace tamrik {

QString complianceName(ComplianceKind kind) {
    switch (kind) {
        case ComplianceKind::Compliant:
            return QStringLiteral("samsvarer");
        case ComplianceKind::NotCompliant:
            return QStringLiteral("avviker");
        case ComplianceKind::Pending:
            return QStringLiteral("venter");
        case ComplianceKind::Unknown:
            return QStringLiteral("ukjent");
    }
    return {};
}

QString BrokenRule::describe() const {
    const QString seen = sees ? QStringLiteral("er \"%1\"").arg(*sees) : QStringLiteral("finnes ikke");
    const QString asked = rule->kind == RuleKind::Present || rule->kind == RuleKind::Absent
                              ? QStringLiteral("skal ") + rule->asks()
                              : QStringLiteral("skal være ") + rule->asks();
    return QStringLiteral("[%1] %2 %3, %4 (linje %5)")
        .arg(rule->section, rule->setting, seen, asked, QString::number(rule->lineNumber));
}

std::vector<BrokenRule> brokenRules(const Policy& policy, QStringView department, QStringView till,
                                    const SeenSettings& seen) {
    std::vector<BrokenRule> broken;
    for (const PolicyRule& rule : policy.rules) {
        if (!rule.scope.covers(department, till)) continue;
        const SeenSettings::Setting* setting = seen.find(rule.section, rule.setting);
        const std::optional<QString> sees = setting ? std::optional<QString>(setting->value) : std::nullopt;
        if (!rule.keptBy(sees)) broken.push_back({&rule, sees});
    }
    return broken;
}

QString TillCompliance::describe() const {
    QStringList parts;
    for (const BrokenRule& rule : broken) parts << rule.describe();
    switch (kind) {
        case ComplianceKind::Compliant:
            return complianceName(kind);
        case ComplianceKind::NotCompliant:
            return complianceName(kind) + QStringLiteral(": ") + parts.join(QStringLiteral("; "));
        case ComplianceKind::Pending: {
            const QString waiting = waitingSince ? waitingSinceText(*waitingSince) : complianceName(kind);
            if (parts.isEmpty()) return waiting + QStringLiteral(", ventende fil samsvarer");
            return waiting + QStringLiteral(", ventende fil avviker: ") + parts.join(QStringLiteral("; "));
        }
        case ComplianceKind::Unknown:
            return complianceName(kind) + QStringLiteral(": ") + reason;
    }
    return {};
}

int ComplianceCounts::of(ComplianceKind kind) const {
    switch (kind) {
        case ComplianceKind::Compliant:
            return compliant;
        case ComplianceKind::NotCompliant:
            return notCompliant;
        case ComplianceKind::Pending:
            return pending;
        case ComplianceKind::Unknown:
            return unknown;
    }
    return 0;
}

void ComplianceCounts::count(ComplianceKind kind) {
    switch (kind) {
        case ComplianceKind::Compliant:
            ++compliant;
            break;
        case ComplianceKind::NotCompliant:
            ++notCompliant;
            break;
        case ComplianceKind::Pending:
            ++pending;
            break;
        case ComplianceKind::Unknown:
            ++unknown;
            break;
    }
}

QString ComplianceCounts::text() const {
    QStringList parts;
    for (const ComplianceKind kind : kComplianceKinds)
        parts << QStringLiteral("%1: %2").arg(complianceName(kind)).arg(of(kind));
    return parts.join(QStringLiteral(" · "));
}

ComplianceCounts PolicyReport::counts() const {
    ComplianceCounts counts;
    for (const TillCompliance& till : tills) counts.count(till.kind);
    return counts;
}

namespace {

TillCompliance judgeTill(const Policy& policy, const SettingsWorkbench& workbench, const TillRow& row) {
    TillCompliance till;
    till.till = row.key();
    till.department = row.departmentForMessages();
    till.tillNumber = row.tillForMessages();
    if (const auto why = workbench.notRead(row)) {
        till.kind = ComplianceKind::Unknown;
        const std::optional<TillState> state = workbench.tillState(row);
        if (*why == SettingsWorkbench::NotRead::NothingRead)
            till.reason = QStringLiteral("ingen innstillinger lest (ingen fil publisert)");
        else if (state && state->kind == TillStateKind::Failed && !state->differences.isEmpty())
            till.reason = state->differences.join(QStringLiteral("; "));
        else
            till.reason = QStringLiteral("kassen kunne ikke leses");
        return till;
    }
    if (const auto problem = workbench.unreadable(row)) {
        till.kind = ComplianceKind::Unknown;
        till.reason = *problem;
        return till;
    }
    const TillBase* base = workbench.fetchedFiles().of(row);
    if (!base) {
        till.kind = ComplianceKind::Unknown;
        till.reason = QStringLiteral("ikke hentet");
        return till;
    }
    till.broken = brokenRules(policy, till.department, till.tillNumber, SeenSettings::ofFile(base->lines));
    till.waitingSince = base->waitingSince;
    if (base->waitingSince)
        till.kind = ComplianceKind::Pending;
    else
        till.kind = till.broken.empty() ? ComplianceKind::Compliant : ComplianceKind::NotCompliant;
    return till;
}

}  // namespace

PolicyReport judgeFetchedTills(const Policy& policy, const SettingsWorkbench& workbench) {
    PolicyReport report;
    report.policy = &policy;
    const TillList& tills = workbench.memKasse();
    if (!tills.isOpen()) return report;
    for (int i = 0; i < tills.count(); ++i) {
        const TillRow& row = tills.at(i);
        if (!policy.covers(row.departmentForMessages(), row.tillForMessages())) continue;
        report.tills.push_back(judgeTill(policy, workbench, row));
    }
    return report;
}

int complianceExitCode(const std::vector<PolicyReport>& reports) {
    bool unknown = false;
    for (const PolicyReport& report : reports)
        for (const TillCompliance& till : report.tills) {
            if (till.breaks()) return 2;
            unknown = unknown || till.kind == ComplianceKind::Unknown;
        }
    return unknown ? 1 : 0;
}

}  // namespace tamrik
