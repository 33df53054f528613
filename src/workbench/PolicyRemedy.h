#pragma once

#include "workbench/Compliance.h"
#include "workbench/EditingCommands.h"

#include <QStringList>
#include <vector>

namespace tamrik {

// Puts the fixes of broken rules into the settings table as a person would:
// a fix value as "Ny verdi" of the till's rows with that setting (every row
// of it, so a repeated section reads alike), a missing setting added as "Ny
// verdi..." adds it for that till, an absent rule as "Slett". From there a
// fix is an ordinary change: previewed, planned and sent like any other.
class PolicyRemedy {
public:
    explicit PolicyRemedy(SettingsWorkbench& workbench) : wb_(workbench), commands_(workbench) {}

    // Fixes every till that breaks a rule (also one whose waiting file
    // does: the fix builds on the waiting file). Returns one line per rule
    // left alone: no fix, or a fix that contradicts an earlier one for the
    // same setting of the till ("10/2: [Printer] Navn (linje 4): ...").
    QStringList apply(const std::vector<PolicyReport>& reports);
    // The tills that got a fix, by till.
    int tillsFixed() const { return tillsFixed_; }

private:
    void setValue(const TillKey& till, const PolicyRule& rule, const QString& value);
    void remove(const TillKey& till, const PolicyRule& rule);

    SettingsWorkbench& wb_;
    EditingCommands commands_;
    int tillsFixed_ = 0;
};

}  // namespace tamrik
