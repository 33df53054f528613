/*
 * Tests Query against a fresh SQLite file from SqliteTestDatabase, built from
 * kBinaryObjectWithExtra or a one-column table. A Query is made from a connection and SQL text,
 * optionally given setTable, setParameter or setRowLimit, then opened. It is then read through
 * typed accessors and atEnd/next/locate, or changed through append or edit, then setValue/setBytes
 * and post. The tests pin how post finds its row, when it refuses, how NULL differs from empty,
 * which reads throw, how locate matches and when a Transaction rolls back.
 */
#include "data/sql/Query.h"

#include <gtest/gtest.h>
#include <QDateTime>
#include <QFile>

#include "SqliteTestDatabase.h"
#include "data/sql/DatabaseError.h"
#include "data/sql/Dialect.h"

namespace tamrik::sql {
namespace {

using testing::SqliteTestDatabase;

// A BinaryObject table with one column the tool never sets, to see defaults.
const QStringList kBinaryObjectWithExtra = {QStringLiteral(
    "CREATE TABLE BinaryObject (BO_ID INTEGER, BO_TYPE TEXT COLLATE NOCASE, BO_DIRECTION INTEGER, "
    "BO_STATUS INTEGER DEFAULT 9, BO_DATETIME DATETIME, BO_OBJECT BLOB, BO_KILDE TEXT DEFAULT 'kasse')")};

// Writes through Connection::execute with named parameters, so a null QVariant id is stored as SQL
// NULL. BO_DATETIME and BO_KILDE are left out, so BO_KILDE takes its default 'kasse'.
void insertRow(Connection& c, const QVariant& id, int direction, int status, const QByteArray& object,
               const QString& type = QStringLiteral("TAMRIKPOS.INI")) {
    c.execute(QStringLiteral("INSERT INTO BinaryObject (BO_ID, BO_TYPE, BO_DIRECTION, BO_STATUS, BO_OBJECT) "
                             "VALUES (:id, :type, :dir, :status, :obj)"),
              {{"id", id}, {"type", type}, {"dir", direction}, {"status", status}, {"obj", object}});
}

// One row as allRows reads it; kilde shows whether the BO_KILDE default was kept.
struct Row {
    QVariant id;
    int direction;
    int status;
    QByteArray object;
    QString kilde;
};

// Reads every row ordered by rowid, which follows the order of the inserts here, so tests can
// index rows by insertRow call order.
std::vector<Row> allRows(Connection& c) {
    Query q(c, QStringLiteral("SELECT * FROM BinaryObject ORDER BY rowid"));
    q.open();
    std::vector<Row> rows;
    for (; !q.atEnd(); q.next()) {
        rows.push_back({q.value("BO_ID"), q.integer("BO_DIRECTION"), q.integer("BO_STATUS"),
                        q.bytes("BO_OBJECT"), q.text("BO_KILDE")});
    }
    return rows;
}

// Each case starts from its own empty database, so the single row read back is the one this case
// posted.
TEST(QueryTest, BinaryObjectsRoundTripWithNullAndEmptyToldApart) {
    struct Case {
        const char* name;
        QVariant object;  // null variant stands for SQL NULL
    };
    // Bytes vary along the whole MiB, so a cut-off or zero-filled read would not compare equal.
    const QByteArray mebibyte = [] {
        QByteArray b(1024 * 1024, '\0');
        for (int i = 0; i < b.size(); ++i) b[i] = char(i * 131 % 251);
        return b;
    }();
    const Case cases[] = {
        {"empty", QByteArray("")},
        {"one MiB", mebibyte},
        {"NULL", QVariant()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SqliteTestDatabase db(kBinaryObjectWithExtra);
        Query q(db.connection(), db.connection().sqlText(Statement::StoredSettingsFileRows));
        q.setTable(kBinaryObjectTable);
        q.open();
        // The table starts empty, so append and post create the only row.
        ASSERT_TRUE(q.isEmpty());
        q.append();
        q.setValue("BO_DIRECTION", 0);
        q.setValue("BO_TYPE", "TAMRIKPOS.INI");
        // A null QVariant typed as QByteArray asks for NULL in the column, not an empty blob.
        if (c.object.isNull()) {
            q.setValue("BO_OBJECT", QVariant(QMetaType::fromType<QByteArray>()));
        } else {
            q.setBytes("BO_OBJECT", c.object.toByteArray());
        }
        q.post();

        // A new Query on the same SQL reads what was stored, not the posting query's own values.
        Query read(db.connection(), q.sql());
        read.open();
        ASSERT_EQ(read.rowCount(), 1);
        EXPECT_EQ(read.isNull("BO_OBJECT"), c.object.isNull());
        // For NULL, toByteArray gives an empty array, so bytes() on NULL is expected empty too;
        // only isNull above tells the two apart.
        EXPECT_EQ(read.bytes("BO_OBJECT"), c.object.toByteArray());
    }
}

// c is declared after db and is initialized from it, so the order of these two members matters.
class EditPostTest : public ::testing::Test {
protected:
    SqliteTestDatabase db{kBinaryObjectWithExtra};
    Connection& c = db.connection();
};

TEST_F(EditPostTest, UpdatesExactlyTheRowReadAlsoWhenItsIdChanges) {
    insertRow(c, 12, 1, 0, "published");
    insertRow(c, 7, 0, 1, "old file");
    insertRow(c, 3, 0, 0, "other type", QStringLiteral("PRICES.DAT"));

    Query store(c, c.sqlText(Statement::StoredSettingsFileRows));
    store.setTable(kBinaryObjectTable);
    store.open();
    // Of the three rows, only the second insert (id 7) is returned, so it is the row being edited.
    ASSERT_EQ(store.rowCount(), 1);
    store.edit();
    store.setValue("BO_STATUS", 2);
    // Another statement runs on the connection while the row is edited.
    Query max(c, c.sqlText(Statement::MaxObjectId));
    max.open();
    // The highest BO_ID is 12, so the new id is 13.
    store.setValue("BO_ID", max.integer(0) + 1);
    store.setBytes("BO_OBJECT", "new file");
    store.post();
    EXPECT_EQ(store.integer("BO_ID"), 13);  // the query shows the posted values

    const std::vector<Row> rows = allRows(c);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].id, 12);
    EXPECT_EQ(rows[0].object, QByteArray("published"));
    // The row that had id 7 now has 13: post found it by the values it read, not by the new id.
    EXPECT_EQ(rows[1].id, 13);
    EXPECT_EQ(rows[1].status, 2);
    EXPECT_EQ(rows[1].object, QByteArray("new file"));
    EXPECT_EQ(rows[2].id, 3);
    EXPECT_EQ(rows[2].object, QByteArray("other type"));
}

// Both rows hold the same values in every column, and a post must change exactly one of them.
TEST_F(EditPostTest, OfTwoIndistinguishableRowsOnlyOneChanges) {
    insertRow(c, QVariant(), 0, 0, "first");
    insertRow(c, QVariant(), 0, 0, "second");
    Query store(c, c.sqlText(Statement::StoredSettingsFileRows));
    store.setTable(kBinaryObjectTable);
    store.open();
    ASSERT_EQ(store.rowCount(), 2);
    store.edit();
    store.setValue("BO_ID", 1);
    store.post();
    const std::vector<Row> rows = allRows(c);
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const Row& r) { return r.id == 1; }), 1);
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const Row& r) { return r.id.isNull(); }), 1);
}

