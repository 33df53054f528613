#include "cli/ChangeFile.h"

#include "support/Text.h"
#include "workbench/SettingText.h"
#include "workbench/SettingsRow.h"

#include <QFile>
#include <algorithm>

namespace tamrik::cli {

namespace {

struct Record {
    int lineNumber = 0;
    QStringList fields;
};

[[noreturn]] void fail(int line, const QString& what) {
    throw UsageError(QStringLiteral("linje %1: %2").arg(line).arg(what));
}

[[noreturn]] void failField(int line, const QString& field, const QString& what) {
    throw UsageError(QStringLiteral("linje %1, felt %2: %3").arg(line).arg(field, what));
}

// Records of CSV text; blank lines give none.
std::vector<Record> readRecords(const QString& text) {
    std::vector<Record> records;
    int line = 1;
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto atLineEnd = [&](qsizetype at) { return at >= n || text[at] == u'\n' || text[at] == u'\r'; };
    auto skipLineEnd = [&]() {
        if (i < n && text[i] == u'\r') ++i;
        if (i < n && text[i] == u'\n') ++i;
        ++line;
    };
    while (i < n) {
        if (atLineEnd(i)) {
            skipLineEnd();
            continue;
        }
        Record record;
        record.lineNumber = line;
        for (;;) {
            QString field;
            if (i < n && text[i] == u'"') {
                const int opened = line;
                ++i;
                for (;;) {
                    if (i >= n) fail(opened, QStringLiteral("anførselstegn som aldri lukkes"));
                    const QChar c = text[i++];
                    if (c == u'"') {
                        if (i < n && text[i] == u'"') {
                            field += u'"';
                            ++i;
                            continue;
                        }
                        break;
                    }
                    if (c == u'\n' || (c == u'\r' && (i >= n || text[i] != u'\n'))) ++line;
                    field += c;
                }
                if (i < n && text[i] != u',' && !atLineEnd(i))
                    fail(line, QStringLiteral("tegn etter et avsluttende anførselstegn"));
            } else {
                while (i < n && text[i] != u',' && !atLineEnd(i)) {
                    if (text[i] == u'"')
                        fail(line, QStringLiteral("anførselstegn midt i et felt uten anførselstegn"));
                    field += text[i++];
                }
            }
            record.fields << field;
            if (i < n && text[i] == u',') {
                ++i;
                continue;
            }
            break;
        }
        records.push_back(std::move(record));
        if (i < n) skipLineEnd();
    }
    return records;
}

enum Column { ColTill, ColType, ColSection, ColSetting, ColAction, ColValue, ColumnCount };
const char* const kColumnNames[ColumnCount] = {"till", "type", "section", "setting", "action", "value"};
const bool kRequired[ColumnCount] = {true, false, true, true, true, false};

std::optional<ChangeAction> actionOf(const QString& text) {
    const QString t = text::trimmed(text).toLower();
    if (t == u"set") return ChangeAction::Set;
    if (t == u"set-existing") return ChangeAction::SetExisting;
    if (t == u"remove") return ChangeAction::Remove;
    if (t == u"keep") return ChangeAction::Keep;
    return std::nullopt;
}

// The offset of the first byte at which `bytes` stop being UTF-8 (an
// overlong form, a surrogate or a sequence cut short included), or -1.
qsizetype firstByteNotUtf8(QByteArrayView bytes) {
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const auto c = uchar(bytes[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        const int length = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        if (length == 0 || i + length > n) return i;
        char32_t code = c & (0xFF >> (length + 1));
        for (int k = 1; k < length; ++k) {
            const auto next = uchar(bytes[i + k]);
            if ((next & 0xC0) != 0x80) return i;
            code = (code << 6) | (next & 0x3F);
        }
        const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return i;
        i += length;
    }
    return -1;
}

// Names the line (from 1) and the byte in it (from 1) where the file stops being UTF-8.
[[noreturn]] void failNotUtf8(const QByteArray& bytes) {
    const qsizetype at = firstByteNotUtf8(bytes);
    const int line = int(std::count(bytes.begin(), bytes.begin() + at, '\n')) + 1;
    const qsizetype lineStart = at == 0 ? 0 : bytes.lastIndexOf('\n', at - 1) + 1;
    fail(line, QStringLiteral("ikke gyldig UTF-8 (byte %1 i linjen); lagre endringsfilen som UTF-8")
                   .arg(at - lineStart + 1));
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

std::vector<ChangeLine> ChangeFile::parse(const QByteArray& bytes) {
    // Checked whole, a sequence cut short at the end included.
    if (firstByteNotUtf8(bytes) >= 0) failNotUtf8(bytes);
    const QString text = QString::fromUtf8(bytes);

    const std::vector<Record> records = readRecords(text.startsWith(QChar(0xFEFF)) ? text.mid(1) : text);
    if (records.empty()) throw UsageError(QStringLiteral("endringsfilen er tom"));

    const Record& header = records.front();
    int columnOf[ColumnCount];
    std::fill(std::begin(columnOf), std::end(columnOf), -1);
    for (int f = 0; f < header.fields.size(); ++f) {
        const QString name = text::trimmed(header.fields[f]).toLower();
        const auto known = std::find_if(std::begin(kColumnNames), std::end(kColumnNames),
                                        [&](const char* c) { return name == QLatin1String(c); });
        if (known == std::end(kColumnNames))
            failField(header.lineNumber, name, QStringLiteral("ukjent kolonne"));
        const int column = int(known - std::begin(kColumnNames));
        if (columnOf[column] >= 0)
            failField(header.lineNumber, name, QStringLiteral("kolonnen står to ganger"));
        columnOf[column] = f;
    }
    for (int c = 0; c < ColumnCount; ++c)
        if (kRequired[c] && columnOf[c] < 0)
            failField(header.lineNumber, QLatin1String(kColumnNames[c]), QStringLiteral("kolonnen mangler"));

    std::vector<ChangeLine> lines;
    for (size_t r = 1; r < records.size(); ++r) {
        const Record& record = records[r];
        const int at = record.lineNumber;
        if (record.fields.size() != header.fields.size())
            fail(at, QStringLiteral("%1 felt, overskriften har %2")
                         .arg(record.fields.size())
                         .arg(header.fields.size()));
        auto field = [&](Column c) { return columnOf[c] < 0 ? QString() : record.fields[columnOf[c]]; };

        ChangeLine line;
        line.lineNumber = at;
        const QString till = text::trimmed(field(ColTill));
        if (till != u"*") {
            line.till = TillRef::parse(till);
            if (!line.till)
                failField(at, QStringLiteral("till"),
                          QStringLiteral("'%1' er ikke AVD/KASSE eller *").arg(till));
        }
        const QString type = text::trimmed(field(ColType));
        if (type.isEmpty() || type.compare(typeTamrikPosIni(), Qt::CaseInsensitive) == 0) {
            line.type = typeTamrikPosIni();
        } else if (type.compare(typeRegisteret(), Qt::CaseInsensitive) == 0) {
            line.type = typeRegisteret();
        } else {
            failField(at, QStringLiteral("type"), QStringLiteral("ukjent type '%1'").arg(type));
        }
        line.section = text::trimmed(field(ColSection));
        if (line.section.isEmpty()) failField(at, QStringLiteral("section"), QStringLiteral("tomt"));
        line.setting = text::trimmed(field(ColSetting));
        if (line.setting.isEmpty()) failField(at, QStringLiteral("setting"), QStringLiteral("tomt"));
        const auto action = actionOf(field(ColAction));
        if (!action)
            failField(at, QStringLiteral("action"),
                      QStringLiteral("ukjent handling '%1' (set, set-existing, remove, keep)")
                          .arg(field(ColAction)));
        line.action = *action;
        line.value = field(ColValue);
        if ((line.action == ChangeAction::Set || line.action == ChangeAction::SetExisting) &&
            columnOf[ColValue] < 0)
            failField(at, QStringLiteral("value"), QStringLiteral("kolonnen mangler"));
        // A line break in a value would write new lines and sections into the file.
        if (const auto why = whyNotOneLine(line.section, line.setting, line.value))
            fail(at, QStringLiteral("innstillingen %1 i seksjonen [%2] for %3 kan ikke stå på én linje i "
                                    "TamrikPOS.ini: %4")
                         .arg(line.setting, line.section, line.till ? line.till->text() : QStringLiteral("*"),
                              *why));
        lines.push_back(std::move(line));
    }
    return lines;
}

std::vector<ChangeLine> ChangeFile::load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw UsageError(QStringLiteral("kan ikke lese endringsfilen %1: %2").arg(path, file.errorString()));
    return parse(file.readAll());
}

}  // namespace tamrik::cli
