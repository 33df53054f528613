#pragma once

#include "support/Error.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <span>
#include <vector>

namespace tamrik {

// A CSV text that cannot be read: the message names the line ("linje 3:
// ...", "linje 1, felt type: ...").
class CsvError : public Error {
public:
    using Error::Error;
};

[[noreturn]] void failCsvLine(int line, const QString& what);
[[noreturn]] void failCsvField(int line, const QString& field, const QString& what);

struct CsvRecord {
    int lineNumber = 0;  // where the record starts (the first line is 1)
    QStringList fields;
};

// The records of a CSV text (RFC 4180: "..." with "" for a quote, line
// breaks allowed inside quotes); blank lines give none. A stray quote is a
// CsvError naming its line.
std::vector<CsvRecord> readCsvRecords(const QString& text);

// A column a file of records may have, named in its header.
struct CsvColumn {
    const char* name;
    bool required;
};

// A CSV file that people write: UTF-8 (a BOM is allowed), a header naming
// known columns in any order (letter case ignored), then one record per
// line with as many fields as the header. Any fault is a CsvError naming
// the line, and the field where there is one.
class CsvTable {
public:
    // `what` names the file in messages ("endringsfilen").
    static CsvTable parse(const QByteArray& bytes, std::span<const CsvColumn> columns, const QString& what);

    size_t size() const { return records_.size(); }
    int lineNumber(size_t record) const { return records_[record].lineNumber; }
    bool hasColumn(int column) const { return columnOf_[size_t(column)] >= 0; }
    // The field as written; empty for a column the header leaves out.
    QString field(size_t record, int column) const;

private:
    std::vector<CsvRecord> records_;  // without the header
    std::vector<int> columnOf_;       // per known column, its field in each record, or -1
};

}  // namespace tamrik
