#include <gtest/gtest.h>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <memory>

#include "data/sql/Connection.h"
#include "data/sql/OdbcDriver.h"
#include "fleet/SqliteDatabase.h"
#include "testsupport/TdsTestServer.h"

namespace tamrik::sql {
namespace {

using tamrik::testing::TdsTestServer;

// A till's BinaryObject with the column types a SQL Server till may use,
// served by the test server and reached through FreeTDS: what the driver
// is told about each column, which writes SQL Server refuses, and how it
// compares text.
class TdsServerTypesTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!TdsTestServer::available()) GTEST_SKIP() << TdsTestServer::kUnavailable;
        ASSERT_TRUE(dir_.isValid());
        tools::createSqliteDatabase(
            dir_.filePath(QStringLiteral("kasse.db")),
            {QStringLiteral("CREATE TABLE BinaryObject (BO_ID SMALLINT NOT NULL, BO_TYPE CHAR(20) NOT NULL, "
                            "BO_DIRECTION BIT, BO_STATUS TINYINT, BO_DATETIME DATETIME, BO_OBJECT IMAGE, "
                            "BO_Merknad VARCHAR(12), BO_Navn NVARCHAR(10), BO_Antall INT, BO_Stor BIGINT, "
                            "BO_Pris DECIMAL(9,2), BO_Vekt FLOAT, BO_Belop MONEY, BO_Aktiv BIT)"),
             QStringLiteral(
                 "INSERT INTO BinaryObject VALUES (7, 'TAMRIKPOS.INI', 0, 1, '2024-01-02 03:04:05.000', "
                 "x'00', 'Kasse Ås', 'Blåbær', 12, 5000000000, 1234.5, 0.25, 19.99, 1)")});
        server_ = std::make_unique<TdsTestServer>(dir_.path());
        ConnectionSettings s = server_->loginTo(QStringLiteral("kasse"));
        s.odbcDriver = QLatin1String(kFreeTdsDriver);
        connection_ = std::make_unique<Connection>(s);
        connection_->open();
    }

    // Runs `sql` with positional values; the server's error number, 0 when it ran.
    int run(const QString& sql, const QVariantList& values, int* rowsAffected = nullptr) {
        QSqlQuery query(connection_->database());
        query.setForwardOnly(true);  // as the product reads: no server cursor
        EXPECT_TRUE(query.prepare(sql)) << query.lastError().text().toStdString();
        for (const QVariant& v : values) query.addBindValue(v);
        if (!query.exec()) {
            lastError_ = query.lastError().text();
            return query.lastError().nativeErrorCode().toInt();
        }
        if (rowsAffected) *rowsAffected = query.numRowsAffected();
        return 0;
    }

    QVariant stored(const QString& column, int id) {
        QSqlQuery query(connection_->database());
        query.setForwardOnly(true);  // as the product reads: no server cursor
        query.exec(
            QStringLiteral("SELECT * FROM BinaryObject WHERE BO_DIRECTION=0 AND BO_TYPE='TAMRIKPOS.INI'"));
        while (query.next()) {
            if (query.value(QStringLiteral("BO_ID")).toInt() == id) return query.value(column);
        }
        return {};
    }

    QTemporaryDir dir_;
    std::unique_ptr<TdsTestServer> server_;
    std::unique_ptr<Connection> connection_;
    QString lastError_;
};

