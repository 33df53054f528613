/*
 * Maps each named Statement to its SQL text for SQL Server or SQLite, and builds the session setup
 * and the quoted, parameterised INSERT, one-row UPDATE and one-row DELETE texts used to edit a
 * table. dialectOf picks the dialect from the connection kind, and sqlText dispatches to one of
 * two private switch tables; the SQLite table hands back the SQL Server text where SQLite reads it
 * alike. Every table and column name in the row builders goes through quotedIdentifier, and those
 * builders never put values in the text: values are bound to the "?" marks in the order the
 * builders lay them down. Input the code cannot handle throws tamrik::Error.
 */
#include "data/sql/Dialect.h"

#include "support/Error.h"

#include <algorithm>
#include <limits>

namespace tamrik::sql {

namespace {

// Puts a newline between parts and none at the end, so {"a", "b"} gives "a\nb".
QString lines(std::initializer_list<const char*> parts) {
    QStringList list;
    for (const char* p : parts) list << QString::fromUtf8(p);
    return list.join(QLatin1Char('\n'));
}

// The SQL Server texts; the (NOLOCK) hint reads without waiting for other writers' locks.
QString sqlServerText(Statement statement) {
    switch (statement) {
        case Statement::FetchSettingsFile:
            return QStringLiteral(
                "SELECT BO_OBJECT from binaryObject (NOLOCK) where bo_type = 'TAMRIKPOS.INI' AND "
                "BO_DIRECTION=1 AND BO_STATUS=0");
        case Statement::PublishedSettingsFile:
            return QStringLiteral(
                "SELECT BO_DATETIME, BO_OBJECT from binaryObject (NOLOCK) where bo_type = 'TAMRIKPOS.INI' "
                "AND BO_DIRECTION=1 AND BO_STATUS=0");
        case Statement::WaitingSettingsFile:
            return QStringLiteral(
                "SELECT BO_DATETIME, BO_OBJECT from binaryObject (NOLOCK) where bo_type = 'TAMRIKPOS.INI' "
                "AND BO_DIRECTION=0 AND BO_STATUS IN (0,2)");
        case Statement::MaxObjectId:
            return QStringLiteral("select max(bo_id) from binaryobject");
        case Statement::StoredObject:
            // ":id" is a named placeholder that the caller binds.
            return QStringLiteral("SELECT BO_OBJECT FROM BinaryObject WHERE BO_ID = :id");
        case Statement::StoredSettingsFileRows:
            return QStringLiteral(
                "SELECT * FROM BinaryObject WHERE BO_DIRECTION=0 AND BO_TYPE='TAMRIKPOS.INI'");
        case Statement::LockBinaryObject:
            // An update lock on the whole table, held to the end of the
            // transaction: readers go on, a second writer waits.
            return QStringLiteral("SELECT COUNT(*) FROM BinaryObject WITH (UPDLOCK, TABLOCK, HOLDLOCK)");
        // "+" joins the right-trimmed department and till numbers into the key column PK, so '10 '
        // and '1' give '101'.
        case Statement::TillsOffered:
            return lines({
                "select ku_id,ku_navn,ku_adresse1,ik_avdelingsnummer,ikk_kassenummer, "
                "rtrim(ik_avdelingsnummer) + rtrim(ikk_kassenummer) PK",
                "  from kunde",
                "       join internkunde on (ku_id=ik_ku_id)",
                "       join internkundekasse on ( ikk_ik_ku_id=ik_ku_id)",
                "    where ikk_aktiv=1",
                "      order by ik_avdelingsnummer,ikk_kassenummer",
            });
        case Statement::TillsWithConnectionDetails:
            return lines({
                "select Ikk_Ik_Ku_ID, Ikk_Kassenummer, Ik_Avdelingsnummer, Ku_Adresse1, Ikk_Server, "
                "Ikk_Database, Ikk_Brukernavn, Ikk_Passord, Ikk_AutentiseringType, Ikk_Provider",
                "from internkundekasse join internkunde on Ikk_Ik_Ku_ID = ik_ku_id",
                "join kunde on ku_id=ik_ku_id",
            });
        case Statement::BeginTransaction:
            return QStringLiteral("BEGIN TRANSACTION");
        case Statement::CommitTransaction:
            return QStringLiteral("COMMIT TRANSACTION");
        case Statement::RollbackTransaction:
            return QStringLiteral("ROLLBACK TRANSACTION");
    }
    // Reached only for a value outside the enum's named ones, since every named case returns.
    throw Error(QStringLiteral("Unknown SQL statement"));
}

// The same statement names as sqlServerText, without table hints and with SQLite's forms of
// concatenation and transaction control.
QString sqliteText(Statement statement) {
    switch (statement) {
        case Statement::FetchSettingsFile:
            return QStringLiteral(
                "SELECT BO_OBJECT from binaryObject where bo_type = 'TAMRIKPOS.INI' AND "
                "BO_DIRECTION=1 AND BO_STATUS=0");
        case Statement::PublishedSettingsFile:
            return QStringLiteral(
                "SELECT BO_DATETIME, BO_OBJECT from binaryObject where bo_type = 'TAMRIKPOS.INI' AND "
                "BO_DIRECTION=1 AND BO_STATUS=0");
        case Statement::WaitingSettingsFile:
            return QStringLiteral(
                "SELECT BO_DATETIME, BO_OBJECT from binaryObject where bo_type = 'TAMRIKPOS.INI' AND "
                "BO_DIRECTION=0 AND BO_STATUS IN (0,2)");
        case Statement::LockBinaryObject:
            // BEGIN IMMEDIATE has taken the database's write lock already.
            return QStringLiteral("SELECT COUNT(*) FROM BinaryObject");
        // "||" is SQLite's text concatenation; the columns and their order match the SQL Server
        // text, so callers read both alike.
        case Statement::TillsOffered:
            return lines({
                "select ku_id,ku_navn,ku_adresse1,ik_avdelingsnummer,ikk_kassenummer, "
                "rtrim(ik_avdelingsnummer) || rtrim(ikk_kassenummer) PK",
                "  from kunde",
                "       join internkunde on (ku_id=ik_ku_id)",
                "       join internkundekasse on ( ikk_ik_ku_id=ik_ku_id)",
                "    where ikk_aktiv=1",
                "      order by ik_avdelingsnummer,ikk_kassenummer",
            });
        case Statement::BeginTransaction:
            // The write lock is taken at BEGIN rather than at the first write, so a second writer
            // waits at its own BEGIN.
            return QStringLiteral("BEGIN IMMEDIATE");
        case Statement::CommitTransaction:
            return QStringLiteral("COMMIT");
        case Statement::RollbackTransaction:
            return QStringLiteral("ROLLBACK");
        // These four carry no hints or dialect-specific syntax, so they fall through to the SQL
        // Server text.
        case Statement::MaxObjectId:
        case Statement::StoredObject:
        case Statement::StoredSettingsFileRows:
        case Statement::TillsWithConnectionDetails:
            return sqlServerText(statement);  // plain SQL that SQLite reads alike
    }
    throw Error(QStringLiteral("Unknown SQL statement"));
}

// Joins count "?" marks with ", ": 3 gives "?, ?, ?", 0 gives an empty string.
QString placeholders(qsizetype count) {
    QStringList marks;
    for (qsizetype i = 0; i < count; ++i) marks << QStringLiteral("?");
    return marks.join(QStringLiteral(", "));
}

}  // namespace

// Any kind other than Sqlite maps to the SQL Server dialect.
Dialect dialectOf(DatabaseKind kind) {
    return kind == DatabaseKind::Sqlite ? Dialect::Sqlite : Dialect::SqlServer;
}

// Any dialect other than SqlServer is served by the SQLite table.
QString sqlText(Dialect dialect, Statement statement) {
    return dialect == Dialect::SqlServer ? sqlServerText(statement) : sqliteText(statement);
}

QStringList sessionSetup(Dialect dialect, int timeoutSeconds) {
    if (dialect == Dialect::SqlServer) {
        // Without it the driver cuts large binary objects at 64 KiB. A held
        // lock must end the wait with its own error before the statement's
        // time-out (at most half of the exchange's) cancels it.
        const qint64 lockWaitMs = std::max<qint64>(500, qint64(timeoutSeconds) * 500 - 500);
        // 2147483647 is the largest 32-bit int, the widest TEXTSIZE that can be set.
        return {QStringLiteral("SET TEXTSIZE 2147483647"),
                QStringLiteral("SET LOCK_TIMEOUT %1").arg(lockWaitMs)};
    }
    // SQLite needs no setup statements, so the list is empty.
    return {};
}

QString quotedIdentifier(Dialect dialect, const QString& name) {
    // Any other character is let through, because doubling the closing quote keeps it inside the
    // identifier.
    if (name.isEmpty() || name.contains(QChar(0)))
        throw Error(QStringLiteral("Ugyldig navn på tabell eller kolonne: \"%1\"").arg(name));
    const QChar open = dialect == Dialect::SqlServer ? u'[' : u'"';
    const QChar close = dialect == Dialect::SqlServer ? u']' : u'"';
    QString quoted = name;
    // On SQL Server "a]b" becomes [a]]b]; on SQLite x"y becomes "x""y".
    quoted.replace(close, QString(2, close));
    return open + quoted + close;
}

qint64 largestInteger(Dialect dialect, QMetaType columnType) {
    // Any declared type on SQLite gives the 64-bit limit.
    if (dialect == Dialect::Sqlite) return std::numeric_limits<qint64>::max();
    // Signed types give their positive limit and unsigned ones their full range: Short gives
    // 32767, UInt gives 4294967295.
    switch (columnType.id()) {
        case QMetaType::SChar:
        case QMetaType::Char:
            return std::numeric_limits<qint8>::max();
        case QMetaType::UChar:
            return std::numeric_limits<quint8>::max();
        case QMetaType::Short:
            return std::numeric_limits<qint16>::max();
        case QMetaType::UShort:
            return std::numeric_limits<quint16>::max();
        case QMetaType::Int:
            return std::numeric_limits<qint32>::max();
        case QMetaType::UInt:
            return std::numeric_limits<quint32>::max();
        // LongLong, ULongLong and any non-integer type fall back to the 64-bit signed limit.
        default:
            return std::numeric_limits<qint64>::max();
    }
}

namespace {

// The WHERE clause that names one row by the values it was read with.
QString rowConditionsSql(Dialect dialect, const QList<RowCondition>& conditions) {
    // An empty list would leave no WHERE to name a row, so it is refused.
    if (conditions.isEmpty()) throw Error(QStringLiteral("Raden kan ikke identifiseres"));
    QStringList where;
    for (const RowCondition& c : conditions) {
        where << quotedIdentifier(dialect, c.column) +
                     (c.isNull ? QStringLiteral(" IS NULL") : QStringLiteral(" = ?"));
    }
    return where.join(QStringLiteral(" AND "));
}

}  // namespace

QString deleteOneRowSql(Dialect dialect, const QString& table, const QList<RowCondition>& conditions) {
    // The conditions are checked before the table name, so an empty list throws before a bad table
    // name would.
    const QString whereText = rowConditionsSql(dialect, conditions);
    const QString quotedTable = quotedIdentifier(dialect, table);
    // TOP (1) removes one row even when several rows hold the same values.
    if (dialect == Dialect::SqlServer)
        return QStringLiteral("DELETE TOP (1) FROM %1 WHERE %2").arg(quotedTable, whereText);
    // The subquery picks one matching rowid and only that row is deleted; both %1 marks receive
    // the table name.
    return QStringLiteral("DELETE FROM %1 WHERE rowid = (SELECT rowid FROM %1 WHERE %2 LIMIT 1)")
        .arg(quotedTable, whereText);
}

QString updateOneRowSql(Dialect dialect, const QString& table, const QStringList& setColumns,
                        const QList<RowCondition>& conditions) {
    // An UPDATE needs at least one assignment.
    if (setColumns.isEmpty()) throw Error(QStringLiteral("Ingen kolonner å oppdatere"));
    const QString whereText = rowConditionsSql(dialect, conditions);
    QStringList assignments;
    // Set columns {a} and conditions {id} give "UPDATE TOP (1) [t] SET [a] = ? WHERE [id] = ?":
    // the value for a binds first, then the value for id.
    for (const QString& c : setColumns) assignments << quotedIdentifier(dialect, c) + QStringLiteral(" = ?");
    const QString quotedTable = quotedIdentifier(dialect, table);
    if (dialect == Dialect::SqlServer) {
        return QStringLiteral("UPDATE TOP (1) %1 SET %2 WHERE %3")
            .arg(quotedTable, assignments.join(QStringLiteral(", ")), whereText);
    }
    // SQLite has no UPDATE ... LIMIT in its default build; pick the row by rowid.
    return QStringLiteral("UPDATE %1 SET %2 WHERE rowid = (SELECT rowid FROM %1 WHERE %3 LIMIT 1)")
        .arg(quotedTable, assignments.join(QStringLiteral(", ")), whereText);
}

QString insertRowSql(Dialect dialect, const QString& table, const QStringList& columns) {
    const QString quotedTable = quotedIdentifier(dialect, table);
    // With no columns every column takes its default value.
    if (columns.isEmpty()) return QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quotedTable);
    QStringList quoted;
    for (const QString& c : columns) quoted << quotedIdentifier(dialect, c);
    // Columns {a, b} on table t give "INSERT INTO [t] ([a], [b]) VALUES (?, ?)" on SQL Server.
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(quotedTable, quoted.join(QStringLiteral(", ")), placeholders(columns.size()));
}

}  // namespace tamrik::sql
