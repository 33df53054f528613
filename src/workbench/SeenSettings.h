#pragma once

#include "workbench/SettingKeyIndex.h"
#include "workbench/SettingsFileParser.h"
#include "workbench/SettingsRow.h"

#include <QHash>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace tamrik {

// The settings a till sees, as its own profile reader reads its file: per
// section name (letter case ignored) the first section entry, per setting
// name (letter case ignored) the first line in it, blanks trimmed. Comment
// lines, names starting with "#" or "/", lines without "=" and empty names
// are seen by nobody.
//
// The same picture can be drawn from a till's rows in the settings table: what
// they ask the till to see after the update. Of several rows for one setting
// (a file that repeats a section or a name gives such rows) the first row
// that carries an action decides, else the first row: its change is what a
// person asked for, and without one the first row is the line the till reads.
class SeenSettings {
public:
    struct Setting {
        QString section;  // as spelt where first seen
        QString name;
        QString value;
    };

    static SeenSettings ofFile(const QStringList& lines);
    static SeenSettings ofFile(const PackedLines& lines);
    // Each setting line of a parsed file that the till reads, in file order:
    // take(section, line). A key may come again; the first one counts.
    template <class Take>
    static void forEachReadLine(const SettingsFileParser& file, Take take) {
        for (const SettingsFileParser::Section& section : file.sections()) {
            // A repeated section name reads the first entry's lines again.
            for (const SettingLine& line : file.linesOf(section)) {
                if (!line.hasEquals() || line.first() == u'#' || line.first() == u'/') continue;
                if (line.nameView().isEmpty()) continue;
                take(section, line);
            }
        }
    }
    // The rows of one till, in table order.
    static SeenSettings askedBy(const std::vector<const SettingsRow*>& tillRows);

    // The first setting, in this picture's order and then the other's, on
    // which the two differ, described for a message; empty when they agree.
    std::optional<QString> firstDifference(const SeenSettings& asked) const;

    const std::vector<Setting>& settings() const { return settings_; }
    const Setting* find(const QString& section, const QString& name) const;

    // The key under which a setting is seen: section and name, trimmed and
    // folded.
    using Key = QPair<QString, QString>;
    static Key keyOf(QStringView section, QStringView name);

    // The row that decides a setting among rows with the same key (type,
    // section and name, in table order), and the value it asks for (empty
    // when it asks for none). A row of one type never decides a setting of
    // the other: "TamrikPOS.ini" and "Registeret" rows of one section and
    // name each give their own line of the file, in table order, and the
    // till reads the first.
    static std::vector<const SettingsRow*> decidingRows(const std::vector<const SettingsRow*>& tillRows);
    static std::optional<QString> askedValue(const SettingsRow& row);
    // For each setting that rows of both types give a line in the file (rows
    // in table order): which line the till reads and which not, for the plan
    // and the review.
    static QStringList linesOfBothTypes(const std::vector<const SettingsRow*>& tillRows);

    // Adds a setting unless one with its key is already there (the first
    // one seen counts, as in a file).
    void add(const QString& section, const QString& name, const QString& value);

private:
    int indexOf(QStringView section, QStringView name) const;

    static SeenSettings ofParsed(const SettingsFileParser& file);

    std::vector<Setting> settings_;
    SettingKeyIndex index_;  // positions in settings_
};

}  // namespace tamrik
