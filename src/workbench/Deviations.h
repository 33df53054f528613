#pragma once

#include "workbench/SettingsTable.h"
#include "workbench/SettingsWorkbench.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace tamrik {

// One distinct current value of a setting and the tills that hold it.
struct DeviationValue {
    QString value;
    std::vector<int> tills;  // indexes into FleetDeviations::tills
};

// One setting (type, section, name; letter case ignored) across the tills.
struct SettingDeviation {
    QString type;  // spelt as the first till that has it
    QString section;
    QString name;
    int tillsWith = 0;                   // tills that have the setting
    std::vector<DeviationValue> values;  // most tills first, then by value
    std::vector<int> tillsWithout;       // indexes into FleetDeviations::tills

    // The tills disagree on its value, or some lack it.
    bool deviates() const { return values.size() > 1 || !tillsWithout.empty(); }
};

struct FleetDeviations {
    std::vector<TillKey> tills;  // the tills compared, in the order given
    // Deviating settings first, then the rest; each part by type, section
    // and name, letter case ignored.
    std::vector<SettingDeviation> settings;
};

// Compares the given tills' settings in the table: every row counts, hidden
// or not; per till and setting the first row in table order decides, as the
// till's own reader takes the first line of a name. Values are the current
// values (GammelVerdi), compared exactly. Tills without rows are left out:
// nothing was read from them to compare.
FleetDeviations findDeviations(const SettingsTable& table, const std::vector<TillKey>& tills);

// The deviations over the tills of the working till list whose fetch did
// not fail, and the name ("DEPT/TILL") of each till compared.
struct NamedDeviations {
    FleetDeviations found;
    QStringList tillNames;  // per index of found.tills
};
NamedDeviations deviationsOfFetchedTills(const SettingsWorkbench& workbench);

// The rows of one value of a setting, as a grid column filter admits them:
// every spelling the tills holding the value use for its type, section and
// name, and the value itself.
struct DeviationRowFilter {
    QSet<QString> types, sections, names, values;
};
DeviationRowFilter rowFilterOf(const SettingsTable& table, const FleetDeviations& found,
                               const SettingDeviation& setting, const DeviationValue& value);

// The deviations as a table of records: per setting one record per value
// (most tills first) and, when some tills lack it, one record for those
// (missing "yes", empty value). `tillName` names a till of `found.tills` by
// its index; a record lists its tills' names separated by blanks.
QStringList deviationHeader();
std::vector<QStringList> deviationRecords(const FleetDeviations& found,
                                          const std::function<QString(int till)>& tillName);

}  // namespace tamrik
