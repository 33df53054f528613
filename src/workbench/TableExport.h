#pragma once

#include "workbench/SettingsTable.h"

#include <QStringList>
#include <QTextStream>
#include <vector>

namespace tamrik {

enum class ExportFormat { Csv, Tsv, Json };

// Whether a CSV or TSV cell that a spreadsheet would take for a formula
// (one starting with "=", "+", "-", "@", a tab or a carriage return) is
// written with a leading "'", as spreadsheets are usually defended against
// text from outside: values come from tills and the catalogue. JSON is
// written as it is.
enum class FormulaGuard { Quoted, Raw };

// Writes settings rows (department, till, department name, type, section,
// setting, current value) in the order given. CSV quotes a field when it
// must; TSV writes tab, line break and backslash as \t, \n, \r and \\.
// Writes records under a header line (JSON: an array of objects keyed by
// the header's names).
void writeRecords(const QStringList& header, const std::vector<QStringList>& records, ExportFormat format,
                  QTextStream& out, FormulaGuard guard = FormulaGuard::Quoted);

void exportRows(const SettingsTable& table, const std::vector<int>& recIds, ExportFormat format,
                QTextStream& out, FormulaGuard guard = FormulaGuard::Quoted);

// The format a file name asks for: ".tsv" TSV, ".json" JSON, anything else CSV.
ExportFormat exportFormatForFile(const QString& fileName);

// The rows, as exportRows() writes them in the format the file name asks
// for, in UTF-8, written whole or not at all. Returns how many rows.
int exportRowsToFile(const SettingsTable& table, const std::vector<int>& recIds, const QString& fileName);

}  // namespace tamrik
