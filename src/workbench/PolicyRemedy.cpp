/*
 * Turns policy reports into edits of the settings table. apply walks each report's breaking tills
 * and their broken rules. It skips rules that have no fix, and rules whose setting was already
 * fixed for that till with a different value. Otherwise it calls setValue or remove. The hash of
 * fixed settings for each till is shared by all reports, so the first report to fix a setting
 * wins. setValue edits every existing row of the setting, or, when the till has none, moves to the
 * till's first row and answers the new-value command through FixAnswer.
 */
#include "workbench/PolicyRemedy.h"

#include "support/Text.h"
#include "workbench/SettingsWorkbench.h"

#include <QHash>

namespace tamrik {

namespace {

// "Ny verdi..."'s dialog, answered by the rule's fix, for its till only.
class FixAnswer : public NewValuePrompt {
public:
    // Holds references only, so the rule and value must outlive the answer; setValue keeps both
    // alive across its single newValue call.
    FixAnswer(const PolicyRule& rule, const QString& value) : rule_(rule), value_(value) {}
    std::optional<NewValueAnswer> ask(const NewValueRequest&) override {
        return NewValueAnswer{rule_.type, rule_.section, rule_.setting, value_, false};
    }

private:
    const PolicyRule& rule_;
    const QString& value_;
};

QString ruleText(const TillCompliance& till, const PolicyRule& rule) {
    return QStringLiteral("%1/%2: [%3] %4 (linje %5)")
        .arg(till.department, till.tillNumber, rule.section, rule.setting, QString::number(rule.lineNumber));
}

}  // namespace

QStringList PolicyRemedy::apply(const std::vector<PolicyReport>& reports) {
    QStringList leftAlone;
    // Per till, what is set already: a second policy may not undo a first.
    QHash<TillKey, QHash<SeenSettings::Key, std::optional<QString>>> fixed;
    DisplaySuspension suspension(wb_.memInnstilling());
    for (const PolicyReport& report : reports) {
        for (const TillCompliance& till : report.tills) {
            if (!till.breaks()) continue;
            auto& settings = fixed[till.till];
            // True only when no earlier report fixed anything for this till, so a till broken by
            // several reports is counted once.
            const bool firstFix = settings.isEmpty();
            for (const BrokenRule& broken : till.broken) {
                const PolicyRule& rule = *broken.rule;
                if (!rule.fixable()) {
                    leftAlone << ruleText(till, rule) + QStringLiteral(": regelen har ingen fix");
                    continue;
                }
                const SeenSettings::Key key = SeenSettings::keyOf(rule.section, rule.setting);
                // An absent rule records nullopt, so two absent rules agree, while an absent rule
                // after a value rule contradicts it: an earlier "COM3" against nullopt is left
                // alone.
                const std::optional<QString> value = rule.kind == RuleKind::Absent ? std::nullopt : rule.fix;
                // A later rule asking the same value as the earlier fix is skipped without a line
                // in the result.
                if (const auto earlier = settings.constFind(key); earlier != settings.constEnd()) {
                    if (*earlier != value)
                        leftAlone << ruleText(till, rule) +
                                         QStringLiteral(": motsier en regel som alt er rettet for kassen");
                    continue;
                }
                // Recorded before the edit, so a later rule is judged against this fix even if
                // setValue finds nowhere to put it.
                settings.insert(key, value);
                if (value)
                    setValue(till.till, rule, *value);
                else
                    remove(till.till, rule);
            }
            // A till whose broken rules were all unfixable or all already settled inserts nothing
            // here and is not counted.
            if (firstFix && !settings.isEmpty()) ++tillsFixed_;
        }
    }
    return leftAlone;
}

void PolicyRemedy::setValue(const TillKey& till, const PolicyRule& rule, const QString& value) {
    SettingsTable& table = wb_.memInnstilling();
    const std::vector<int> rows = table.rowsWithSetting(till, rule.type, rule.section, rule.setting);
    if (rows.empty()) {
        const int first = table.firstRowOfTill(till);
        // Returns without change when firstRowOfTill gives 0 or the table cannot move to that row.
        if (first == 0 || !table.moveTo(first)) return;
        FixAnswer answer(rule, value);
        commands_.newValue(answer);
        return;
    }
    SavedPosition position(table);
    for (const int recId : rows) {
        if (!table.moveTo(recId)) continue;
        table.edit();
        table.setNyVerdi(value);
        table.post();
    }
}

void PolicyRemedy::remove(const TillKey& till, const PolicyRule& rule) {
    SettingsTable& table = wb_.memInnstilling();
    SavedPosition position(table);
    for (const int recId : table.rowsWithSetting(till, rule.type, rule.section, rule.setting)) {
        if (!table.moveTo(recId)) continue;
        table.edit();
        // Marks the rows for removal instead of deleting them, so the removal is previewed and
        // sent like any other change.
        table.setHandling(HandlingFjern);
        table.post();
    }
}

}  // namespace tamrik
