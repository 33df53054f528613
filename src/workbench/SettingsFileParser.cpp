#include "workbench/SettingsFileParser.h"

#include "support/Text.h"

namespace tamrik {

namespace {

bool isSectionLine(QStringView line) {
    return line.size() >= 2 && line.front() == u'[' && line.back() == u']';
}

}  // namespace

SettingLine::SettingLine(QStringView trimmedLine) : text_(trimmedLine), eq_(trimmedLine.indexOf(u'=')) {}

QString SettingLine::SettingName() const { return nameView().toString(); }

QStringView SettingLine::nameView() const {
    return eq_ < 0 ? QStringView() : text::trimmedView(text_.left(eq_));
}

QString SettingLine::SettingValue() const {
    return eq_ < 0 ? QString() : text::trimmedView(text_.mid(eq_ + 1)).toString();
}

SettingsFileParser::SettingsFileParser(const QStringList& lines) {
    bool keepLines = false;
    for (const QString& raw : lines) {
        const QStringView line = text::trimmedView(raw);
        if (line.isEmpty() || line.front() == u';') continue;
        if (isSectionLine(line)) {
            const QString name = text::trimmedView(line.mid(1, line.size() - 2)).toString();
            const int entry = int(sections_.size());
            const QString key = text::folded(name);
            const auto first = firstByName_.constFind(key);
            keepLines = first == firstByName_.cend();
            if (keepLines) firstByName_.insert(key, entry);
            sections_.push_back({name, keepLines ? entry : *first});
            lines_.emplace_back();
            continue;
        }
        if (keepLines) lines_.back().emplace_back(line);
    }
}

}  // namespace tamrik
