/*
 * Drives TillLink through FreeTDS against a TDS test server. It checks that settings files fetched
 * from a till's BinaryObject table, and stored into it, keep every byte, and that row numbers hold
 * up under two concurrent writers and under narrow column types. It also checks that wrong
 * passwords, silent or slow servers, network stalls and held locks end in errors within the till's
 * time-out. Each test makes its own TdsTillFolder, passing server knobs where needed, and creates
 * databases on demand. A link must connectToTill before it fetches or stores. Rows are planted and
 * checked through a separate direct connection, not through the link.
 */
#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QFile>
#include <functional>
#include <set>
#include <thread>

#include "TdsTillFixture.h"
#include "data/SettingsFileBytes.h"
#include "data/TillLink.h"
#include "data/sql/DatabaseError.h"
#include "data/sql/Query.h"

namespace tamrik {
namespace {

using testing::TdsTestServer;
using testing::TdsTillFolder;

// The till link over FreeTDS against the TDS test server: what a till's
// SQL Server sends and takes, byte for byte.
class TillLinkOverTdsTest : public ::testing::Test {
protected:
    // Every test needs the external server; when it is absent the tests are skipped rather than
    // failed.
    void SetUp() override {
        if (!TdsTestServer::available()) GTEST_SKIP() << TdsTestServer::kUnavailable;
    }
};

// A settings file of about `size` bytes: CRLF lines with Norwegian letters.
QByteArray settingsBytes(qsizetype size) {
    QByteArray bytes;
    // Lines are appended until the size is reached or passed, then cut back, so the result is
    // exactly size bytes even if the last line is cut mid-way. The spare 64 bytes cover the last
    // line's overshoot before the cut; for size 0 even the header is cut away.
    bytes.reserve(size + 64);
    bytes += "[Generelt]\r\n";
    for (int i = 0; bytes.size() < size; ++i) {
        bytes += "Innstilling" + QByteArray::number(i) + "=Verdi \xe6\xf8\xe5 " + QByteArray::number(i * 7) +
                 "\r\n";
    }
    bytes.truncate(size);
    return bytes;
}

// Plants the till's published file as row 5 with direction 1 and status 0. The object is bound as
// a parameter, so a null QByteArray variant binds SQL NULL and bytes bind as binary.
void publish(const sql::ConnectionSettings& direct, const QVariant& object) {
    sql::Connection c(direct);
    c.open();
    c.execute(QStringLiteral("INSERT INTO BinaryObject (BO_ID, BO_TYPE, BO_DIRECTION, BO_STATUS, BO_OBJECT) "
                             "VALUES (5, 'TAMRIKPOS.INI', 1, 0, :o)"),
              {{QStringLiteral("o"), object}});
}

// If the open fails, the test is marked failed but readAll still returns an empty array, so the
// size check that follows reports the mismatch.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

// One database per case; its name is both the database name and the trace label.
struct FetchCase {
    const char* name;
    const char* objectType;  // the column's declared type: varbinary(max) or image on the wire
    qsizetype size;          // -1: NULL
};

void expectFetchedWhole(const std::vector<FetchCase>& cases) {
    TdsTillFolder folder;
    TillLink link = folder.makeLink();
    for (const FetchCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh database per case, with BO_OBJECT declared as the case's type, so varbinary(max)
        // and image are each tried empty, NULL and large.
        folder.newDatabase(QLatin1String(c.name),
                           {QStringLiteral("CREATE TABLE BinaryObject (BO_ID INTEGER, BO_TYPE VARCHAR(50), "
                                           "BO_DIRECTION INTEGER, BO_STATUS INTEGER, BO_DATETIME DATETIME, "
                                           "BO_OBJECT %1)")
                                .arg(QLatin1String(c.objectType))});
        // The -1 case expects empty bytes and publishes a typed NULL. Should an empty array be
        // null, it is swapped for "", so a zero-size case publishes an empty object, not NULL.
        const QByteArray bytes = c.size < 0 ? QByteArray() : settingsBytes(c.size);
        publish(folder.direct(QLatin1String(c.name)),
                c.size < 0 ? QVariant(QMetaType(QMetaType::QByteArray))
                           : QVariant(bytes.isNull() ? QByteArray("") : bytes));

        // One link serves all cases and reconnects to each case's database in turn.
        link.connectToTill(folder.till(QLatin1String(c.name)));
        const QStringList lines = link.fetchSettingsFile();
        // The scratch file holds exactly the bytes the till published.
        const QByteArray scratch = fileBytes(folder.applicationFolder() + TillLink::kScratchFileName);
        // Sizes are compared first so a mismatch reports two numbers, and == in EXPECT_TRUE avoids
        // printing megabytes of bytes on failure.
        EXPECT_EQ(scratch.size(), bytes.size());
        EXPECT_TRUE(scratch == bytes);
        // The returned lines must equal the published bytes decoded as windows-1252; a NULL object
        // yields the same lines as empty bytes.
        EXPECT_EQ(lines, SettingsFileBytes::decode(bytes, QStringLiteral("windows-1252")));
    }
}

TEST_F(TillLinkOverTdsTest, FetchesPublishedFilesWholeAtEverySizeAndNull) {
    // Each column type is tried with 0 bytes, with NULL and with 1 << 20 = 1,048,576 bytes.
    expectFetchedWhole({{"tom", "BLOB", 0},
                        {"null", "BLOB", -1},
                        {"en_mib", "BLOB", 1 << 20},
                        {"image_tom", "IMAGE", 0},
                        {"image_null", "IMAGE", -1},
                        {"image_en_mib", "IMAGE", 1 << 20}});
}

TEST_F(TillLinkOverTdsTest, FetchesAFiftyMebibyteFileWhole) {
    // 50 << 20 = 52,428,800 bytes in one object.
    expectFetchedWhole({{"femti_mib", "BLOB", 50 << 20}});
}

TEST_F(TillLinkOverTdsTest, TwoWritersStoringAtOnceNeverShareANumber) {
    TdsTillFolder folder;
    folder.newDatabase(QStringLiteral("kasse"));
    constexpr int kStoresEach = 8;
    // Each thread fills only its own slot of ids and failures, so no locking is needed; both are
    // read after the joins.
    std::vector<int> ids[2];
    std::string failures[2];
    const auto writer = [&](int w) {
        try {
            // Each thread builds its own link, so the two writers race on the server rather than
            // on one client object.
            TillLink link = folder.makeLink();
            link.connectToTill(folder.till(QStringLiteral("kasse")));
            for (int i = 0; i < kStoresEach; ++i) {
                ids[w].push_back(
                    link.storeSettingsFile(
                            {QStringLiteral("[Skriver%1]").arg(w), QStringLiteral("Runde=%1").arg(i)}, false)
                        .id);
            }
        } catch (const Error& e) {
            // Errors are kept as text instead of escaping the thread, where an uncaught exception
            // would call std::terminate.
            failures[w] = e.message().toStdString();
        }
    };
    std::thread first(writer, 0), second(writer, 1);
    first.join();
    second.join();
    EXPECT_EQ(failures[0], "");
    EXPECT_EQ(failures[1], "");
    // Sixteen distinct numbers in the union prove that no id was handed to both writers.
    std::set<int> all(ids[0].begin(), ids[0].end());
    all.insert(ids[1].begin(), ids[1].end());
    EXPECT_EQ(all.size(), size_t(2 * kStoresEach)) << "a number was taken twice";

    // The one row left for the till carries the last number given.
    sql::Connection direct(folder.direct(QStringLiteral("kasse")));
    direct.open();
    // Rows toward the till have BO_DIRECTION 0; sixteen stores must leave just one such row.
    sql::Query rows(direct, QStringLiteral("SELECT BO_ID FROM BinaryObject WHERE BO_DIRECTION=0"));
    rows.open();
    ASSERT_EQ(rows.rowCount(), 1);
    // The set's last element is its largest id, which the last store to run left on the row.
    EXPECT_EQ(rows.integer(0), *all.rbegin());
}

TEST_F(TillLinkOverTdsTest, StoreRewritesTheLeftRowAndKeepsColumnsItDoesNotKnow) {
    TdsTillFolder folder;
    // BO_ID is BIGINT and an extra column the link does not name is added. The PRISFIL.CSV row at
    // 4000000000, beyond a 32-bit int, holds the table's highest number.
    folder.newDatabase(
        QStringLiteral("kasse"),
        {QStringLiteral(
             "CREATE TABLE BinaryObject (BO_ID BIGINT, BO_TYPE VARCHAR(50), BO_DIRECTION INTEGER, "
             "BO_STATUS INTEGER, BO_DATETIME DATETIME, BO_OBJECT IMAGE, \"BO_Størrelse\" INTEGER)"),
         QStringLiteral(
             "INSERT INTO BinaryObject VALUES (7, 'TAMRIKPOS.INI', 0, 1, '2024-01-02 03:04:05.000', "
             "x'6f6c64', 42)"),
         QStringLiteral("INSERT INTO BinaryObject VALUES (4000000000, 'PRISFIL.CSV', 0, 1, NULL, x'', 1)")});
    TillLink link = folder.makeLink();
    link.connectToTill(folder.till(QStringLiteral("kasse")));
    const QStringList lines = {QStringLiteral("[Kvittering]"),
                               QStringLiteral("Bunntekst=Velkommen til Ærlige Øystein på Åsen")};
    // The next number is one past the highest over all rows of any type, 4000000000 + 1, so ids
    // must be carried as 64-bit.
    EXPECT_EQ(link.storeSettingsFile(lines, true).id, 4000000001LL);

    sql::Connection direct(folder.direct(QStringLiteral("kasse")));
    direct.open();
    // Row 7 is rewritten in place rather than joined by a second row, which is why one row is
    // found and BO_Størrelse still reads 42.
    sql::Query row(direct, QStringLiteral("SELECT * FROM BinaryObject WHERE BO_TYPE = 'TAMRIKPOS.INI'"));
    row.open();
    ASSERT_EQ(row.rowCount(), 1);
    EXPECT_EQ(row.value(QStringLiteral("BO_Størrelse")).toInt(), 42);
    EXPECT_EQ(row.text(QStringLiteral("BO_TYPE")), QStringLiteral("TAMRIKPOS.INI"));
    EXPECT_EQ(row.integer(QStringLiteral("BO_DIRECTION")), 0);
    // With true passed to the store, the status reads 2 where the old row had 1, and a date is now
    // set where the planted row had one too.
    EXPECT_EQ(row.integer(QStringLiteral("BO_STATUS")), 2);
    EXPECT_FALSE(row.isNull(QStringLiteral("BO_DATETIME")));
    // The stored object must equal the lines encoded as windows-1252, the same encoding the fetch
    // decodes with.
    EXPECT_EQ(row.bytes(QStringLiteral("BO_OBJECT")),
              SettingsFileBytes::encode(lines, QStringLiteral("windows-1252")));
}

// A till whose BinaryObject is declared as some SQL Servers have it:
// smallint numbers, a char(20) type padded with blanks, a bit direction.
const QString kNarrowTill = QStringLiteral(
    "CREATE TABLE BinaryObject (BO_ID SMALLINT NOT NULL, BO_TYPE CHAR(20) NOT NULL, BO_DIRECTION BIT NOT "
    "NULL, "
    "BO_STATUS SMALLINT, BO_DATETIME DATETIME, BO_OBJECT IMAGE)");

TEST_F(TillLinkOverTdsTest, ATillWithNarrowColumnsTakesOneStoreAfterAnother) {
    TdsTillFolder folder;
    folder.newDatabase(QStringLiteral("kasse"), {kNarrowTill});
    TillLink link = folder.makeLink();
    link.connectToTill(folder.till(QStringLiteral("kasse")));
    // The second store finds the first one's row by its padded BO_TYPE and rewrites it.
    const QStringList first = {QStringLiteral("[A]"), QStringLiteral("b=første")};
    const QStringList second = {QStringLiteral("[A]"), QStringLiteral("b=andre på Ås")};
    // On an empty table the first number is 1, and the second store takes one past it.
    EXPECT_EQ(link.storeSettingsFile(first, false).id, 1);
    EXPECT_EQ(link.storeSettingsFile(second, true).id, 2);

    sql::Connection direct(folder.direct(QStringLiteral("kasse")));
    direct.open();
    sql::Query rows(direct, QStringLiteral("SELECT * FROM BinaryObject"));
    rows.open();
    ASSERT_EQ(rows.rowCount(), 1);
    EXPECT_EQ(rows.integer(QStringLiteral("BO_ID")), 2);
    // CHAR(20) pads TAMRIKPOS.INI, 13 characters, with 7 blanks, yet the second store still finds
    // and rewrites that row.
    EXPECT_EQ(rows.text(QStringLiteral("BO_TYPE")), QStringLiteral("TAMRIKPOS.INI       "));
    EXPECT_EQ(rows.integer(QStringLiteral("BO_STATUS")), 2);
    EXPECT_EQ(rows.bytes(QStringLiteral("BO_OBJECT")),
              SettingsFileBytes::encode(second, QStringLiteral("windows-1252")));
}

TEST_F(TillLinkOverTdsTest, ASmallintNumberAtItsLargestStopsTheStoreWithTheToolsOwnMessage) {
    TdsTillFolder folder;
    folder.newDatabase(
        QStringLiteral("kasse"),
        {kNarrowTill, QStringLiteral("INSERT INTO BinaryObject VALUES (32767, 'PRISFIL.CSV', 1, 1, "
                                     "NULL, x'00')")});
    TillLink link = folder.makeLink();
    link.connectToTill(folder.till(QStringLiteral("kasse")));
    try {
        // The planted row already holds 32767, smallint's largest value, so the next number cannot
        // be stored.
        link.storeSettingsFile({QStringLiteral("[A]"), QStringLiteral("b=c")}, false);
        FAIL() << "stored past smallint's largest number";
    } catch (const Error& e) {
        // The message must be the link's own, telling the ceiling, rather than a bare server
        // error.
        EXPECT_TRUE(e.message().contains(QStringLiteral("kan ikke bli større enn 32767")))
            << e.message().toStdString();
    }
    sql::Connection direct(folder.direct(QStringLiteral("kasse")));
    direct.open();
    sql::Query rows(direct, QStringLiteral("SELECT BO_ID FROM BinaryObject"));
    rows.open();
    // Only the planted row remains, so the refused store left nothing behind.
    EXPECT_EQ(rows.rowCount(), 1) << "a row was stored";
}

TEST_F(TillLinkOverTdsTest, WrongPasswordGivesTheServersMessageAndShowsThePasswordNowhere) {
    TdsTillFolder folder;
    folder.newDatabase(QStringLiteral("kasse"));
    const QString wrong = QStringLiteral("Feil-Passord-77");
    TillRow till = folder.till(QStringLiteral("kasse"));
    // Only the password is changed; every other setting of the till row stays as the folder gives
    // it.
    till.Ikk_Passord = wrong;
    TillLink link = folder.makeLink();
    try {
        link.connectToTill(till);
        FAIL() << "a wrong password was let in";
    } catch (const sql::DatabaseError& e) {
        // The server's own login text is passed on, while neither the wrong password nor the real
        // one appears in the message.
        EXPECT_TRUE(e.message().contains(QStringLiteral("Login failed for user 'tamrik_test'")))
            << e.message().toStdString();
        EXPECT_FALSE(e.message().contains(wrong));
        EXPECT_FALSE(e.message().contains(QLatin1String(TdsTestServer::kPassword)));
    }
    // The server's error output must hold neither password either.
    const QString serverLog = folder.server().errorOutput();
    EXPECT_FALSE(serverLog.contains(wrong));
    EXPECT_FALSE(serverLog.contains(QLatin1String(TdsTestServer::kPassword)));
}

TEST_F(TillLinkOverTdsTest, ATillThatStopsAnsweringOrAnswersLateGivesUpAtItsTimeOut) {
    struct Case {
        const char* knob;
        const char* value;
        bool store;  // else a fetch
    };
    // Silent: never a word after login. Slow: answers each request after
    // 30 s, so the driver cancels (attention). Late: answers every request,
    // each 700 ms late; an update's dozen statements add up past the
    // time-out, which bounds the whole exchange with the till.
    const Case cases[] = {
        {"--silent", "stille", false}, {"--delay", "treg=30000", false}, {"--delay", "sen=700", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // The database is named by the value's part before '=': stille, treg and sen.
        const QString database = QString::fromLatin1(c.value).section(QLatin1Char('='), 0, 0);
        // Each case starts its own folder with that case's knob and value.
        TdsTillFolder folder({QLatin1String(c.knob), QLatin1String(c.value)});
        folder.newDatabase(database);
        // Set before makeLink, which hands the configuration to the link, so the link gets a
        // two-second time-out.
        folder.configuration.tillTimeoutSeconds = 2;
        TillLink link = folder.makeLink();
        QElapsedTimer timer;
        timer.start();
        try {
            link.connectToTill(folder.till(database));
            if (c.store) {
                link.storeSettingsFile({QStringLiteral("[A]"), QStringLiteral("b=c")}, false);
            } else {
                link.fetchSettingsFile();
            }
            // ADD_FAILURE rather than FAIL, so the timing checks below still run for this case.
            ADD_FAILURE() << "the exchange outlived its time-out";
        } catch (const sql::DatabaseError& e) {
            // Either wording of a time-out is accepted.
            EXPECT_TRUE(e.message().contains(QStringLiteral("tidsavbrudd"), Qt::CaseInsensitive) ||
                        e.message().contains(QStringLiteral("timeout"), Qt::CaseInsensitive))
                << e.message().toStdString();
        }
        // Not before the time-out, and within it but for the driver's
        // whole-second statement time-outs.
        EXPECT_GE(timer.elapsed(), 1500);
        // With a 2 s time-out, at least 1500 ms and less than 3500 ms must pass.
        EXPECT_LT(timer.elapsed(), 3500);
    }
}

// The network stalls inside a 20 MiB settings file, on its way from the
// till and on its way to it: the till's time-out ends the wait with an
// error, nothing half-sent is stored, and a cancelled read leaves the
// session usable (the server's acknowledgement was understood).
TEST_F(TillLinkOverTdsTest, AFileStalledHalfWayGivesUpAtTheTimeOutBothWays) {
    constexpr qsizetype kFileSize = 20 << 20;
    // The stall sits at 8 MiB of a 20 MiB file, well inside it, both for the fetch database hent
    // and for the store database lagre.
    const QString stallAt = QString::number(8 << 20);
    TdsTillFolder folder({QStringLiteral("--stall"), QStringLiteral("hent=") + stallAt,
                          QStringLiteral("--stall"), QStringLiteral("lagre=") + stallAt});
    folder.configuration.tillTimeoutSeconds = 2;
    const QByteArray bytes = settingsBytes(kFileSize);
    publish(folder.direct(QStringLiteral("hent")), bytes);
    const auto expectTimedOut = [](const std::function<void()>& work) {
        QElapsedTimer timer;
        timer.start();
        EXPECT_THROW(work(), sql::DatabaseError);
        // The stalled statement is cancelled at half of what is left of the
        // exchange (the driver would wait as long again for a silent
        // server's acknowledgement); this server acknowledges at once.
        EXPECT_GE(timer.elapsed(), 700);
        EXPECT_LT(timer.elapsed(), 3500);
    };
    {
        SCOPED_TRACE("from the till");
        TillLink link = folder.makeLink();
        link.connectToTill(folder.till(QStringLiteral("hent")));
        expectTimedOut([&] { link.fetchSettingsFile(); });

        // A plain connection with the till's SQL Server settings repeats the fetch statement
        // outside TillLink, so the cancel can be checked at the session level.
        sql::Connection connection(folder.sqlServer(QStringLiteral("hent")));
        connection.open();
        sql::Query object(connection, connection.sqlText(sql::Statement::FetchSettingsFile));
        expectTimedOut([&] { object.open(); });
        // The cancelled statement used up the exchange; what is asked here is
        // whether the session still answers, in an exchange of its own.
        connection.beginExchange();
        // A short statement after the cancel: if the cancelled read had left the session out of
        // step, this would throw.
        EXPECT_NO_THROW(connection.execute(connection.sqlText(sql::Statement::MaxObjectId)))
            << "the session did not survive the cancel";
    }
    {
        SCOPED_TRACE("to the till");
        // Created only now, so lagre's BinaryObject is empty when the store starts.
        folder.newDatabase(QStringLiteral("lagre"));
        TillLink link = folder.makeLink();
        link.connectToTill(folder.till(QStringLiteral("lagre")));
        // The same 20 MiB file as lines, so the store sends about as many bytes as were published
        // and crosses the 8 MiB stall.
        const QStringList lines = SettingsFileBytes::decode(bytes, QStringLiteral("windows-1252"));
        expectTimedOut([&] { link.storeSettingsFile(lines, false); });
        sql::Connection direct(folder.direct(QStringLiteral("lagre")));
        direct.open();
        sql::Query rows(direct, QStringLiteral("SELECT BO_ID FROM BinaryObject"));
        rows.open();
        // No rows at all: the stalled store left no partial object.
        EXPECT_EQ(rows.rowCount(), 0) << "a file cut short was stored";
    }
}

TEST_F(TillLinkOverTdsTest, AHeldLockEndsTheStoreWithAnErrorNamingTheTill) {
    // The server is started with --locked for the database laast.
    TdsTillFolder folder({QStringLiteral("--locked"), QStringLiteral("laast")});
    folder.configuration.tillTimeoutSeconds = 2;
    TillLink link = folder.makeLink();
    // Avdeling 30 and kasse 4, so the error text can be checked for the till's name.
    link.connectToTill(folder.till(QStringLiteral("laast"), QStringLiteral("30"), QStringLiteral("4")));
    EXPECT_NO_THROW(link.fetchSettingsFile()) << "reading does not wait for the lock";
    QElapsedTimer timer;
    timer.start();
    try {
        link.storeSettingsFile({QStringLiteral("[A]"), QStringLiteral("b=c")}, false);
        FAIL() << "stored past a held lock";
    } catch (const sql::DatabaseError& e) {
        // The till's avdeling and kasse are joined to the server's lock time-out message.
        EXPECT_TRUE(e.message().contains(QStringLiteral("avd. 30 kasse 4"))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("Lock request time out period exceeded")))
            << e.message().toStdString();
    }
    // The lock wait ends before the statement's time-out would cancel it.
    EXPECT_GE(timer.elapsed(), 400);
    EXPECT_LT(timer.elapsed(), 2500);
}

}  // namespace
}  // namespace tamrik