TEST_F(EditPostTest, RowChangedSinceReadingFailsInsteadOfHittingAnother) {
    insertRow(c, 7, 0, 0, "file");
    Query store(c, c.sqlText(Statement::StoredSettingsFileRows));
    store.setTable(kBinaryObjectTable);
    store.open();
    // The row's id changes from 7 to 8 behind the opened query, so it no longer matches what was
    // read.
    c.execute(QStringLiteral("UPDATE BinaryObject SET BO_ID = 8"));
    store.edit();
    store.setValue("BO_STATUS", 2);
    EXPECT_THROW(store.post(), DatabaseError);
    // Status is still 0, so the failed post wrote nothing.
    EXPECT_EQ(allRows(c)[0].status, 0);
}

TEST_F(EditPostTest, AppendSetsOnlyTheColumnsSetAndLeavesDefaults) {
    Query store(c, c.sqlText(Statement::StoredSettingsFileRows));
    store.setTable(kBinaryObjectTable);
    store.open();
    store.append();
    store.setValue("BO_ID", 1);
    store.setValue("BO_DIRECTION", 0);
    store.setValue("BO_DATETIME", QDateTime(QDate(2024, 5, 17), QTime(12, 30)));
    store.post();
    const std::vector<Row> rows = allRows(c);
    ASSERT_EQ(rows.size(), 1u);
    // 9 and 'kasse' are the schema defaults: the insert leaves out the columns that were never set
    // rather than writing NULL.
    EXPECT_EQ(rows[0].status, 9);
    EXPECT_EQ(rows[0].kilde, QStringLiteral("kasse"));
}

TEST_F(EditPostTest, HostileTextIsStoredAsAValue) {
    const QString hostile = QStringLiteral("x'); DROP TABLE BinaryObject; --");
    Query store(c, c.sqlText(Statement::StoredSettingsFileRows));
    store.setTable(kBinaryObjectTable);
    store.open();
    store.append();
    store.setValue("BO_TYPE", hostile);
    store.post();
    // The read finds the value through a parameter, and that it runs at all shows BinaryObject
    // still exists.
    Query read(c, QStringLiteral("SELECT BO_TYPE FROM BinaryObject WHERE BO_TYPE = :t"));
    read.setParameter("t", hostile);
    read.open();
    ASSERT_FALSE(read.isEmpty());
    EXPECT_EQ(read.text("BO_TYPE"), hostile);
}

