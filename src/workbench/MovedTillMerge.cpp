/*
 * Merges a person's edits into a till's settings when the till changed after the fetch, and writes
 * settings out as file lines. merge first reduces the fetched and asked states to a table of
 * changes by key. It then walks the till's present state, keeping untouched or conflicting
 * settings and applying the rest, and finally appends settings the person added. Conflicts are
 * collected rather than thrown, so describeConflicts can word the whole list at once.
 * buildSettingsFile groups settings by section in first-seen order under a dated header line.
 */
#include "workbench/MovedTillMerge.h"

#include "support/Text.h"
#include "workbench/SettingText.h"

#include <QHash>
#include <QSet>

namespace tamrik {

namespace {

std::optional<QString> valueIn(const SeenSettings& settings, const SeenSettings::Setting& setting) {
    const SeenSettings::Setting* found = settings.find(setting.section, setting.name);
    return found ? std::optional<QString>(found->value) : std::nullopt;
}

// Quotes a value; none shows as the word fjernet, so a removal on either side reads without quotes
// in a conflict message.
QString shown(const std::optional<QString>& value) {
    return value ? u'"' + *value + u'"' : QStringLiteral("fjernet");
}

}  // namespace

QString describeConflicts(const std::vector<SettingConflict>& conflicts) {
    QStringList parts;
    for (const SettingConflict& c : conflicts)
        parts << QStringLiteral("[%1] %2 (kassen: %3, endringen: %4)")
                     .arg(c.section, c.name, shown(c.onTill), shown(c.asked));
    return parts.join(QStringLiteral(", "));
}

MovedTillMerge::Result MovedTillMerge::merge(const SeenSettings& atFetch, const SeenSettings& asked,
                                             const SeenSettings& now) {
    // The person's changes, by key: the value asked for, or none for a removal.
    QHash<SeenSettings::Key, std::optional<QString>> changes;
    std::vector<const SeenSettings::Setting*> added;  // asked for, not at the fetch; in the rows' order
    for (const SeenSettings::Setting& setting : asked.settings()) {
        const std::optional<QString> before = valueIn(atFetch, setting);
        // A row that still asks for the fetched value is no change: no key is recorded, so the
        // till's present value is kept below.
        if (before == setting.value) continue;
        changes.insert(SeenSettings::keyOf(setting.section, setting.name), setting.value);
        // The walk over the till's present state never meets settings absent from it, so new ones
        // are kept aside and applied at the end.
        if (!before) added.push_back(&setting);
    }
    for (const SeenSettings::Setting& setting : atFetch.settings())
        if (!asked.find(setting.section, setting.name))
            changes.insert(SeenSettings::keyOf(setting.section, setting.name), std::nullopt);

    Result result;
    QSet<SeenSettings::Key> refused;
    auto conflictsOn = [&](const SeenSettings::Key& key, const SeenSettings::Setting& spelling,
                           const std::optional<QString>& onTill) {
        const std::optional<QString> wanted = changes.value(key);
        const SeenSettings::Setting* was = atFetch.find(spelling.section, spelling.name);
        const std::optional<QString> before = was ? std::optional<QString>(was->value) : std::nullopt;
        // Untouched on the till since the fetch, or already what was asked.
        if (onTill == before || onTill == wanted) return false;
        // e.g. Navn fetched as "A", asked as "B", now "C": neither test holds, so this records "C"
        // against "B" and refuses the key, and the till keeps "C".
        result.conflicts.push_back({spelling.section, spelling.name, onTill, wanted});
        refused.insert(key);
        return true;
    };

    for (const SeenSettings::Setting& setting : now.settings()) {
        const SeenSettings::Key key = SeenSettings::keyOf(setting.section, setting.name);
        const auto change = changes.constFind(key);
        // Untouched and refused keys keep the till's present value; otherwise a change with a
        // value replaces it, and a removal adds nothing, so the setting is dropped.
        if (change == changes.cend() || conflictsOn(key, setting, setting.value)) {
            result.wanted.add(setting.section, setting.name, setting.value);
        } else if (*change) {
            result.wanted.add(setting.section, setting.name, **change);
        }
    }
    // A setting the till no longer has, that the person changed rather
    // than removed.
    for (const SeenSettings::Setting& setting : atFetch.settings()) {
        const SeenSettings::Key key = SeenSettings::keyOf(setting.section, setting.name);
        const auto change = changes.constFind(key);
        // onTill is none here, which never equals the asked value, so conflictsOn records a
        // conflict unless the fetch lookup also yields none.
        if (change != changes.cend() && *change && !now.find(setting.section, setting.name))
            conflictsOn(key, setting, std::nullopt);
    }
    // New settings go after all of the till's present ones; one refused above is left out, so the
    // till's own value stands.
    for (const SeenSettings::Setting* setting : added)
        if (!refused.contains(SeenSettings::keyOf(setting->section, setting->name)))
            result.wanted.add(setting->section, setting->name, setting->value);
    return result;
}

// Sections match by their trimmed, folded name, so differently spelt headings share one block,
// whose heading keeps the first spelling, trimmed.
QStringList buildSettingsFile(const SeenSettings& settings, const QString& till, const QDateTime& writtenAt) {
    struct Block {
        QString heading;
        QStringList lines;
    };
    std::vector<Block> blocks;
    QHash<QString, size_t> blockOf;
    for (const SeenSettings::Setting& setting : settings.settings()) {
        requireOneLine(till, setting.section, setting.name, setting.value);
        const QString key = text::folded(text::trimmedView(setting.section));
        auto block = blockOf.constFind(key);
        if (block == blockOf.cend()) {
            block = blockOf.insert(key, blocks.size());
            blocks.push_back({u'[' + text::trimmed(setting.section) + u']', {}});
        }
        // Names are trimmed but values are written as given; e.g. section " Printer " and name "
        // Navn " with value "A" give "[Printer]" and "Navn=A".
        blocks[*block].lines << text::trimmed(setting.name) + u'=' + setting.value;
    }
    QStringList lines;
    lines << QStringLiteral("// TamrikPOS.ini oppdatert fra TamrikPosManager %1")
                 .arg(text::formatDateTime(QLatin1String(text::kFileHeaderTimePattern), writtenAt));
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (i > 0) lines << QString();
        lines << blocks[i].heading << blocks[i].lines;
    }
    return lines;
}

}  // namespace tamrik
