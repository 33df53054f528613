/*
 * Turns settings rows into CSV, TSV or JSON text: exportRows looks up each row by id and hands its
 * seven fields to writeRecords, which picks the field writer for the format. exportRowsToFile
 * builds the whole text in memory before writing it out as one file. Only CSV and TSV record lines
 * pass through the formula guard.
 */
#include "workbench/TableExport.h"

#include "support/AtomicFile.h"

#include "support/Text.h"

namespace tamrik {

namespace {

// Only the first character counts: "-5" and "=SUM(A1)" read as formulas, "5-" does not, and an
// empty value never does.
bool readsAsFormula(const QString& v) {
    if (v.isEmpty()) return false;
    switch (v.front().unicode()) {
        case '=':
        case '+':
        case '-':
        case '@':
        case '\t':
        case '\r':
            return true;
        default:
            return false;
    }
}

QString csvField(const QString& v) {
    const bool quote = v.contains(u',') || v.contains(u'"') || v.contains(u'\n') || v.contains(u'\r') ||
                       (!v.isEmpty() && (v.front().isSpace() || v.back().isSpace()));
    if (!quote) return v;
    QString q = v;
    // Inner quotes are doubled inside the surrounding quotes, so a"b becomes "a""b"; leading or
    // trailing whitespace alone also forces the quotes.
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

// The backslash escape both TSV and JSON give a tab, a line break and a
// backslash; empty for any other character.
QString backslashEscape(QChar c) {
    switch (c.unicode()) {
        case '\t':
            return QStringLiteral("\\t");
        case '\n':
            return QStringLiteral("\\n");
        case '\r':
            return QStringLiteral("\\r");
        case '\\':
            return QStringLiteral("\\\\");
        default:
            return {};
    }
}

// Escaping the tab keeps a value from splitting into two columns, and escaping line breaks keeps
// each record on one line; every other character is copied as it is.
QString tsvField(const QString& v) {
    QString out;
    out.reserve(v.size());
    for (QChar c : v) {
        const QString escape = backslashEscape(c);
        if (escape.isEmpty())
            out += c;
        else
            out += escape;
    }
    return out;
}

QString jsonString(const QString& v) {
    QString out = QStringLiteral("\"");
    for (QChar c : v) {
        const QString escape = backslashEscape(c);
        if (!escape.isEmpty())
            out += escape;
        else if (c == u'"')
            out += QStringLiteral("\\\"");
        else if (c.unicode() < 0x20)
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out + u'"';
}

}  // namespace

void writeRecords(const QStringList& header, const std::vector<QStringList>& records, ExportFormat format,
                  QTextStream& out, FormulaGuard guard) {
    // JSON pairs each field with the header name at the same index, so no record may have more
    // fields than the header; the guard plays no part here.
    if (format == ExportFormat::Json) {
        out << "[";
        bool first = true;
        for (const QStringList& fields : records) {
            out << (first ? "\n  {" : ",\n  {");
            first = false;
            for (qsizetype f = 0; f < fields.size(); ++f)
                out << (f ? ", " : "") << jsonString(header[f]) << ": " << jsonString(fields[f]);
            out << "}";
        }
        // With no records nothing was opened on a new line, so the output is just [] and a line
        // break.
        out << (first ? "]\n" : "\n]\n");
        return;
    }
    const QChar separator = format == ExportFormat::Csv ? u',' : u'\t';
    auto field = [&](const QString& v) { return format == ExportFormat::Csv ? csvField(v) : tsvField(v); };
    auto writeLine = [&](const QStringList& fields, FormulaGuard lineGuard) {
        for (qsizetype f = 0; f < fields.size(); ++f) {
            if (f) out << separator;
            const QString& v = fields[f];
            // The apostrophe goes on before CSV quoting or TSV escaping, so "-1,5" is written as
            // "'-1,5" inside quotes.
            if (lineGuard == FormulaGuard::Quoted && readsAsFormula(v))
                out << field(QString(v).prepend(u'\''));
            else
                out << field(v);
        }
        out << '\n';
    };
    writeLine(header, FormulaGuard::Raw);
    for (const QStringList& fields : records) writeLine(fields, guard);
}

void exportRows(const SettingsTable& table, const std::vector<int>& recIds, ExportFormat format,
                QTextStream& out, FormulaGuard guard) {
    static const QStringList header = {
        QStringLiteral("department"), QStringLiteral("till"),    QStringLiteral("department_name"),
        QStringLiteral("type"),       QStringLiteral("section"), QStringLiteral("setting"),
        QStringLiteral("value")};
    std::vector<QStringList> records;
    records.reserve(recIds.size());
    // Rows come out in the order of recIds, and each id is expected to name a row of the table;
    // department and till are trimmed, the other fields written as stored.
    for (int recId : recIds) {
        const SettingsRow& r = *table.findByRecId(recId);
        records.push_back({text::trimmed(r.Ik_Avdelingsnummer()), text::trimmed(r.Ik_Kassenummer()),
                           r.Ku_Adresse1(), r.Type(), r.Seksjon, r.Navn, r.GammelVerdi});
    }
    writeRecords(header, records, format, out, guard);
}

ExportFormat exportFormatForFile(const QString& fileName) {
    // The suffix match ignores case: "rows.JSON" gives JSON, while "rows.txt" or a name with no
    // suffix gives CSV.
    if (fileName.endsWith(QStringLiteral(".tsv"), Qt::CaseInsensitive)) return ExportFormat::Tsv;
    if (fileName.endsWith(QStringLiteral(".json"), Qt::CaseInsensitive)) return ExportFormat::Json;
    return ExportFormat::Csv;
}

int exportRowsToFile(const SettingsTable& table, const std::vector<int>& recIds, const QString& fileName) {
    QString text;
    QTextStream out(&text);
    exportRows(table, recIds, exportFormatForFile(fileName), out);
    // Flushing moves the stream's buffered text into the string before it is encoded as UTF-8.
    out.flush();
    writeFileAtomically(fileName, text.toUtf8());
    return int(recIds.size());
}

}  // namespace tamrik