TEST(QueryTest, ReadingNullAsTextOrIntegerIsAnError) {
    SqliteTestDatabase db(kBinaryObjectWithExtra);
    insertRow(db.connection(), QVariant(), 0, 0, "x");
    // The only BO_ID is NULL, so the maximum is one row holding NULL.
    Query q(db.connection(), db.connection().sqlText(Statement::MaxObjectId));
    q.open();
    ASSERT_FALSE(q.isEmpty());
    EXPECT_TRUE(q.isNull(0));
    EXPECT_THROW(q.integer(0), Error);
    EXPECT_THROW(q.text(0), Error);
    EXPECT_THROW(q.value("no_such_column"), Error);
}

// 5000000000 is above 2147483647, the largest 32-bit int, so integer must throw rather than return
// a cut value.
TEST(QueryTest, AnIntegerBeyond32BitsIsReadWholeOrRefusedNeverCut) {
    SqliteTestDatabase db({QStringLiteral("CREATE TABLE t (n INTEGER)")});
    db.connection().execute("INSERT INTO t VALUES (5000000000)");
    Query q(db.connection(), "SELECT n FROM t");
    q.open();
    EXPECT_EQ(q.integer64("n"), 5000000000);
    EXPECT_THROW(q.integer("n"), Error);
}

TEST(QueryTest, ARowLimitReadsNoFurtherRows) {
    SqliteTestDatabase db({QStringLiteral("CREATE TABLE t (n INTEGER)")});
    db.connection().execute("INSERT INTO t VALUES (1), (2), (3)");
    Query q(db.connection(), "SELECT n FROM t ORDER BY n");
    q.setRowLimit(2);
    q.open();
    EXPECT_EQ(q.rowCount(), 2);
    // A limit of 0 means no limit, and reopening applies the new setting: all 3 rows.
    q.setRowLimit(0);
    q.open();
    EXPECT_EQ(q.rowCount(), 3);
}

TEST(QueryTest, LocateComparesWholeValuesWithOrWithoutCase) {
    SqliteTestDatabase db({QStringLiteral("CREATE TABLE t (dept TEXT, till TEXT)")});
    // Rows in order: (10,a1), (10,A1), (10,a12), (11,b).
    for (auto [d, k] : {std::pair{"10", "a1"}, {"10", "A1"}, {"10", "a12"}, {"11", "b"}}) {
        db.connection().execute(QStringLiteral("INSERT INTO t VALUES (:d, :k)"), {{"d", d}, {"k", k}});
    }
    Query q(db.connection(), QStringLiteral("SELECT dept, till FROM t ORDER BY rowid"));
    q.open();
    q.next();
    q.next();
    q.next();                                                                // on "11","b"
    // No till equals "a", even without case, and a12 does not count as a prefix match.
    EXPECT_FALSE(q.locate("dept", "10", "till", "a", Qt::CaseInsensitive));  // no prefix match
    EXPECT_EQ(q.text("till"), QStringLiteral("b"));                          // current row kept
    // Column names are matched without case; the case-sensitive search finds the second row.
    ASSERT_TRUE(q.locate("DEPT", "10", "TILL", "A1", Qt::CaseSensitive));
    EXPECT_EQ(q.text("till"), QStringLiteral("A1"));
    ASSERT_TRUE(q.locate("dept", "10", "till", "A1", Qt::CaseInsensitive));
    // The current row was A1, yet a1 comes back, so the search starts from the first row.
    EXPECT_EQ(q.text("till"), QStringLiteral("a1"));  // the first in row order
}

TEST(QueryTest, NamedParameterAndDriverMessageUnchanged) {
    SqliteTestDatabase db({QStringLiteral("CREATE TABLE t (n INTEGER)")});
    db.connection().execute(QStringLiteral("INSERT INTO t VALUES (1), (2), (3)"));
    Query q(db.connection(), QStringLiteral("SELECT n FROM t WHERE n >= :min ORDER BY n"));
    q.setParameter("min", 2);
    q.open();
    // :min is 2, so rows 2 and 3 match, and open leaves the query on the first of them.
    EXPECT_EQ(q.rowCount(), 2);
    EXPECT_EQ(q.integer("n"), 2);

    Query missing(db.connection(), QStringLiteral("SELECT * FROM Nope"));
    try {
        missing.open();
        FAIL() << "no error";
    } catch (const DatabaseError& e) {
        // The message is SQLite's own text, passed through unchanged.
        EXPECT_EQ(e.message(), QStringLiteral("no such table: Nope"));
    }
}

TEST(QueryTest, TransactionRollsBackUnlessCommitted) {
    SqliteTestDatabase db({QStringLiteral("CREATE TABLE t (n INTEGER)")});
    Connection& c = db.connection();
    {
        // This Transaction ends in its destructor without commit, so the insert of 1 is rolled
        // back.
        Transaction t(c);
        c.execute(QStringLiteral("INSERT INTO t VALUES (1)"));
    }
    {
        Transaction t(c);
        c.execute(QStringLiteral("INSERT INTO t VALUES (2)"));
        t.commit();
    }
    Query q(c, QStringLiteral("SELECT n FROM t"));
    q.open();
    ASSERT_EQ(q.rowCount(), 1);
    EXPECT_EQ(q.integer("n"), 2);
}

}  // namespace
}  // namespace tamrik::sql
