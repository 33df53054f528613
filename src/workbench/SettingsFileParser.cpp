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

QString SettingLine::SettingValue() const { return valueView().toString(); }

QStringView SettingLine::valueView() const {
    return eq_ < 0 ? QStringView() : text::trimmedView(text_.mid(eq_ + 1));
}

SettingsFileParser::SettingsFileParser(const QStringList& lines) {
    read(lines.size(), [&lines](qsizetype i) { return QStringView(lines[i]); });
}

SettingsFileParser::SettingsFileParser(const PackedLines& lines) : widened_(lines.widened()) {
    read(widened_.size(), [this](qsizetype i) { return widened_.line(i); });
}

template <typename LineAt>
void SettingsFileParser::read(qsizetype count, LineAt lineAt) {
    lines_.reserve(size_t(count));
    bool keepLines = false;
    for (qsizetype i = 0; i < count; ++i) {
        const QStringView line = text::trimmedView(lineAt(i));
        if (line.isEmpty() || line.front() == u';') continue;
        if (isSectionLine(line)) {
            const QStringView name = text::trimmedView(line.mid(1, line.size() - 2));
            const quint64 hash = text::foldedHash(name);
            const int entry = int(sections_.size());
            const int first = firstEntryNamed(name, hash);
            keepLines = first < 0;
            if (keepLines && !firstByHash_.contains(hash)) firstByHash_.insert(hash, entry);
            sections_.push_back({name, keepLines ? entry : first});
            ranges_.push_back({lines_.size(), lines_.size()});
            continue;
        }
        if (keepLines) {
            lines_.emplace_back(line);
            ranges_.back().end = lines_.size();
        }
    }
}

int SettingsFileParser::firstEntryNamed(QStringView name, quint64 hash) const {
    const auto found = firstByHash_.constFind(hash);
    if (found == firstByHash_.cend()) return -1;
    if (text::equalsIgnoringCase(sections_[size_t(*found)].name, name)) return *found;
    // Two names whose hashes meet: the first entries are compared one by one.
    for (size_t i = 0; i < sections_.size(); ++i)
        if (sections_[i].linesOf == int(i) && text::equalsIgnoringCase(sections_[i].name, name))
            return int(i);
    return -1;
}

}  // namespace tamrik
