#include "workbench/SeenSettings.h"

#include "support/Text.h"

namespace tamrik {

SeenSettings::Key SeenSettings::keyOf(QStringView section, QStringView name) {
    return {text::folded(text::trimmedView(section)), text::folded(text::trimmedView(name))};
}

void SeenSettings::add(const QString& section, const QString& name, const QString& value) {
    bool added = false;
    index_.findOrAdd(
        section, name,
        [this](int at) {
            return SettingKeyIndex::Texts{settings_[size_t(at)].section, settings_[size_t(at)].name};
        },
        added);
    if (added) settings_.push_back({section, name, value});
}

int SeenSettings::indexOf(QStringView section, QStringView name) const {
    return index_.find(section, name, [this](int at) {
        return SettingKeyIndex::Texts{settings_[size_t(at)].section, settings_[size_t(at)].name};
    });
}

const SeenSettings::Setting* SeenSettings::find(const QString& section, const QString& name) const {
    const int at = indexOf(section, name);
    return at < 0 ? nullptr : &settings_[size_t(at)];
}

SeenSettings SeenSettings::ofFile(const QStringList& lines) { return ofParsed(SettingsFileParser(lines)); }

SeenSettings SeenSettings::ofFile(const PackedLines& lines) { return ofParsed(SettingsFileParser(lines)); }

SeenSettings SeenSettings::ofParsed(const SettingsFileParser& file) {
    SeenSettings seen;
    const SettingsFileParser::Section* named = nullptr;
    QString sectionName;  // made once per section entry
    forEachReadLine(file, [&](const SettingsFileParser::Section& section, const SettingLine& line) {
        if (&section != named) {
            named = &section;
            sectionName = section.name.toString();
        }
        // add() keeps the first of each key.
        seen.add(sectionName, line.SettingName(), line.SettingValue());
    });
    return seen;
}

std::optional<QString> SeenSettings::askedValue(const SettingsRow& row) {
    switch (row.handlingCode()) {
        case HandlingIngenEndring:
            return text::trimmed(row.GammelVerdi);
        case HandlingEndre: {
            QString value = text::trimmed(row.NyVerdi.value_or(QString()));
            if (value.isEmpty()) return std::nullopt;
            return value;
        }
        default:
            return std::nullopt;
    }
}

std::vector<const SettingsRow*> SeenSettings::decidingRows(const std::vector<const SettingsRow*>& tillRows) {
    std::vector<const SettingsRow*> deciding;
    SettingKeyIndex at;  // positions in `deciding`, whose rows all spell their key alike
    const auto textsOf = [&deciding](int i) {
        const SettingsRow& r = *deciding[size_t(i)];
        return SettingKeyIndex::Texts{r.Seksjon, r.Navn, r.Type()};
    };
    for (const SettingsRow* row : tillRows) {
        if (text::trimmedView(row->Navn).isEmpty()) continue;
        bool added = false;
        const int i = at.findOrAddTyped(row->Type(), row->Seksjon, row->Navn, textsOf, added);
        if (added) {
            deciding.push_back(row);
        } else if (deciding[size_t(i)]->handlingCode() == HandlingIngenEndring &&
                   row->handlingCode() != HandlingIngenEndring) {
            deciding[size_t(i)] = row;
        }
    }
    return deciding;
}

QStringList SeenSettings::linesOfBothTypes(const std::vector<const SettingsRow*>& tillRows) {
    // The deciding rows that write a line, by the key the till reads them under.
    std::vector<std::vector<const SettingsRow*>> lines;
    SettingKeyIndex at;  // positions in `lines`
    const auto textsOf = [&lines](int i) {
        return SettingKeyIndex::Texts{lines[size_t(i)].front()->Seksjon, lines[size_t(i)].front()->Navn};
    };
    for (const SettingsRow* row : decidingRows(tillRows)) {
        if (!askedValue(*row)) continue;
        bool added = false;
        const int i = at.findOrAdd(row->Seksjon, row->Navn, textsOf, added);
        if (added) lines.emplace_back();
        lines[size_t(i)].push_back(row);
    }
    QStringList said;
    for (const std::vector<const SettingsRow*>& setting : lines) {
        if (setting.size() < 2) continue;
        const SettingsRow& read = *setting.front();
        QStringList notRead;
        for (size_t i = 1; i < setting.size(); ++i)
            notRead << QStringLiteral("%1-linjen (\"%2\")")
                           .arg(setting[i]->Type(), askedValue(*setting[i]).value_or(QString()));
        said << QStringLiteral(
                    "[%1] %2 står som både %3 og %4 i filen: kassen leser %5-linjen (\"%6\"), ikke %7")
                    .arg(text::trimmed(read.Seksjon), text::trimmed(read.Navn), read.Type(),
                         setting[1]->Type(), read.Type(), askedValue(read).value_or(QString()),
                         notRead.join(QStringLiteral(", ")));
    }
    return said;
}

SeenSettings SeenSettings::askedBy(const std::vector<const SettingsRow*>& tillRows) {
    SeenSettings asked;
    for (const SettingsRow* row : decidingRows(tillRows))
        if (const std::optional<QString> value = askedValue(*row))
            asked.add(text::trimmed(row->Seksjon), text::trimmed(row->Navn), *value);
    return asked;
}

std::optional<QString> SeenSettings::firstDifference(const SeenSettings& asked) const {
    const auto describe = [](const Setting& s) {
        return QStringLiteral("%1 i seksjonen [%2]").arg(s.name, s.section);
    };
    for (const Setting& wanted : asked.settings_) {
        const Setting* seen = find(wanted.section, wanted.name);
        if (seen == nullptr)
            return QStringLiteral("%1 mangler (skulle vært \"%2\")").arg(describe(wanted), wanted.value);
        if (seen->value != wanted.value)
            return QStringLiteral("%1 ville vært \"%2\", ikke \"%3\"")
                .arg(describe(wanted), seen->value, wanted.value);
    }
    for (const Setting& seen : settings_)
        if (asked.find(seen.section, seen.name) == nullptr)
            return QStringLiteral("%1 ville fått \"%2\", som ingen har bedt om")
                .arg(describe(seen), seen.value);
    return std::nullopt;
}

}  // namespace tamrik
