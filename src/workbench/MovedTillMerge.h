#pragma once

#include "workbench/SeenSettings.h"

#include <QDateTime>
#include <QStringList>
#include <optional>
#include <vector>

namespace tamrik {

// A setting that both the till (or another sender) and the person changed
// since the fetch, to different ends.
struct SettingConflict {
    QString section;
    QString name;
    std::optional<QString> onTill;  // what the till will see now; none: removed there
    std::optional<QString> asked;   // what the person asked for; none: removed
};

// "[Printer] Navn (kassen: \"A\", endringen: \"B\")" for a message.
QString describeConflicts(const std::vector<SettingConflict>& conflicts);

// The three-way rule for a till whose files changed after the fetch: the
// person's changes (from what the till saw at the fetch to what its rows ask
// for, setting by setting as the till reads them) are applied to what the
// till will see now. A setting the person changed that the till's new state
// also changed, to another value, or removed while the person changed it
// (or changed while the person removed it), is a conflict.
class MovedTillMerge {
public:
    struct Result {
        SeenSettings wanted;  // what the till must see after the send (when no conflict)
        std::vector<SettingConflict> conflicts;
    };
    static Result merge(const SeenSettings& atFetch, const SeenSettings& asked, const SeenSettings& now);
};

// A settings file in which the till sees exactly `settings`: the header line,
// then one block per section name in the order of first appearance, one
// line per setting. Text that cannot stand on one line is refused, naming
// `till`.
QStringList buildSettingsFile(const SeenSettings& settings, const QString& till, const QDateTime& writtenAt);

}  // namespace tamrik
