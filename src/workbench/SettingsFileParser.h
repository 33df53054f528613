#pragma once

#include "support/PackedLines.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <span>
#include <vector>

namespace tamrik {

// One stored line of a section: trimmed, and for a setting line split at its
// first "=" into a trimmed name and a trimmed value.
class SettingLine {
public:
    explicit SettingLine(QStringView trimmedLine);

    bool hasEquals() const { return eq_ >= 0; }
    // First character of the stored form (the line is never empty).
    QChar first() const { return text_.front(); }
    // The text before the first "=" (empty when the line starts with "=" or
    // has none).
    QString SettingName() const;
    // The same, without a copy: a view into the caller's line.
    QStringView nameView() const;
    // The text after the first "=", trimmed. Kept whole: cutting it would
    // shorten the till's setting on write-back.
    QString SettingValue() const;
    // The same, without a copy: a view into the caller's line.
    QStringView valueView() const;

private:
    QStringView text_;
    qsizetype eq_;
};

// A settings file in its parsed form: section entries in file order, each
// with its stored lines. It reads the caller's lines in place, so they must
// outlive the parser; it allocates a few times a file, not per line.
//
// Sections are looked up by name ignoring letter case, and the lookup always
// answers with the first entry of that name, as the till software reads its
// own file. So the lines of a later entry with the same name are never read,
// and the parser does not keep them.
class SettingsFileParser {
public:
    struct Section {
        QStringView name;  // a view into the caller's line
        int linesOf = 0;   // index of the first entry with this name
    };

    explicit SettingsFileParser(const QStringList& lines);
    explicit SettingsFileParser(const PackedLines& lines);

    const std::vector<Section>& sections() const { return sections_; }
    std::span<const SettingLine> linesOf(const Section& section) const {
        const Range& range = ranges_[size_t(section.linesOf)];
        return {lines_.data() + range.begin, range.end - range.begin};
    }

private:
    template <typename LineAt>
    void read(qsizetype count, LineAt lineAt);
    // The first entry named `name` ignoring letter case; -1 for none.
    int firstEntryNamed(QStringView name, quint64 hash) const;

    struct Range {
        size_t begin = 0;
        size_t end = 0;
    };
    PackedLines widened_;  // the packed lines read, wide (a compact block is widened once)
    std::vector<Section> sections_;
    std::vector<Range> ranges_;        // per entry, into lines_; empty for repeated names
    std::vector<SettingLine> lines_;   // the stored lines of every first entry, in file order
    QHash<quint64, int> firstByHash_;  // folded hash of a name -> its first entry
};

}  // namespace tamrik
