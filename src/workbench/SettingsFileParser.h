#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

namespace tamrik {

// A settings file in its parsed form: section entries in file order, each with
// its stored lines. A setting line is stored as its trimmed name, "=", its
// trimmed value; any other line trimmed.
//
// Sections are looked up by name ignoring letter case, and the lookup always
// answers with the first entry of that name, as the till software reads its
// own file. So the lines of a later entry with the same name are never read,
// and the parser does not keep them.
class SettingsFileParser {
public:
    struct Section {
        QString name;
        int linesOf = 0;  // index of the first entry with this name
    };

    explicit SettingsFileParser(const QStringList& lines);

    const std::vector<Section>& sections() const { return sections_; }
    // Lines of the first entry whose name equals the given one, ignoring case.
    const QStringList& linesOf(const QString& name) const;
    const QStringList& linesOf(const Section& section) const { return lines_[size_t(section.linesOf)]; }

private:
    std::vector<Section> sections_;
    std::vector<QStringList> lines_;  // per entry; empty for repeated names
    QHash<QString, int> firstByName_;  // folded name -> entry
};

// The name of a stored setting line: the text before the first "=".
QString SettingName(const QString& line);
// The value of a stored setting line: the text after the first "=", trimmed.
// Kept whole: cutting it would shorten the till's setting on write-back.
QString SettingValue(const QString& line);

}  // namespace tamrik
