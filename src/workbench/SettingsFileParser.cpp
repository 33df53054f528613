#include "workbench/SettingsFileParser.h"

#include "support/Text.h"

namespace tamrik {

namespace {

QString storedForm(const QString& trimmedLine) {
    const qsizetype eq = trimmedLine.indexOf(u'=');
    if (eq < 0) return trimmedLine;
    const bool tight = (eq == 0 || !text::isBlankOrControl(trimmedLine[eq - 1])) &&
                       (eq + 1 == trimmedLine.size() || !text::isBlankOrControl(trimmedLine[eq + 1]));
    if (tight) return trimmedLine;  // already in stored form: share it
    QString out = text::trimmed(QStringView(trimmedLine).left(eq));
    out += u'=';
    out += text::trimmed(QStringView(trimmedLine).mid(eq + 1));
    return out;
}

bool isSectionLine(const QString& line) {
    return line.size() >= 2 && line.front() == u'[' && line.back() == u']';
}

}  // namespace

SettingsFileParser::SettingsFileParser(const QStringList& lines) {
    int entry = -1;
    bool keepLines = false;
    for (const QString& raw : lines) {
        const QString line = text::trimmed(raw);
        if (line.isEmpty() || line.front() == u';') continue;
        if (isSectionLine(line)) {
            const QString name = text::trimmed(QStringView(line).mid(1, line.size() - 2));
            entry = int(sections_.size());
            const QString key = text::folded(name);
            const auto first = firstByName_.constFind(key);
            keepLines = first == firstByName_.cend();
            const int linesOf = keepLines ? entry : *first;
            if (keepLines) firstByName_.insert(key, entry);
            sections_.push_back({name, linesOf});
            lines_.emplace_back();
            continue;
        }
        if (entry < 0 || !keepLines) continue;
        lines_.back().append(storedForm(line));
    }
}

const QStringList& SettingsFileParser::linesOf(const QString& name) const {
    static const QStringList none;
    const auto it = firstByName_.constFind(text::folded(name));
    return it == firstByName_.cend() ? none : lines_[size_t(*it)];
}

QString SettingName(const QString& line) {
    const qsizetype eq = line.indexOf(u'=');
    return eq < 0 ? QString() : line.left(eq);
}

QString SettingValue(const QString& line) {
    const qsizetype eq = line.indexOf(u'=');
    return eq < 0 ? QString() : text::trimmed(QStringView(line).mid(eq + 1));
}

}  // namespace tamrik
