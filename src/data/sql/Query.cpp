/*
 * Runs SQL on a Connection, copies the whole result into rows_ and lets the caller walk, read,
 * edit, append and delete rows of that in-memory copy. State moves from Closed to Browse on
 * open(); edit() and append() move to Edit or Insert, where pending_ holds the row being built and
 * changedColumns_ lists the columns set. post() and remove() turn the cached row into a one-row
 * UPDATE, INSERT or DELETE built by the dialect's SQL helpers. They bind values by position in the
 * order the helpers expect, and change rows_ only after the statement succeeds. Every move to
 * another row and every new edit first drops an unposted one through cancel().
 */
#include "data/sql/Query.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>

#include <limits>

#include "data/sql/Binding.h"
#include "data/sql/Connection.h"
#include "data/sql/DatabaseError.h"
#include "data/sql/Dialect.h"
#include "support/Text.h"

namespace tamrik::sql {

namespace {

// Text longer than this is a large-object type on SQL Server (text, ntext),
// which cannot be compared with "=".
constexpr int kLongestComparableText = 8000;

// Decides whether a column may name a row in a WHERE clause: integer and bool types always,
// strings only up to kLongestComparableText, and every other type never.
bool identifiesRow(const QSqlField& field) {
    switch (field.metaType().id()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
        case QMetaType::Bool:
            return true;
        case QMetaType::QString:
            return field.length() <= kLongestComparableText;
        default:
            return false;  // binary, floating point, date and time
    }
}

}  // namespace

// Keeps a reference to the connection, so the Connection must outlive this Query.
Query::Query(Connection& connection, QString sql) : connection_(connection), sql_(std::move(sql)) {}

// A second call with the same name replaces the earlier value.
void Query::setParameter(const QString& name, const QVariant& value) { parameters_.insert(name, value); }

// Closing first drops the previous rows and any unposted edit, so a failed open leaves the query
// Closed.
void Query::open() {
    close();
    QSqlQuery query(connection_.database());
    // Forward-only fetching matches the single pass below; no scrolling back over the result is
    // needed because rows are copied.
    query.setForwardOnly(true);
    if (!query.prepare(sql_)) throw connection_.failure(query.lastError());
    bindNamedParameters(query, parameters_);
    connection_.run(query);
    record_ = query.record();
    const int columns = record_.count();
    // The limit is tested before next(), so a row beyond it is never fetched; with a limit of 1
    // the loop stops after the first row without reading the second.
    while ((rowLimit_ <= 0 || int(rows_.size()) < rowLimit_) && query.next()) {
        std::vector<QVariant> row;
        row.reserve(columns);
        for (int i = 0; i < columns; ++i) row.push_back(query.value(i));
        rows_.push_back(std::move(row));
    }
    // A fetch can fail partway; the error is taken from the local query, then the partial rows are
    // dropped so the query is left Closed rather than half-read.
    if (query.lastError().isValid()) {
        const DatabaseError error = connection_.failure(query.lastError());
        close();
        throw error;
    }
    // An empty result still opens: current_ is 0 and atEnd() is true at once.
    current_ = 0;
    state_ = State::Browse;
}

void Query::close() noexcept {
    rows_.clear();
    record_.clear();
    pending_.clear();
    changedColumns_.clear();
    current_ = 0;
    state_ = State::Closed;
}

// Unlike rowCount(), which gives 0 on a closed query because close() empties rows_, this treats a
// closed query as misuse.
bool Query::isEmpty() const {
    if (!isOpen()) throw Error(QStringLiteral("Spørringen er ikke åpen"));
    return rows_.empty();
}

int Query::rowCount() const { return static_cast<int>(rows_.size()); }

void Query::first() {
    cancel();
    current_ = 0;
}

void Query::next() {
    cancel();
    // Stops at rowCount(), so repeated calls past the end keep atEnd() true without running
    // current_ further.
    if (current_ < rowCount()) ++current_;
}

bool Query::atEnd() const { return current_ >= rowCount(); }

int Query::columnIndex(const QString& column) const {
    const int index = record_.indexOf(column);
    if (index < 0) throw Error(QStringLiteral("Feltet \"%1\" finnes ikke").arg(column));
    return index;
}

const std::vector<QVariant>& Query::currentRow() const {
    if (!isOpen()) throw Error(QStringLiteral("Spørringen er ikke åpen"));
    // An appended row needs no current row, so append() works on an empty result.
    if (state_ == State::Insert) return pending_;
    if (atEnd()) throw Error(QStringLiteral("Spørringen står ikke på noen rad"));
    // During an edit, reads see the pending copy, so set columns read as their new values.
    return state_ == State::Edit ? pending_ : rows_[current_];
}

QString Query::columnName(int column) const {
    const QString name = record_.fieldName(column);
    // A column without a name is reported by its 1-based position: column 0 of "select max(x)"
    // becomes "1".
    return name.isEmpty() ? QString::number(column + 1) : name;
}

QVariant Query::value(const QString& column) const { return value(columnIndex(column)); }

QVariant Query::value(int column) const {
    const std::vector<QVariant>& row = currentRow();
    if (column < 0 || column >= static_cast<int>(row.size())) {
        throw Error(QStringLiteral("Feltet nummer %1 finnes ikke").arg(column + 1));
    }
    return row[column];
}

bool Query::isNull(const QString& column) const { return isNull(columnIndex(column)); }

bool Query::isNull(int column) const { return value(column).isNull(); }

QString Query::text(const QString& column) const { return text(columnIndex(column)); }

QString Query::text(int column) const {
    const QVariant v = value(column);
    if (v.isNull()) {
        throw Error(QStringLiteral("Feltet \"%1\" har ingen verdi (NULL)").arg(columnName(column)));
    }
    return v.toString();
}

int Query::integer(const QString& column) const { return integer(columnIndex(column)); }

int Query::integer(int column) const {
    const qint64 wide = integer64(column);
    // Narrows the 64-bit value with a range check: 3000000000 is above the int maximum and throws
    // instead of wrapping.
    if (wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max()) {
        throw Error(QStringLiteral("Feltet \"%1\" har et tall som er for stort: %2")
                        .arg(columnName(column))
                        .arg(wide));
    }
    return int(wide);
}

qint64 Query::integer64(const QString& column) const { return integer64(columnIndex(column)); }

qint64 Query::integer64(int column) const {
    const QVariant v = value(column);
    if (v.isNull()) {
        throw Error(QStringLiteral("Feltet \"%1\" har ingen verdi (NULL)").arg(columnName(column)));
    }
    bool ok = false;
    const qint64 result = v.toLongLong(&ok);
    if (!ok) throw Error(QStringLiteral("Feltet \"%1\" er ikke et heltall").arg(columnName(column)));
    return result;
}

QMetaType Query::columnType(const QString& column) const {
    return record_.field(columnIndex(column)).metaType();
}

QByteArray Query::bytes(const QString& column) const { return bytes(columnIndex(column)); }

QByteArray Query::bytes(int column) const {
    const QVariant v = value(column);
    // NULL gives a null, empty array; a caller that must tell NULL from empty bytes asks isNull()
    // first.
    return v.isNull() ? QByteArray() : v.toByteArray();
}

bool Query::locate(const QString& column1, const QString& value1, const QString& column2,
                   const QString& value2, Qt::CaseSensitivity caseSensitivity) {
    if (!isOpen()) throw Error(QStringLiteral("Spørringen er ikke åpen"));
    const int index1 = columnIndex(column1);
    const int index2 = columnIndex(column2);
    // Both values are compared as text, and a NULL cell never matches, even an empty wanted
    // string.
    const auto same = [caseSensitivity](const QVariant& v, const QString& wanted) {
        if (v.isNull()) return false;
        const QString have = v.toString();
        return caseSensitivity == Qt::CaseSensitive ? have == wanted : text::equalsIgnoringCase(have, wanted);
    };
    for (int row = 0; row < rowCount(); ++row) {
        if (same(rows_[row][index1], value1) && same(rows_[row][index2], value2)) {
            // An unposted edit is dropped only when a row is found; on a miss the state and
            // current row stay.
            cancel();
            current_ = row;
            return true;
        }
    }
    return false;
}

void Query::edit() {
    if (!isOpen()) throw Error(QStringLiteral("Spørringen er ikke åpen"));
    // Starting an edit while editing or appending discards the earlier pending values.
    if (state_ != State::Browse) cancel();
    if (atEnd()) throw Error(QStringLiteral("Spørringen står ikke på noen rad"));
    pending_ = rows_[current_];
    changedColumns_.clear();
    state_ = State::Edit;
}

void Query::append() {
    if (!isOpen()) throw Error(QStringLiteral("Spørringen er ikke åpen"));
    if (state_ != State::Browse) cancel();
    pending_.clear();
    // Each column starts as a null value of its column type, so unset columns read as NULL and are
    // left out of the INSERT.
    for (int i = 0; i < record_.count(); ++i) pending_.emplace_back(record_.field(i).metaType());
    changedColumns_.clear();
    state_ = State::Insert;
}

void Query::requireEditing(const char* operation) const {
    if (state_ != State::Edit && state_ != State::Insert) {
        throw Error(QStringLiteral("%1: raden redigeres ikke").arg(QLatin1String(operation)));
    }
}

void Query::setValue(const QString& column, const QVariant& value) {
    requireEditing("setValue");
    const int index = columnIndex(column);
    pending_[index] = value;
    // Each column is listed once, in the order first set; setting it again only overwrites its
    // pending value.
    if (!changedColumns_.contains(index)) changedColumns_ << index;
}

void Query::setBytes(const QString& column, const QByteArray& data) {
    // A null array would be bound as NULL; an empty non-null array is used instead so the column
    // gets empty bytes.
    setValue(column, data.isNull() ? QByteArray("") : data);
}

void Query::post() {
    requireEditing("post");
    // On any throw from here or from postEdit/postInsert the state and pending values stay, so the
    // caller can correct and post again or cancel.
    if (table_.isEmpty()) throw Error(QStringLiteral("Spørringen har ingen tabell å lagre i"));
    if (state_ == State::Edit) {
        postEdit();
    } else {
        postInsert();
    }
    changedColumns_.clear();
    pending_.clear();
    state_ = State::Browse;
}

namespace {

// The WHERE conditions that name a row by the values it was read with, and
// the values of those that are not NULL.
QList<RowCondition> conditionsNaming(const QSqlRecord& record, const std::vector<QVariant>& row,
                                     QVariantList& values) {
    // Only columns accepted by identifiesRow take part; a NULL column is flagged in its condition
    // and adds no value, so values holds the non-NULL ones in column order, the order remove() and
    // postEdit() bind them.
    QList<RowCondition> conditions;
    for (int i = 0; i < record.count(); ++i) {
        if (!identifiesRow(record.field(i))) continue;
        const bool null = row[size_t(i)].isNull();
        conditions.append({record.fieldName(i), null});
        if (!null) values << row[size_t(i)];
    }
    return conditions;
}

}  // namespace

void Query::remove() {
    // Deletion is refused while a row is edited or appended, and when there is no current row.
    if (state_ != State::Browse || atEnd()) throw Error(QStringLiteral("Ingen rad å slette"));
    if (table_.isEmpty()) throw Error(QStringLiteral("Spørringen har ingen tabell å slette i"));
    QVariantList conditionValues;
    const QList<RowCondition> conditions =
        conditionsNaming(record_, rows_[size_t(current_)], conditionValues);
    QSqlQuery query(connection_.database());
    query.setForwardOnly(true);  // no server-side cursor
    if (!query.prepare(deleteOneRowSql(connection_.dialect(), table_, conditions)))
        throw connection_.failure(query.lastError());
    for (const QVariant& v : conditionValues) query.addBindValue(bindableValue(v));
    connection_.run(query);
    // No affected row means the row was deleted or changed since it was read, so its read values
    // no longer find it.
    if (query.numRowsAffected() == 0)
        throw DatabaseError(
            QStringLiteral("Raden finnes ikke lenger slik den ble lest i tabellen %1").arg(table_));
    // The following row slides into current_; deleting the last row leaves atEnd() true.
    rows_.erase(rows_.begin() + current_);
}

void Query::postEdit() {
    // With nothing set no statement is sent, and post() still returns to Browse.
    if (changedColumns_.isEmpty()) return;  // nothing changed, nothing to send
    const std::vector<QVariant>& original = rows_[current_];
    QStringList setColumns;
    for (int index : changedColumns_) setColumns << record_.fieldName(index);
    QVariantList conditionValues;
    const QList<RowCondition> conditions = conditionsNaming(record_, original, conditionValues);
    QSqlQuery query(connection_.database());
    query.setForwardOnly(true);  // no server-side cursor
    if (!query.prepare(updateOneRowSql(connection_.dialect(), table_, setColumns, conditions))) {
        throw connection_.failure(query.lastError());
    }
    // SET values are bound before the WHERE values, matching the order of placeholders in an
    // UPDATE.
    for (int index : changedColumns_) query.addBindValue(bindableValue(pending_[index]));
    for (const QVariant& v : conditionValues) query.addBindValue(bindableValue(v));
    connection_.run(query);
    if (query.numRowsAffected() == 0) {
        throw DatabaseError(
            QStringLiteral("Raden finnes ikke lenger slik den ble lest i tabellen %1").arg(table_));
    }
    // The cache takes the new values only after the server accepted exactly the change.
    rows_[current_] = pending_;
}

void Query::postInsert() {
    QStringList columns;
    // Only set columns are inserted, so the others get the table's defaults on the server.
    for (int index : changedColumns_) columns << record_.fieldName(index);
    QSqlQuery query(connection_.database());
    query.setForwardOnly(true);  // no server-side cursor
    if (!query.prepare(insertRowSql(connection_.dialect(), table_, columns))) {
        throw connection_.failure(query.lastError());
    }
    for (int index : changedColumns_) query.addBindValue(bindableValue(pending_[index]));
    connection_.run(query);
    // The cached row keeps NULL for unset columns; server defaults or generated keys are not read
    // back. With 3 rows cached the new row is index 3 and becomes current.
    rows_.push_back(pending_);
    current_ = rowCount() - 1;
}

// Does nothing in Browse or Closed, so it can be called before any move.
void Query::cancel() noexcept {
    if (state_ == State::Edit || state_ == State::Insert) {
        pending_.clear();
        changedColumns_.clear();
        state_ = State::Browse;
    }
}

}  // namespace tamrik::sql
