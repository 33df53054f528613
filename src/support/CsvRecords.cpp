#include "support/CsvRecords.h"

#include "support/Text.h"

#include <algorithm>

namespace tamrik {

namespace {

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
[[noreturn]] void failNotUtf8(const QByteArray& bytes, const QString& what) {
    const qsizetype at = firstByteNotUtf8(bytes);
    const int line = int(std::count(bytes.begin(), bytes.begin() + at, '\n')) + 1;
    const qsizetype lineStart = at == 0 ? 0 : bytes.lastIndexOf('\n', at - 1) + 1;
    failCsvLine(line, QStringLiteral("ikke gyldig UTF-8 (byte %1 i linjen); lagre %2 som UTF-8")
                          .arg(at - lineStart + 1)
                          .arg(what));
}

}  // namespace

void failCsvLine(int line, const QString& what) {
    throw CsvError(QStringLiteral("linje %1: %2").arg(line).arg(what));
}

void failCsvField(int line, const QString& field, const QString& what) {
    throw CsvError(QStringLiteral("linje %1, felt %2: %3").arg(line).arg(field, what));
}

std::vector<CsvRecord> readCsvRecords(const QString& text) {
    std::vector<CsvRecord> records;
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
        CsvRecord record;
        record.lineNumber = line;
        for (;;) {
            QString field;
            if (i < n && text[i] == u'"') {
                const int opened = line;
                ++i;
                for (;;) {
                    if (i >= n) failCsvLine(opened, QStringLiteral("anførselstegn som aldri lukkes"));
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
                    failCsvLine(line, QStringLiteral("tegn etter et avsluttende anførselstegn"));
            } else {
                while (i < n && text[i] != u',' && !atLineEnd(i)) {
                    if (text[i] == u'"')
                        failCsvLine(line, QStringLiteral("anførselstegn midt i et felt uten anførselstegn"));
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

CsvTable CsvTable::parse(const QByteArray& bytes, std::span<const CsvColumn> columns, const QString& what) {
    // Checked whole, a sequence cut short at the end included.
    if (firstByteNotUtf8(bytes) >= 0) failNotUtf8(bytes, what);
    const QString text = QString::fromUtf8(bytes);

    std::vector<CsvRecord> records = readCsvRecords(text.startsWith(QChar(0xFEFF)) ? text.mid(1) : text);
    if (records.empty()) throw CsvError(QStringLiteral("%1 er tom").arg(what));

    CsvTable table;
    const CsvRecord& header = records.front();
    table.columnOf_.assign(columns.size(), -1);
    for (int f = 0; f < header.fields.size(); ++f) {
        const QString name = text::trimmed(header.fields[f]).toLower();
        const auto known = std::find_if(columns.begin(), columns.end(),
                                        [&](const CsvColumn& c) { return name == QLatin1String(c.name); });
        if (known == columns.end()) failCsvField(header.lineNumber, name, QStringLiteral("ukjent kolonne"));
        int& column = table.columnOf_[size_t(known - columns.begin())];
        if (column >= 0) failCsvField(header.lineNumber, name, QStringLiteral("kolonnen står to ganger"));
        column = f;
    }
    for (size_t c = 0; c < columns.size(); ++c)
        if (columns[c].required && table.columnOf_[c] < 0)
            failCsvField(header.lineNumber, QLatin1String(columns[c].name),
                         QStringLiteral("kolonnen mangler"));
    for (size_t r = 1; r < records.size(); ++r)
        if (records[r].fields.size() != header.fields.size())
            failCsvLine(records[r].lineNumber, QStringLiteral("%1 felt, overskriften har %2")
                                                   .arg(records[r].fields.size())
                                                   .arg(header.fields.size()));
    records.erase(records.begin());
    table.records_ = std::move(records);
    return table;
}

QString CsvTable::field(size_t record, int column) const {
    const int at = columnOf_[size_t(column)];
    return at < 0 ? QString() : records_[record].fields[at];
}

}  // namespace tamrik
