#include "cli/ChangeFile.h"

#include "support/CsvRecords.h"
#include "support/Text.h"
#include "workbench/SettingText.h"
#include "workbench/SettingsRow.h"

#include <QFile>

namespace tamrik::cli {

namespace {

enum Column { ColTill, ColType, ColSection, ColSetting, ColAction, ColValue, ColumnCount };
const CsvColumn kColumns[ColumnCount] = {{"till", true},    {"type", false},  {"section", true},
                                         {"setting", true}, {"action", true}, {"value", false}};

std::optional<ChangeAction> actionOf(const QString& text) {
    const QString t = text::trimmed(text).toLower();
    if (t == u"set") return ChangeAction::Set;
    if (t == u"set-existing") return ChangeAction::SetExisting;
    if (t == u"remove") return ChangeAction::Remove;
    if (t == u"keep") return ChangeAction::Keep;
    return std::nullopt;
}

}  // namespace

std::optional<TillRef> TillRef::parse(const QString& text) {
    const qsizetype slash = text.indexOf(u'/');
    if (slash < 0) return std::nullopt;
    TillRef ref{text::trimmed(text.left(slash)), text::trimmed(text.mid(slash + 1))};
    if (ref.department.isEmpty() || ref.till.isEmpty() || ref.till.contains(u'/')) return std::nullopt;
    return ref;
}

QString actionName(ChangeAction action) {
    switch (action) {
        case ChangeAction::Set:
            return QStringLiteral("set");
        case ChangeAction::SetExisting:
            return QStringLiteral("set-existing");
        case ChangeAction::Remove:
            return QStringLiteral("remove");
        case ChangeAction::Keep:
            return QStringLiteral("keep");
    }
    return {};
}

namespace {

std::vector<ChangeLine> linesOf(const CsvTable& table) {
    std::vector<ChangeLine> lines;
    for (size_t r = 0; r < table.size(); ++r) {
        const int at = table.lineNumber(r);
        auto field = [&](Column c) { return table.field(r, c); };

        ChangeLine line;
        line.lineNumber = at;
        const QString till = text::trimmed(field(ColTill));
        if (till != u"*") {
            line.till = TillRef::parse(till);
            if (!line.till)
                failCsvField(at, QStringLiteral("till"),
                             QStringLiteral("'%1' er ikke AVD/KASSE eller *").arg(till));
        }
        const QString type = text::trimmed(field(ColType));
        if (type.isEmpty() || type.compare(typeTamrikPosIni(), Qt::CaseInsensitive) == 0) {
            line.type = typeTamrikPosIni();
        } else if (type.compare(typeRegisteret(), Qt::CaseInsensitive) == 0) {
            line.type = typeRegisteret();
        } else {
            failCsvField(at, QStringLiteral("type"), QStringLiteral("ukjent type '%1'").arg(type));
        }
        line.section = text::trimmed(field(ColSection));
        if (line.section.isEmpty()) failCsvField(at, QStringLiteral("section"), QStringLiteral("tomt"));
        line.setting = text::trimmed(field(ColSetting));
        if (line.setting.isEmpty()) failCsvField(at, QStringLiteral("setting"), QStringLiteral("tomt"));
        const auto action = actionOf(field(ColAction));
        if (!action)
            failCsvField(at, QStringLiteral("action"),
                         QStringLiteral("ukjent handling '%1' (set, set-existing, remove, keep)")
                             .arg(field(ColAction)));
        line.action = *action;
        line.value = field(ColValue);
        if ((line.action == ChangeAction::Set || line.action == ChangeAction::SetExisting) &&
            !table.hasColumn(ColValue))
            failCsvField(at, QStringLiteral("value"), QStringLiteral("kolonnen mangler"));
        // A line break in a value would write new lines and sections into the file.
        if (const auto why = whyNotOneLine(line.section, line.setting, line.value))
            failCsvLine(
                at, QStringLiteral("innstillingen %1 i seksjonen [%2] for %3 kan ikke stå på én linje i "
                                   "TamrikPOS.ini: %4")
                        .arg(line.setting, line.section, line.till ? line.till->text() : QStringLiteral("*"),
                             *why));
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace

std::vector<ChangeLine> ChangeFile::parse(const QByteArray& bytes) {
    try {
        return linesOf(CsvTable::parse(bytes, kColumns, QStringLiteral("endringsfilen")));
    } catch (const CsvError& e) {
        throw UsageError(e.message());
    }
}

std::vector<ChangeLine> ChangeFile::load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw UsageError(QStringLiteral("kan ikke lese endringsfilen %1: %2").arg(path, file.errorString()));
    return parse(file.readAll());
}

}  // namespace tamrik::cli