TEST_F(TdsServerTypesTest, ColumnsAreDescribedAsDeclared) {
    QSqlQuery query(connection_->database());
    query.setForwardOnly(true);  // as the product reads: no server cursor
    ASSERT_TRUE(query.exec(
        QStringLiteral("SELECT * FROM BinaryObject WHERE BO_DIRECTION=0 AND BO_TYPE='TAMRIKPOS.INI'")))
        << query.lastError().text().toStdString();
    ASSERT_TRUE(query.next());
    struct Expected {
        const char* column;
        QMetaType::Type type;
        int length;     // -1: not checked
        int precision;  // -1: not checked
        bool required;
        QVariant value;
    };
    const Expected expected[] = {
        {"BO_ID", QMetaType::Short, -1, -1, true, 7},
        {"BO_TYPE", QMetaType::QString, 20, -1, true, QStringLiteral("TAMRIKPOS.INI       ")},
        // (QODBC takes both bit and tinyint as unsigned int.)
        {"BO_DIRECTION", QMetaType::UInt, -1, -1, false, 0},
        {"BO_STATUS", QMetaType::UInt, -1, -1, false, 1},
        {"BO_DATETIME", QMetaType::QDateTime, -1, -1, false, QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5))},
        {"BO_Merknad", QMetaType::QString, 12, -1, false, QStringLiteral("Kasse Ås")},
        {"BO_Navn", QMetaType::QString, 10, -1, false, QStringLiteral("Blåbær")},
        {"BO_Antall", QMetaType::Int, -1, -1, false, 12},
        {"BO_Stor", QMetaType::LongLong, -1, -1, false, 5000000000LL},
        {"BO_Pris", QMetaType::Double, 9, 2, false, 1234.5},
        {"BO_Vekt", QMetaType::Double, -1, -1, false, 0.25},
        {"BO_Belop", QMetaType::Double, -1, 4, false, 19.99},
    };
    const QSqlRecord record = query.record();
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.column);
        const QSqlField field = record.field(QLatin1String(e.column));
        EXPECT_EQ(field.metaType().id(), int(e.type)) << field.metaType().name();
        if (e.length >= 0) {
            EXPECT_EQ(field.length(), e.length);
        }
        if (e.precision >= 0) {
            EXPECT_EQ(field.precision(), e.precision);
        }
        EXPECT_EQ(field.requiredStatus() == QSqlField::Required, e.required);
        EXPECT_EQ(query.value(QLatin1String(e.column)).toString(), e.value.toString());
    }
}

// What SQL Server refuses on INSERT and UPDATE, with its error numbers; and
// what it converts instead.
TEST_F(TdsServerTypesTest, WritesAreCheckedAgainstTheColumn) {
    struct Case {
        const char* name;
        const char* column;
        QVariant value;
        int error;          // 0: stored
        QVariant storedAs;  // when stored
    };
    const Case cases[] = {
        {"smallint beyond its range", "BO_ID", 32768, 220, {}},
        {"text into smallint", "BO_ID", QStringLiteral("sju"), 245, {}},
        {"digits into smallint", "BO_ID", QStringLiteral("42"), 0, 42},
        {"tinyint below zero", "BO_STATUS", -1, 220, {}},
        {"any number into bit is 1", "BO_Aktiv", 2, 0, 1},
        {"text longer than char(20)", "BO_TYPE", QString(300, QLatin1Char('X')), 2628, {}},
        {"trailing blanks beyond char(20) are cut", "BO_TYPE",
         QStringLiteral("TAMRIKPOS.INI") + QString(30, QLatin1Char(' ')), 0,
         QStringLiteral("TAMRIKPOS.INI       ")},
        {"text longer than varchar(12)", "BO_Merknad", QStringLiteral("Kasse på Åsane"), 2628, {}},
        {"text longer than nvarchar(10)", "BO_Navn", QStringLiteral("Blåbærsyltetøy"), 2628, {}},
        {"text into int", "BO_Antall", QStringLiteral("mange"), 245, {}},
        {"text into datetime", "BO_DATETIME", QStringLiteral("i går"), 241, {}},
        {"text into decimal", "BO_Pris", QStringLiteral("gratis"), 8114, {}},
        {"decimal(9,2) beyond its precision", "BO_Pris", 12345678.0, 8115, {}},
        {"NULL into a NOT NULL column", "BO_TYPE", QVariant(QMetaType(QMetaType::QString)), 515, {}},
    };
    int id = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++id;
        const bool idColumn = QLatin1String(c.column) == QLatin1String("BO_ID");
        const QString sql =
            idColumn ? QStringLiteral(
                           "INSERT INTO [BinaryObject] ([BO_ID], [BO_TYPE], [BO_DIRECTION]) VALUES (?, ?, ?)")
            : QLatin1String(c.column) == QLatin1String("BO_TYPE")
                ? QStringLiteral(
                      "INSERT INTO [BinaryObject] ([BO_ID], [BO_DIRECTION], [BO_TYPE]) VALUES (?, ?, ?)")
                : QStringLiteral(
                      "INSERT INTO [BinaryObject] ([BO_ID], [BO_TYPE], [BO_DIRECTION], [%1]) VALUES (?, ?, "
                      "?, ?)")
                      .arg(QLatin1String(c.column));
        QVariantList values;
        if (idColumn)
            values = {c.value, QStringLiteral("TAMRIKPOS.INI"), false};
        else if (QLatin1String(c.column) == QLatin1String("BO_TYPE"))
            values = {id, false, c.value};
        else
            values = {id, QStringLiteral("TAMRIKPOS.INI"), false, c.value};
        const int error = run(sql, values);
        EXPECT_EQ(error, c.error) << lastError_.toStdString();
        if (c.error == 0) {
            const int storedId = idColumn ? c.value.toInt() : id;
            EXPECT_EQ(stored(QLatin1String(c.column), storedId).toString(), c.storedAs.toString());
        }
    }
    // UPDATE is checked as INSERT is.
    EXPECT_EQ(
        run(QStringLiteral("UPDATE TOP (1) [BinaryObject] SET [BO_ID] = ? WHERE [BO_ID] = ?"), {40000, 7}),
        220);
}

