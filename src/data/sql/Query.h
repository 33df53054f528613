#pragma once

#include <QByteArray>
#include <QList>
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <vector>

namespace tamrik::sql {

class Connection;

// A query on one Connection: SQL text with optional named input parameters,
// a result of rows with named columns, a current row, and row editing.
//
// open() reads the whole result into memory and frees the server's cursor
// at once, so another statement may run on the same connection while this
// query is open (the ODBC driver allows one active result per connection).
// The results this program reads are small, binary objects included.
//
// Column names are matched without regard to letter case. Failures throw
// DatabaseError with the driver's message; misuse (reading a NULL as text,
// editing with no current row, ...) throws tamrik::Error.
//
// Editing: post() of an edited row runs an UPDATE of exactly one row of
// table(), found by the values it was read with (its integer and short text
// columns; binary, floating-point and date/time columns cannot be compared
// reliably and are left out); it fails when that row is gone. post() of an
// appended row INSERTs only the columns that were set, so the others take
// the table's defaults. Moving to another row (first, next, locate) drops
// an edit that was not posted.
class Query {
public:
    enum class State { Closed, Browse, Edit, Insert };

    explicit Query(Connection& connection, QString sql = {});
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    const QString& sql() const noexcept { return sql_; }

    // A named input parameter, written ":name" in the SQL text.
    void setParameter(const QString& name, const QVariant& value);

    // The table that edited and appended rows are posted to.
    void setTable(QString table) { table_ = std::move(table); }
    const QString& table() const noexcept { return table_; }

    // Reads at most this many rows of the result (0: all). A caller that
    // uses only the first row of possibly many large ones sets 1: the rest
    // are never fetched into memory.
    void setRowLimit(int rows) { rowLimit_ = rows; }

    // Runs the text and stands on the first row. Closes first.
    void open();
    void close() noexcept;
    bool isOpen() const noexcept { return state_ != State::Closed; }
    State state() const noexcept { return state_; }

    bool isEmpty() const;
    int rowCount() const;
    void first();
    void next();
    bool atEnd() const;  // the walk has passed the last row (or there is none)

    // Reading a column of the current row, by name. While a row is edited or
    // appended, a column that was set reads as its new value.
    bool isNull(const QString& column) const;
    QString text(const QString& column) const;      // NULL is an error
    int integer(const QString& column) const;       // NULL, no integer or beyond 32 bits is an error
    qint64 integer64(const QString& column) const;  // NULL or no integer is an error
    QByteArray bytes(const QString& column) const;  // NULL gives an empty array: test isNull first
    QVariant value(const QString& column) const;
    // The same by position, for columns without a name (e.g. "select max(x)").
    int columnCount() const { return record_.count(); }
    bool isNull(int column) const;
    QString text(int column) const;
    int integer(int column) const;
    qint64 integer64(int column) const;
    QByteArray bytes(int column) const;
    QVariant value(int column) const;
    // The column's type as the driver reports it.
    QMetaType columnType(const QString& column) const;

    // Finds the first row whose two columns equal the two values, compared
    // whole as text; NULL never matches. A found row becomes the current
    // row; otherwise the current row stays.
    bool locate(const QString& column1, const QString& value1, const QString& column2, const QString& value2,
                Qt::CaseSensitivity caseSensitivity);

    void edit();    // the current row
    void append();  // a new row, with no column set
    void setValue(const QString& column, const QVariant& value);
    void setBytes(const QString& column, const QByteArray& bytes);  // never NULL, may be empty
    void post();
    void cancel() noexcept;
    // Deletes the current row from the table (named by the values it was
    // read with, as post() names an edited row; it fails when that row is
    // gone) and from the result: the row after it becomes the current one.
    void remove();

private:
    int columnIndex(const QString& column) const;
    QString columnName(int column) const;
    const std::vector<QVariant>& currentRow() const;
    void requireEditing(const char* operation) const;
    void postEdit();
    void postInsert();

    Connection& connection_;
    QString sql_;
    QString table_;
    QVariantMap parameters_;
    QSqlRecord record_;  // column names and types
    std::vector<std::vector<QVariant>> rows_;
    int current_ = 0;
    int rowLimit_ = 0;
    State state_ = State::Closed;
    // Columns set since edit()/append(), in the order first set.
    QList<int> changedColumns_;
    std::vector<QVariant> pending_;
};

}  // namespace tamrik::sql
