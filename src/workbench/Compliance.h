#pragma once

#include "data/TillKey.h"
#include "workbench/Policy.h"
#include "workbench/SeenSettings.h"

#include <QDateTime>
#include <optional>
#include <vector>

namespace tamrik {

class SettingsWorkbench;

// Where a till stands against a policy.
enum class ComplianceKind {
    Compliant,     // "samsvarer": it sees what every rule about it asks
    NotCompliant,  // "avviker": it breaks a rule (each named)
    Pending,       // "venter": a file waits for it; the waiting file was judged
    Unknown,       // "ukjent": nothing of it could be read
};
inline constexpr ComplianceKind kComplianceKinds[] = {ComplianceKind::Compliant, ComplianceKind::NotCompliant,
                                                      ComplianceKind::Pending, ComplianceKind::Unknown};

QString complianceName(ComplianceKind kind);

// A rule a till breaks, and what the till sees of its setting.
struct BrokenRule {
    const PolicyRule* rule = nullptr;
    std::optional<QString> sees;  // none: it sees no such setting

    // "[Printer] Navn er \"TM-T88\", skal være \"Epson\" (linje 3)"
    QString describe() const;
};

// The rules of `policy` about this till that what it sees breaks, in file order.
std::vector<BrokenRule> brokenRules(const Policy& policy, QStringView department, QStringView till,
                                    const SeenSettings& seen);

struct TillCompliance {
    TillKey till;
    QString department;  // trimmed, for messages
    QString tillNumber;  // trimmed
    ComplianceKind kind = ComplianceKind::Unknown;
    // NotCompliant: the rules broken; Pending: those the waiting file breaks.
    std::vector<BrokenRule> broken;
    std::optional<QDateTime> waitingSince;  // Pending
    QString reason;                         // Unknown: why

    // Whether the till, or the file waiting for it, breaks a rule.
    bool breaks() const { return !broken.empty(); }
    // "avviker: ...; ..." / "venter siden ..., ventende fil samsvarer" / "ukjent: ..."
    QString describe() const;
};

struct ComplianceCounts {
    int compliant = 0;
    int notCompliant = 0;
    int pending = 0;
    int unknown = 0;

    int of(ComplianceKind kind) const;
    void count(ComplianceKind kind);
    // "samsvarer: 3 · avviker: 1 · venter: 0 · ukjent: 1"
    QString text() const;
};

// One policy judged over the tills it covers.
struct PolicyReport {
    const Policy* policy = nullptr;
    std::vector<TillCompliance> tills;

    ComplianceCounts counts() const;
};

// Judges every till of the working till list that the policy covers, on the
// file of the last fetch that the till will see next: the waiting file when
// one waits (Pending), else its published file. A till from which no
// settings were read is Unknown. Nothing is fetched.
PolicyReport judgeFetchedTills(const Policy& policy, const SettingsWorkbench& workbench);

// The exit code of a check, as monitoring checks answer: 0 every till
// complies (a waiting file that complies counts), 2 a till or its waiting
// file breaks a rule, else 1 when a till could not be read.
int complianceExitCode(const std::vector<PolicyReport>& reports);

}  // namespace tamrik