// ANSI padding and Latin1_General_CI_AS: trailing blanks and letter case
// (æøå too) do not tell values apart; accents do.
TEST_F(TdsServerTypesTest, TextComparesAsTheCollationDoes) {
    struct Case {
        const char* name;
        QString column;
        QString value;
        int rows;
    };
    const Case cases[] = {
        {"the padded char(20) value without its blanks", QStringLiteral("BO_TYPE"),
         QStringLiteral("TAMRIKPOS.INI"), 1},
        {"other letter case", QStringLiteral("BO_TYPE"), QStringLiteral("TamrikPOS.ini "), 1},
        {"Norwegian letters in other case", QStringLiteral("BO_Merknad"), QStringLiteral("KASSE ÅS"), 1},
        {"trailing blanks on varchar", QStringLiteral("BO_Merknad"), QStringLiteral("Kasse Ås  "), 1},
        {"another accent", QStringLiteral("BO_Merknad"), QStringLiteral("Kasse As"), 0},
        {"leading blanks count", QStringLiteral("BO_Merknad"), QStringLiteral(" Kasse Ås"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int rows = -1;
        EXPECT_EQ(run(QStringLiteral("UPDATE TOP (1) [BinaryObject] SET [BO_STATUS] = ? WHERE [%1] = ?")
                          .arg(c.column),
                      {1, c.value}, &rows),
                  0)
            << lastError_.toStdString();
        EXPECT_EQ(rows, c.rows);
    }
    // The fetch's own comparison: a row the till wrote in other letter case.
    EXPECT_EQ(
        run(QStringLiteral(
                "UPDATE TOP (1) [BinaryObject] SET [BO_TYPE] = ?, [BO_DIRECTION] = ? WHERE [BO_ID] = ?"),
            {QStringLiteral("TamrikPOS.ini"), true, 7}),
        0);
    QSqlQuery fetch(connection_->database());
    fetch.setForwardOnly(true);  // as the product reads: no server cursor
    ASSERT_TRUE(
        fetch.exec(QStringLiteral("SELECT BO_OBJECT from binaryObject (NOLOCK) where bo_type = "
                                  "'TAMRIKPOS.INI' AND BO_DIRECTION=1 AND BO_STATUS=0")));
    EXPECT_FALSE(fetch.next()) << "BO_STATUS is 1";
    EXPECT_EQ(
        run(QStringLiteral("UPDATE TOP (1) [BinaryObject] SET [BO_STATUS] = ? WHERE [BO_ID] = ?"), {0, 7}),
        0);
    ASSERT_TRUE(
        fetch.exec(QStringLiteral("SELECT BO_OBJECT from binaryObject (NOLOCK) where bo_type = "
                                  "'TAMRIKPOS.INI' AND BO_DIRECTION=1 AND BO_STATUS=0")));
    EXPECT_TRUE(fetch.next()) << "the till's row in other letter case was not found";
}

}  // namespace
}  // namespace tamrik::sql
