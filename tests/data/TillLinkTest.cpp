/*
 * Tests two layers: how settings-file bytes are turned into lines and back, and how TillLink
 * fetches and stores that file in a till's BinaryObject table. The byte tests compare the
 * decoder's direct reading with a codec-based reference over many edge-case byte strings and code
 * pages. The link tests build SQLite till databases in a temporary TillFolder, seed or alter
 * BinaryObject rows directly, run connectToTill, fetchSettingsFile or storeSettingsFile, and then
 * read the rows back. They check the BO_ID numbering, which waiting rows are kept or replaced,
 * rollback on failures, and two writers racing for numbers. A last test connects to a loopback SQL
 * Server port that refuses connections, through FreeTDS.
 */
#include <gtest/gtest.h>
#include <QFile>
#include <QThread>
#include <limits>
#include <set>

#include "TillFleetFixture.h"
#include "data/SettingsFileBytes.h"
#include "data/TillLink.h"
#include "data/sql/DatabaseError.h"
#include "data/sql/Dialect.h"
#include "data/sql/OdbcDriver.h"
#include "data/sql/Query.h"
#include "fleet/TillSimulator.h"
#include "sql/LoopbackListener.h"
#include "support/AtomicFile.h"

namespace tamrik {
namespace {

using testing::TillFolder;

// Turns the hex text of a case into raw bytes, so that binary test input can be written as
// readable literals.
QByteArray hex(const char* h) { return QByteArray::fromHex(h); }

// --- Bytes of a settings file -------------------------------------------------

struct DecodeCase {
    // Input bytes written as hex, turned into bytes through hex() before decoding.
    const char* bytes;  // hex
    // The lines the decoder is expected to return, without their line ends.
    QStringList lines;
};

TEST(SettingsFileBytesTest, DecodesLineEndsNulAndByteOrderMarks) {
    const DecodeCase cases[] = {
        {"610d0a62", {"a", "b"}},
        {"610d0a", {"a"}},
        {"610d620a63", {"a", "b", "c"}},
        {"610d0a0d0a62", {"a", "", "b"}},
        {"", {}},
        {"610062", {"a"}},
        {"0a", {""}},
        {"efbbbf5b47656e6572616c5d0d0a4e61766e3dc3b8", {"[General]", "Navn=ø"}},  // UTF-8 with mark
        {"5b47656e6572616c5d0d0a4e61766e3dc3b8", {"[General]", "Navn=Ã¸"}},  // same bytes, no mark: code page
        {"4e61766e3df8", {"Navn=ø"}},                                        // windows-1252 ø
        {"fffe61000d000a00f8000000620000", {"a", "ø"}},                      // UTF-16 LE, NUL ends
        {"feff0061000a00f8", {"a", "ø"}},                                    // UTF-16 BE
    };
    for (const DecodeCase& c : cases) {
        // windows-1252 is the code page used when the bytes carry no mark, as the mark and no-mark
        // pair of cases shows.
        EXPECT_EQ(SettingsFileBytes::decode(hex(c.bytes), QStringLiteral("windows-1252")), c.lines)
            << c.bytes;
    }
}

TEST(SettingsFileBytesTest, EncodesEachLineWithCrLfAndAMarkOnlyForUtf8) {
    // With no lines and no UTF-8 mark, nothing at all is written.
    EXPECT_EQ(SettingsFileBytes::encode({}, QStringLiteral("windows-1252")), QByteArray());
    EXPECT_EQ(SettingsFileBytes::encode({"a", "b"}, QStringLiteral("windows-1252")), hex("610d0a620d0a"));
    EXPECT_EQ(SettingsFileBytes::encode({"ø"}, QStringLiteral("windows-1252")), hex("f80d0a"));
    // Even an empty UTF-8 file gets the mark, so a reader can tell the encoding from the file
    // alone.
    EXPECT_EQ(SettingsFileBytes::encode({}, QStringLiteral("UTF-8")), hex("efbbbf"));
    EXPECT_EQ(SettingsFileBytes::encode({"ø"}, QStringLiteral("UTF-8")), hex("efbbbfc3b80d0a"));
}

TEST(SettingsFileBytesTest, UnencodableCharacterNamesSectionAndSetting) {
    // Only the last line holds a character windows-1252 lacks; the comment line and the other
    // section sit before it.
    const QStringList lines = {"[General]", "Butikk=Møller", "[Printer]", "; kommentar",
                               "Bunntekst=Takk 谢谢"};
    try {
        SettingsFileBytes::encode(lines, QStringLiteral("windows-1252"));
        FAIL() << "an unencodable character was written";
    } catch (const Error& e) {
        // The error must name the setting and the section it stands under, so the user can find
        // the bad value.
        EXPECT_TRUE(e.message().contains(QLatin1String("Bunntekst"))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QLatin1String("[Printer]"))) << e.message().toStdString();
    }
    // A section header that cannot be encoded fails as well, not only a setting.
    EXPECT_THROW(SettingsFileBytes::encode({"[Kasse谢]"}, QStringLiteral("windows-1252")), Error);
    // UTF-8 can hold every character, so the same lines encode without error.
    EXPECT_NO_THROW(SettingsFileBytes::encode(lines, QStringLiteral("UTF-8")));
}

struct UnreadCase {
    // Code page the bytes are read in when they carry no mark.
    const char* codePage;
    const char* bytes;  // hex
    // 1-based number of the first line holding a byte that does not read; 0 when every byte reads.
    int firstUnreadLine;
    // Text naming the encoding that was used, as it appears in the problem message.
    const char* encoding;
};

// Bytes the encoding does not have are found, with the first line they
// stand on; a file whose every byte reads is clean.
TEST(SettingsFileBytesTest, TellsWhetherEveryByteWasReadAndTheFirstLineThatWasNot) {
    const UnreadCase cases[] = {
        {"UTF-8", "5b47656e6572616c5d0d0a4e61766e3d426af8726e20c6726c69670d0a", 2,
         "kodeside 65001"},  // 1252 text
        {"UTF-8", "4e61766e3dc3b8", 0, "kodeside 65001"},
        {"windows-1252", "613d310d0a623d81", 2, "kodeside 1252"},
        {"windows-1252", "783d8d", 1, "kodeside 1252"},
        {"windows-1252", "783d8f", 1, "kodeside 1252"},
        {"windows-1252", "783d90", 1, "kodeside 1252"},
        {"windows-1252", "783d9d", 1, "kodeside 1252"},
        {"windows-1252", "783d80", 0, "kodeside 1252"},        // € is in the page
        {"windows-1250", "4e61766e3dd8", 0, "kodeside 1250"},  // Ř there, written back as the same byte
        {"windows-1252", "610d620d630d783d81", 4, "kodeside 1252"},  // lone CR line ends
        {"windows-1252", "61006281", 0, "kodeside 1252"},            // behind a NUL nothing is read
        {"windows-1252", "efbbbf4e61766e3dc3b8", 0, "UTF-8 (merket)"},
        {"windows-1252", "efbbbf613d310a4e61766e3df8", 2, "UTF-8 (merket)"},
        {"windows-1252", "fffe61000a00f800", 0, "UTF-16LE (merket)"},
    };
    for (const UnreadCase& c : cases) {
        // decodeChecked returns the lines together with the first unread line and the name of the
        // encoding used.
        const SettingsFileBytes::Decoded d = SettingsFileBytes::decodeChecked(hex(c.bytes), c.codePage);
        EXPECT_EQ(d.firstUnreadLine, c.firstUnreadLine) << c.codePage << " " << c.bytes;
        EXPECT_EQ(d.encoding, c.encoding) << c.bytes;
        // The checked reading must give the same lines as plain decode; the check only adds the
        // report.
        EXPECT_EQ(d.lines, SettingsFileBytes::decode(hex(c.bytes), c.codePage)) << c.bytes;
        // problem() is compared only when a line failed to read, since a clean file has no problem
        // text to check.
        if (c.firstUnreadLine) {
            EXPECT_EQ(
                d.problem(),
                QStringLiteral("kan ikke leses som %1: linje %2").arg(c.encoding).arg(c.firstUnreadLine));
        }
    }
}

// Reading straight from the bytes, into a string a line or one block,
// answers as the codec does, to the character: the bytes a page maps specially, bytes that do not read, NUL,
// every kind of line end, marks in and out of place.
TEST(SettingsFileBytesTest, ReadsAsTheCodecReadsTheWholeText) {
    // Every byte value except 0, which the cases treat as the end of the text.
    QByteArray everyByte;
    for (int b = 1; b < 256; ++b) everyByte.append(char(b));
    const QByteArray byteCases[] = {
        everyByte,
        hex("80818d8f909d9f") + "\r\n" + hex("a0ff"),
        hex("613d310d0a623d81"),
        hex("610d0d0a0d620a0a"),
        hex("0d"),
        hex("6100810d0a"),
        hex("0061"),
        hex("4e61766e3dc3b80d0a4b6173736520c3a6c3b8c3a5"),  // clean UTF-8
        hex("4e61766e3dc30d0ac3b8"),                        // cut sequence before a line end
        hex("613dc3"),                                      // cut sequence at the end
        hex("613de2820d0a"),
        hex("613dc3286263"),
        hex("613dc0800d0a"),                  // overlong NUL
        hex("613deda0800d0a"),                // surrogate
        hex("613df48fbfbf0d0af4908080"),      // last code point, one past it
        hex("613defbfbd"),                    // a replacement character in the file
        hex("613defbfbe"),                    // a noncharacter
        hex("613dc3b800ff"),                  // bad bytes behind a NUL
        hex("efbbbf") + hex("efbbbf613d31"),  // a mark after the mark
        hex("efbbbf613d310d0aefbbbf623d32"),  // a mark starting a later line
        hex("efbbbf613defbbbf"),              // a mark inside a line
        hex("efbbbf613dc3b80d0a623df8"),
        hex("fffe61000d000a00f800"),
        hex("feff0061000a00f8"),
        QByteArray(),
    };
    // Each byte case is read in four code pages, and all three readers must agree with the codec
    // reference on lines, first unread line and encoding.
    for (const char* codePage : {"windows-1252", "windows-1250", "ISO-8859-1", "UTF-8"}) {
        for (const QByteArray& bytes : byteCases) {
            // The direct reader, which works straight from the bytes.
            const auto read = SettingsFileBytes::decodeChecked(bytes, QLatin1String(codePage));
            // The reference reading, done through the text codec.
            const auto byCodec = SettingsFileBytes::decodeCheckedByCodec(bytes, QLatin1String(codePage));
            EXPECT_EQ(read.lines, byCodec.lines) << codePage << " " << bytes.toHex().constData();
            EXPECT_EQ(read.firstUnreadLine, byCodec.firstUnreadLine)
                << codePage << " " << bytes.toHex().constData();
            EXPECT_EQ(read.encoding, byCodec.encoding) << codePage << " " << bytes.toHex().constData();
            // The packed reader stores its lines in one block; unpacked() turns them back into a
            // list so they can be compared.
            const auto packed = SettingsFileBytes::decodePacked(bytes, QLatin1String(codePage));
            EXPECT_EQ(packed.lines.unpacked(), byCodec.lines) << codePage << " " << bytes.toHex().constData();
            EXPECT_EQ(packed.firstUnreadLine, byCodec.firstUnreadLine);
            EXPECT_EQ(packed.encoding, byCodec.encoding);
        }
    }
}

// --- The link on SQLite till databases ----------------------------------------

class TillLinkTest : public ::testing::Test {
protected:
    // Writes a row straight into the till database, bypassing TillLink, so a test can set up
    // published rows, left rows and odd ids. The fixed 2020 timestamp lets a later check see
    // whether a store rewrote the time.
    void insertRow(const QString& file, const QVariant& id, int direction, int status,
                   const QByteArray& bytes, const QString& type = QStringLiteral("TAMRIKPOS.INI")) {
        sql::Connection c = folder.openDirect(file);
        c.open();
        c.execute(
            QStringLiteral("INSERT INTO BinaryObject (BO_ID, BO_TYPE, BO_DIRECTION, BO_STATUS, BO_DATETIME, "
                           "BO_OBJECT) VALUES (:id, :type, :dir, :status, '2020-01-01 00:00:00', :obj)"),
            {{"id", id}, {"type", type}, {"dir", direction}, {"status", status}, {"obj", bytes}});
    }

    // One BinaryObject row as read back for checks; the id is kept as a QVariant so that NULL and
    // 64-bit ids survive.
    struct Row {
        QVariant id;
        int direction;
        int status;
        // BO_DATETIME as text, compared against the fixed seed time.
        QString when;
        QByteArray bytes;
    };
    // Reads every BinaryObject row in rowid order, that is, in insertion order, so a row rewritten
    // in place keeps its index and at(1) stays the second seeded row.
    std::vector<Row> rows(const QString& file) {
        sql::Connection c = folder.openDirect(file);
        c.open();
        sql::Query q(c, QStringLiteral("SELECT BO_ID, BO_DIRECTION, BO_STATUS, BO_DATETIME, BO_OBJECT FROM "
                                       "BinaryObject ORDER BY rowid"));
        q.open();
        std::vector<Row> result;
        for (q.first(); !q.atEnd(); q.next()) {
            result.push_back({q.value(0), q.integer(1), q.integer(2), q.value(3).toString(), q.bytes(4)});
        }
        return result;
    }

    // Temporary till folder shared by the fixture's tests; it records status texts and holds the
    // configuration that makeLink uses.
    TillFolder folder;
};

TEST_F(TillLinkTest, ConnectShowsTrimmedNumbersAndUsesTheTillsDatabase) {
    // The department and till numbers are padded with a space and a tab, so the status texts below
    // show that they were trimmed.
    TillRow till = folder.newTill("k.db", " 10 ", "\t2 ");
    till.Ikk_AutentiseringType = 1;
    TillLink link = folder.makeLink();
    link.connectToTill(till);
    // Connecting reports a "connecting" text and then a "connected" text, both with the trimmed
    // numbers.
    EXPECT_EQ(folder.statuses,
              (QStringList{"Kobler til kasse 2 på avdeling 10 ...", "Koblet til kasse 2 på avdeling 10"}));
    EXPECT_EQ(link.connectionSettings().server, "kasser");
    EXPECT_EQ(link.connectionSettings().database, "k.db");
    EXPECT_EQ(link.connectionSettings().timeoutSeconds, 6);
}

TEST_F(TillLinkTest, MissingTillDatabaseFailsAndLeavesTheConnectingText) {
    TillLink link = folder.makeLink();
    const TillRow till = TillFolder::tillAt("finnes-ikke.db", "20", "3");
    try {
        link.connectToTill(till);
        FAIL() << "connected to a missing database";
    } catch (const Error& e) {
        // The error must not leak the till's password.
        EXPECT_FALSE(e.message().contains(till.Ikk_Passord));
    }
    // A failed connect leaves only the "connecting" status and never reports the connection as
    // made.
    EXPECT_EQ(folder.statuses, QStringList{"Kobler til kasse 3 på avdeling 20 ..."});
}

TEST(ProviderTableTest, CodesSelectProvidersAndUnknownCodesKeepThePrevious) {
    using sql::Provider;
    const struct {
        std::optional<int> code;
        Provider expected;
    } cases[] = {{std::nullopt, Provider::prSQL}, {0, Provider::prAuto}, {1, Provider::prCompact},
                 {2, Provider::prNativeClient},   {3, Provider::prSQL},  {4, Provider::prNativeClient},
                 {-1, Provider::prNativeClient}};
    for (const auto& c : cases) {
        // The previous provider is prNativeClient, so codes 4 and -1, which fall outside the
        // table, keep it; a missing code selects prSQL and codes 0 to 3 each map to their own
        // provider.
        EXPECT_EQ(providerForCode(c.code, Provider::prNativeClient), c.expected) << c.code.value_or(-99);
    }
}

TEST_F(TillLinkTest, ProviderIsCarriedToTheNextTillForCodesOutsideTheTable) {
    TillRow first = folder.newTill("a.db", "10", "1");
    TillRow second = folder.newTill("b.db", "10", "2");
    TillLink link = folder.makeLink();
    // Before any till is connected the provider is prSQL.
    EXPECT_EQ(link.provider(), sql::Provider::prSQL);
    first.Ikk_Provider = 0;
    second.Ikk_Provider = 4;
    link.connectToTill(first);
    link.connectToTill(second);
    // Code 0 on the first till picked prAuto, and code 4 on the second is unknown, so prAuto
    // carries over to it.
    EXPECT_EQ(link.provider(), sql::Provider::prAuto);
    EXPECT_EQ(link.connectionSettings().provider, sql::Provider::prAuto);
    second.Ikk_Provider.reset();
    link.connectToTill(second);
    // With no code at all the table gives prSQL, not the carried provider.
    EXPECT_EQ(link.provider(), sql::Provider::prSQL);
}

TEST_F(TillLinkTest, FetchTakesOnlyAPublishedRowWithStatus0) {
    const TillRow till = folder.newTill("k.db");
    TillLink link = folder.makeLink();
    link.connectToTill(till);
    // An empty table gives no lines and no error.
    EXPECT_TRUE(link.fetchSettingsFile().isEmpty()) << "empty table";

    insertRow("k.db", 1, 1, 1, "[General]\r\nA=1\r\n");              // status 1: not for us
    insertRow("k.db", 2, 0, 0, "[General]\r\nA=2\r\n");              // left for the till
    insertRow("k.db", 3, 1, 0, "x", QStringLiteral("PRISFIL.CSV"));  // another kind of file
    // None of the three rows qualifies: a published row has direction 1, status 0 and the
    // settings-file type.
    EXPECT_TRUE(link.fetchSettingsFile().isEmpty());

    // UTF-8 bytes with the mark; the decoder reads the national letters from them.
    insertRow("k.db", 4, 1, 0, hex("efbbbf5b47656e6572616c5d0d0a4e61766e3dc3b8c3a6c3a50d0a"));
    EXPECT_EQ(link.fetchSettingsFile(), (QStringList{"[General]", "Navn=øæå"}));
    // The scratch file holds the bytes as published.
    QFile scratch(folder.path("tmp.ini"));
    ASSERT_TRUE(scratch.open(QIODevice::ReadOnly));
    // The bytes are written unchanged to tmp.ini before they are decoded, with no re-encoding.
    EXPECT_EQ(scratch.readAll(), hex("efbbbf5b47656e6572616c5d0d0a4e61766e3dc3b8c3a6c3a50d0a"));
}

TEST_F(TillLinkTest, NullPublishedObjectGivesNoLines) {
    const TillRow till = folder.newTill("k.db");
    sql::Connection c = folder.openDirect("k.db");
    c.open();
    c.execute(
        "INSERT INTO BinaryObject (BO_ID, BO_TYPE, BO_DIRECTION, BO_STATUS) VALUES (1, 'TAMRIKPOS.INI', 1, "
        "0)");
    TillLink link = folder.makeLink();
    link.connectToTill(till);
    // A published row whose BO_OBJECT is NULL gives no lines instead of failing.
    EXPECT_TRUE(link.fetchSettingsFile().isEmpty());
}

TEST_F(TillLinkTest, NextObjectIdIsOneAboveTheHighestOr1) {
    const TillRow till = folder.newTill("k.db");
    TillLink link = folder.makeLink();
    link.connectToTill(till);
    // With no rows the numbering starts at 1.
    EXPECT_EQ(link.nextObjectId(), 1);
    insertRow("k.db", QVariant(QMetaType(QMetaType::Int)), 1, 0, "a");
    // A row whose id is NULL does not count, so the next id is still 1.
    EXPECT_EQ(link.nextObjectId(), 1) << "every BO_ID NULL";
    insertRow("k.db", 12, 1, 0, "a");
    insertRow("k.db", 7, 1, 0, "a");
    // The highest id is used, not the last inserted: the maximum of 12 and 7 is 12, so the next is
    // 13.
    EXPECT_EQ(link.nextObjectId(), 13);
}

// BO_ID near the top of its range: the next number in 64 bits, never a
// wrapped or cut one; at the very top an error and nothing written.
TEST_F(TillLinkTest, ObjectIdsNearTheTopOfTheirRangeAreNeitherWrappedNorCut) {
    const struct {
        qint64 highest;
        qint64 next;
    } cases[] = {{2147483647, 2147483648}, {4294967295, 4294967296}, {5000000000, 5000000001}};
    for (const auto& c : cases) {
        // Each case gets its own database file, named after its highest id.
        const QString file = QStringLiteral("k%1.db").arg(c.highest);
        const TillRow till = folder.newTill(file);
        insertRow(file, c.highest, 1, 0, "published");
        TillLink link = folder.makeLink();
        link.connectToTill(till);
        EXPECT_EQ(link.nextObjectId(), c.next);
        // With no left row, the store appends one and returns the new id in its receipt.
        EXPECT_EQ(link.storeSettingsFile({"ny"}, false).id, c.next);
        // Row 1 is the appended row, behind the seeded published row.
        EXPECT_EQ(rows(file).at(1).id.toLongLong(), c.next);
    }

    const TillRow till = folder.newTill("top.db");
    // At the 64-bit maximum there is no next id, so the store must fail.
    insertRow("top.db", std::numeric_limits<qint64>::max(), 1, 0, "published");
    insertRow("top.db", 7, 0, 0, "old");
    TillLink link = folder.makeLink();
    link.connectToTill(till);
    try {
        link.storeSettingsFile({"ny"}, false);
        ADD_FAILURE() << "stored past the largest BO_ID";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains("BO_ID")) << e.message().toStdString();
    }
    // The left row "old" with id 7 is untouched, so the failed store wrote nothing.
    EXPECT_EQ(rows("top.db").at(1).bytes, QByteArray("old"));
    EXPECT_EQ(rows("top.db").at(1).id.toLongLong(), 7);
}

TEST(ObjectIdCapacity, FollowsTheColumnTypeOnSqlServerAnd64BitsOnSqlite) {
    using sql::Dialect;
    const struct {
        Dialect dialect;
        QMetaType::Type type;
        qint64 largest;
    } cases[] = {
        {Dialect::SqlServer, QMetaType::Int, 2147483647},
        {Dialect::SqlServer, QMetaType::Short, 32767},
        {Dialect::SqlServer, QMetaType::UChar, 255},
        {Dialect::SqlServer, QMetaType::LongLong, std::numeric_limits<qint64>::max()},
        {Dialect::Sqlite, QMetaType::Int, std::numeric_limits<qint64>::max()},
    };
    // On SQL Server the largest id follows the column's declared type; on SQLite every case here
    // gives the 64-bit maximum.
    for (const auto& c : cases)
        EXPECT_EQ(sql::largestInteger(c.dialect, QMetaType(c.type)), c.largest) << c.type;
}

// Extra columns of the till's BinaryObject keep their values when the left
// row is rewritten, whatever their names hold.
TEST_F(TillLinkTest, StoreKeepsExtraColumnsWithNationalLettersBlanksAndBracketsInTheirNames) {
    const TillRow till = folder.newTill("k.db");
    insertRow("k.db", 7, 0, 0, "old");
    {
        sql::Connection c = folder.openDirect("k.db");
        c.open();
        // Column names with a national letter, a blank and brackets must be quoted when the link
        // copies or keeps the row's other columns.
        c.execute(QString::fromUtf8("ALTER TABLE BinaryObject ADD COLUMN \"BO_Størrelse\" INTEGER"));
        c.execute("ALTER TABLE BinaryObject ADD COLUMN \"BO Merknad\" TEXT");
        c.execute("ALTER TABLE BinaryObject ADD COLUMN \"BO[1]\" TEXT");
        c.execute(
            QString::fromUtf8("UPDATE BinaryObject SET \"BO_Størrelse\" = 42, \"BO Merknad\" = 'kasse 7', "
                              "\"BO[1]\" = 'y'"));
    }
    TillLink link = folder.makeLink();
    link.connectToTill(till);
    link.storeSettingsFile({"ny"}, false);

    sql::Connection c = folder.openDirect("k.db");
    c.open();
    sql::Query q(c, QString::fromUtf8(
                        "SELECT BO_OBJECT, \"BO_Størrelse\", \"BO Merknad\", \"BO[1]\" FROM BinaryObject"));
    q.open();
    // Still one row: the left row was rewritten in place, not replaced by a new one.
    ASSERT_EQ(q.rowCount(), 1);
    // Storing the single line "ny" gives these bytes, with a CR LF after the line.
    EXPECT_EQ(q.bytes(0), hex("6e790d0a"));
    EXPECT_EQ(q.integer(1), 42);
    EXPECT_EQ(q.text(2), "kasse 7");
    EXPECT_EQ(q.text(3), "y");
}

// Each published row may be a large object: only the one used is read. The
// second row here cannot even be read (reading it fails).
TEST_F(TillLinkTest, FetchReadsOnlyThePublishedRowItUses) {
    const TillRow till = folder.newTill("k.db");
    {
        sql::Connection c = folder.openDirect("k.db");
        c.open();
        // BinaryObject becomes a view over another table, so that reading one of its rows can be
        // made to fail.
        c.execute("DROP TABLE BinaryObject");
        c.execute("CREATE TABLE Objects (n INTEGER, BO_OBJECT BLOB)");
        c.execute("INSERT INTO Objects VALUES (1, x'610d0a62'), (2, x'63')");
        // For n = 1 the view gives the stored blob; for n = 2 it evaluates abs of the smallest
        // 64-bit integer, which SQLite rejects as an integer overflow, so reading that row raises
        // an error.
        c.execute(
            "CREATE VIEW BinaryObject AS SELECT n AS BO_ID, 'TAMRIKPOS.INI' AS BO_TYPE, 1 AS BO_DIRECTION, "
            "0 AS BO_STATUS, CASE WHEN n = 1 THEN BO_OBJECT ELSE abs(-9223372036854775807 - 1) END AS "
            "BO_OBJECT "
            "FROM Objects");
        sql::Query both(c, "SELECT BO_OBJECT FROM BinaryObject");
        // Shows that reading both rows fails, so the fetch below can pass only if it reads just
        // the first row's object.
        ASSERT_THROW(both.open(), Error) << "the second row must fail when read";
    }
    TillLink link = folder.makeLink();
    link.connectToTill(till);
    // The first published row's object is decoded and the failing second row is never read.
    EXPECT_EQ(link.fetchSettingsFile(), (QStringList{"a", "b"}));
}

// A full disk, played by a simulated file-size limit: a scratch
// file that cannot be written fails the fetch and the store; the till
// database keeps the file left for it.
TEST_F(TillLinkTest, AScratchFileTheDiskRefusesFailsTheFetchAndTheStore) {
    const TillRow till = folder.newTill("k.db");
    // The published object is over 3000 bytes, more than the 2000-byte limit set below allows.
    insertRow("k.db", 1, 1, 0, "[General]\r\nA=" + QByteArray(3000, 'x') + "\r\n");
    insertRow("k.db", 2, 0, 0, "old");
    QStringList failures;
    {
        // The limit lasts only for this scope, so the checks after it read the database and the
        // folder without it.
        const SimulatedFileSizeLimit full(2000);
        TillLink link = folder.makeLink();
        link.connectToTill(till);
        try {
            link.fetchSettingsFile();
        } catch (const Error& e) {
            failures << e.message();
        }
        try {
            link.storeSettingsFile({"[General]", "A=" + QString(3000, u'y')}, false);
        } catch (const Error& e) {
            failures << e.message();
        }
    }
    // Both the fetch and the store must fail; the joined messages show which one did not.
    ASSERT_EQ(failures.size(), 2) << failures.join('\n').toStdString();
    for (const QString& failure : failures)
        EXPECT_TRUE(failure.contains("Kan ikke skrive filen " + folder.path("tmp.ini")))
            << failure.toStdString();
    // The left row keeps "old", so a failed scratch write stops the store before the database is
    // touched.
    EXPECT_EQ(rows("k.db").at(1).bytes, QByteArray("old"));
    // No partly written scratch file stays behind.
    EXPECT_FALSE(QFile::exists(folder.path("tmp.ini")));
}

TEST_F(TillLinkTest, StoreAppendsARowWhenNoneIsLeftForTheTill) {
    const TillRow till = folder.newTill("k.db");
    TillLink link = folder.makeLink();
    link.connectToTill(till);
    // With an empty table the first id is 1, and the new row is left for the till with direction 0
    // and status 0.
    EXPECT_EQ(link.storeSettingsFile({"a", "b"}, false).id, 1);
    const auto stored = rows("k.db");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].id.toInt(), 1);
    EXPECT_EQ(stored[0].direction, 0);
    EXPECT_EQ(stored[0].status, 0);
    EXPECT_EQ(stored[0].bytes, hex("610d0a620d0a"));
    QFile scratch(folder.path("tmp.ini"));
    ASSERT_TRUE(scratch.open(QIODevice::ReadOnly));
    // The scratch file holds the same bytes as the stored row.
    EXPECT_EQ(scratch.readAll(), hex("610d0a620d0a"));

    // An empty list stores an empty object, which in windows-1252 is zero bytes; the existing left
    // row is rewritten, so there is still one row.
    link.storeSettingsFile({}, false);
    ASSERT_EQ(rows("k.db").size(), 1u);
    EXPECT_TRUE(rows("k.db")[0].bytes.isEmpty());
}

TEST_F(TillLinkTest, StoreRewritesTheLeftRowWithANewNumberTimeAndStatus) {
    const TillRow till = folder.newTill("k.db");
    // The published row holds the highest id, 12, so the rewritten row gets 13 even though it had
    // 7.
    insertRow("k.db", 12, 1, 0, "published");
    // The left row has status 1 and no row is waiting, so this first left row is the one
    // rewritten.
    insertRow("k.db", 7, 0, 1, "old");
    TillLink link = folder.makeLink();
    link.connectToTill(till);
    // Passing true gives the rewritten row status 2, as the check below shows; false gives status
    // 0.
    EXPECT_EQ(link.storeSettingsFile({"[General]", "A=ø"}, true).id, 13);
    const auto stored = rows("k.db");
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].bytes, QByteArray("published"));
    EXPECT_EQ(stored[1].id.toInt(), 13);
    EXPECT_EQ(stored[1].status, 2);
    // BO_DATETIME no longer holds the seeded time, so the rewrite set a new one.
    EXPECT_NE(stored[1].when, QStringLiteral("2020-01-01 00:00:00"));
    EXPECT_EQ(stored[1].bytes, hex("5b47656e6572616c5d0d0a413df80d0a"));
    // A second store renumbers the same row again, 13 + 1 = 14, and resets its status to 0.
    link.storeSettingsFile({"x"}, false);
    EXPECT_EQ(rows("k.db")[1].status, 0);
    EXPECT_EQ(rows("k.db")[1].id.toInt(), 14);
}

// Of the rows left for the till, the first one still waiting (status 0 or 2)
// is rewritten and every other one still waiting is removed, in the same
// transaction: a second waiting file could reach the till instead of ours,
// or after it, and undo the change. Rows the till has taken up (status 1)
// keep their bytes and numbers; with none waiting, the first is rewritten.
TEST_F(TillLinkTest, StoreLeavesExactlyOneWaitingRowTheNewFile) {
    const struct {
        const char* what;
        std::vector<int> statuses;      // of rows 3, 4, ... in order
        std::vector<QByteArray> after;  // the direction-0 rows afterwards, in order
    } cases[] = {
        {"both waiting", {0, 2}, {"ny"}},
        {"immediate first", {2, 0}, {"ny"}},
        {"the first taken up", {1, 0}, {"r3", "ny"}},
        {"both taken up", {1, 1}, {"ny", "r4"}},
        {"three waiting around a taken-up one", {2, 1, 0, 0}, {"ny", "r4"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The case's index within the array names its own database file.
        const QString file = QStringLiteral("k_%1.db").arg(&c - cases);
        const TillRow till = folder.newTill(file);
        for (size_t i = 0; i < c.statuses.size(); ++i)
            insertRow(file, int(3 + i), 0, c.statuses[i], "r" + QByteArray::number(int(3 + i)));
        TillLink link = folder.makeLink();
        link.connectToTill(till);
        const qint64 id = link.storeSettingsFile({"ny"}, false).id;
        // The highest seeded id is 2 + count, so the new id is one above it; with statuses {2, 1,
        // 0, 0} rows 3 to 6 exist and the id is 7.
        EXPECT_EQ(id, qint64(3 + c.statuses.size()));
        std::vector<QByteArray> after;
        int waiting = 0;
        for (const Row& row : rows(file)) {
            // The encoded "ny" line is shown as "ny", so the expected lists stay readable.
            after.push_back(row.bytes == hex("6e790d0a") ? QByteArray("ny") : row.bytes);
            // Every row still waiting is counted; after the store exactly one must wait.
            if (row.status != 1) ++waiting;
            if (row.bytes == hex("6e790d0a")) {
                // The waiting row holds the id the receipt reported.
                EXPECT_EQ(row.id.toLongLong(), id);
            }
        }
        EXPECT_EQ(after, c.after);
        EXPECT_EQ(waiting, 1);
    }
}

// The stored row is read back before the commit: a database that does not
// hold the very bytes sent (here a trigger that cuts the object, as a too
// narrow column would) fails the store, for an update's file and for a kept
// file sent back alike, and the till keeps its earlier file.
TEST_F(TillLinkTest, AStoreTheDatabaseDoesNotHoldAsSentIsRolledBack) {
    const TillRow till = folder.newTill("k.db");
    insertRow("k.db", 7, 0, 0, "old");
    {
        sql::Connection c = folder.openDirect("k.db");
        c.open();
        // After any update of BO_OBJECT the trigger keeps only its first three bytes, so the bytes
        // read back differ from the bytes sent.
        c.execute(
            "CREATE TRIGGER cut AFTER UPDATE OF BO_OBJECT ON BinaryObject BEGIN UPDATE BinaryObject SET "
            "BO_OBJECT = substr(NEW.BO_OBJECT, 1, 3) WHERE rowid = NEW.rowid; END");
    }
    TillLink link = folder.makeLink();
    link.connectToTill(till);
    try {
        link.storeSettingsFile({"[Kasse]", "Navn=lang nok"}, false);
        FAIL() << "a cut object was stored";
    } catch (const Error& e) {
        // The error says the database did not hold the bytes sent.
        EXPECT_TRUE(e.message().contains("databasen holdt ikke")) << e.message().toStdString();
    }
    // Bytes already encoded and sent back through storeEncodedSettingsFile go through the same
    // read-back check.
    EXPECT_THROW(link.storeEncodedSettingsFile("[Kasse]\r\nNavn=lang nok\r\n", false), Error);
    const auto stored = rows("k.db");
    ASSERT_EQ(stored.size(), 1u);
    // Both failed stores were rolled back: the single row keeps "old" and id 7.
    EXPECT_EQ(stored[0].bytes, QByteArray("old"));
    EXPECT_EQ(stored[0].id.toInt(), 7);
}

TEST_F(TillLinkTest, UnencodableSettingFailsTheStoreAndWritesNothing) {
    const TillRow till = folder.newTill("k.db");
    insertRow("k.db", 7, 0, 0, "old");
    TillLink link = folder.makeLink();
    link.connectToTill(till);
    // The character cannot be encoded in windows-1252, so the store fails before anything is
    // written.
    EXPECT_THROW(link.storeSettingsFile({"[Printer]", "Bunntekst=谢谢"}, false), Error);
    const auto stored = rows("k.db");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].bytes, QByteArray("old"));
    EXPECT_EQ(stored[0].id.toInt(), 7);
    // The failure comes before the scratch file is written, so none exists.
    EXPECT_FALSE(QFile::exists(folder.path("tmp.ini")));
}

// The update's check before sending sees exactly the bytes that are stored;
// a check that refuses leaves the till's row as it was.
TEST_F(TillLinkTest, TheReadBackCheckSeesTheBytesStoredAndCanStopTheStore) {
    const TillRow till = folder.newTill("k.db");
    insertRow("k.db", 7, 0, 0, "old");
    TillLink link = folder.makeLink();
    link.connectToTill(till);
    const QStringList lines = {"[General]", "Navn=Møller"};
    QStringList readBack;
    const TillLink::StoreReceipt stored =
        link.storeSettingsFile(lines, false, [&](const QStringList& file) { readBack = file; });
    EXPECT_EQ(readBack, lines);
    // The receipt carries the bytes stored; with the default code page "ø" is one byte and there
    // is no mark.
    EXPECT_EQ(stored.bytes, hex("5b47656e6572616c5d0d0a4e61766e3d4df86c6c65720d0a"));  // windows-1252
    EXPECT_EQ(rows("k.db").at(0).bytes, stored.bytes);
    // readSettingsFile decodes stored bytes with the link's code page and gives the original lines
    // back.
    EXPECT_EQ(link.readSettingsFile(stored.bytes), lines);

    EXPECT_THROW(link.storeSettingsFile({"[General]", "Navn=Annen"}, false,
                                        [](const QStringList&) { throw Error("kontrollen feilet"); }),
                 Error);
    const auto after = rows("k.db");
    ASSERT_EQ(after.size(), 1u);
    // The row still holds the earlier store's bytes and id, so the refused store changed nothing.
    EXPECT_EQ(after[0].bytes, stored.bytes);
    EXPECT_EQ(after[0].id.toLongLong(), stored.id);
}

TEST_F(TillLinkTest, Utf8CodePageWritesTheMarkAndReadsBack) {
    // With UTF-8 as the code page even the Chinese character can be stored, where windows-1252
    // refuses it.
    folder.configuration.codePage = QStringLiteral("UTF-8");
    const TillRow till = folder.newTill("k.db");
    TillLink link = folder.makeLink();
    link.connectToTill(till);
    link.storeSettingsFile({"[General]", "Navn=Møller 谢"}, false);
    // The stored bytes start with the UTF-8 mark.
    EXPECT_TRUE(rows("k.db")[0].bytes.startsWith("\xEF\xBB\xBF"));
}

// Store, the till takes the file up and publishes it, fetch: the same lines.
TEST_F(TillLinkTest, RoundTripThroughTheTillSimulator) {
    const TillRow till = folder.newTill("k.db");
    // The lines cover a comment before any section, a blank line and a 2000-character value, which
    // must all come back unchanged.
    const QStringList lines = {"; kommentar",
                               "[General]",
                               "Butikknavn=Tamrik Sjøgata",
                               "",
                               "[Printer]",
                               "Bunntekst=" + QString(2000, u'å')};
    TillLink link = folder.makeLink();
    link.connectToTill(till);
    link.storeSettingsFile(lines, false);
    sql::Connection c = folder.openDirect("k.db");
    c.open();
    // takeUp moves the waiting file over and publishes it; it succeeds once, and a second call
    // finds nothing waiting.
    ASSERT_TRUE(tools::TillSimulator(c).takeUp());
    EXPECT_FALSE(tools::TillSimulator(c).takeUp()) << "nothing left after taking up";
    EXPECT_EQ(link.fetchSettingsFile(), lines);
}

// Two writers of BinaryObject at once: the link storing the head office's
// file and the till software publishing its own. Each number is handed out once.
TEST_F(TillLinkTest, ConcurrentWritersNeverGetTheSameObjectId) {
    folder.newTill("k.db");
    // 20 rounds per writer give 40 stores, which must yield 40 distinct ids.
    constexpr int kRounds = 20;
    std::vector<int> linkIds;
    std::vector<int> tillIds;
    QString linkError;
    QString tillError;
    // Each thread keeps its first error; the main thread checks it after both have joined.
    QThread* linkWriter = QThread::create([&] {
        try {
            TillLink link = folder.makeLink();
            link.connectToTill(TillFolder::tillAt("k.db", "10", "1"));
            for (int i = 0; i < kRounds; ++i)
                linkIds.push_back(link.storeSettingsFile({QString::number(i)}, false).id);
        } catch (const Error& e) {
            linkError = e.message();
        }
    });
    QThread* tillWriter = QThread::create([&] {
        try {
            sql::Connection c = folder.openDirect("k.db");
            c.open();
            tools::TillSimulator till(c);
            // The till side publishes its own rows, each with the id it picked.
            for (int i = 0; i < kRounds; ++i) tillIds.push_back(till.publish(QByteArray::number(i)));
        } catch (const Error& e) {
            tillError = e.message();
        }
    });
    linkWriter->start();
    tillWriter->start();
    linkWriter->wait();
    tillWriter->wait();
    // QThread::create hands over an unowned thread, which is deleted once it has finished.
    delete linkWriter;
    delete tillWriter;
    ASSERT_TRUE(linkError.isEmpty()) << linkError.toStdString();
    ASSERT_TRUE(tillError.isEmpty()) << tillError.toStdString();
    std::set<int> all(linkIds.begin(), linkIds.end());
    all.insert(tillIds.begin(), tillIds.end());
    // A shared id would shrink the set below 40.
    EXPECT_EQ(all.size(), size_t(2 * kRounds));
}

// The till software is between taking its number and writing its row when
// the link stores: the link must wait for it and take the next number.
TEST_F(TillLinkTest, StoreWaitsForAWriterThatHoldsTheLock) {
    folder.newTill("k.db");
    insertRow("k.db", 5, 1, 0, "published");
    sql::Connection other = folder.openDirect("k.db");
    other.open();
    // An open transaction on a second connection plays the till holding its write between taking a
    // number and writing the row; it is kept in an optional so it can be committed later.
    std::optional<sql::Transaction> otherWrite(std::in_place, other);
    int otherId = 0;
    {
        // Inside that transaction the till reads the highest id, 5, and takes 6.
        sql::Query max(other, other.sqlText(sql::Statement::MaxObjectId));
        max.open();
        otherId = max.integer(0) + 1;
    }
    int linkId = 0;
    QString linkError;
    QThread* linkWriter = QThread::create([&] {
        try {
            TillLink link = folder.makeLink();
            link.connectToTill(TillFolder::tillAt("k.db", "10", "1"));
            linkId = link.storeSettingsFile({"ny"}, false).id;
        } catch (const Error& e) {
            linkError = e.message();
        }
    });
    linkWriter->start();
    // Waits at most half a second, long enough for the link to reach the lock, or to finish if it
    // were not blocked.
    linkWriter->wait(500);  // time for the link to run into the lock (or, unlocked, to write)
    other.execute(
        "INSERT INTO BinaryObject (BO_ID, BO_TYPE, BO_DIRECTION, BO_STATUS) VALUES (:id, 'X', 1, 0)",
        {{"id", otherId}});
    // The commit releases the lock, and the waiting link can then read 6 as the highest id.
    otherWrite->commit();
    linkWriter->wait();
    delete linkWriter;
    ASSERT_TRUE(linkError.isEmpty()) << linkError.toStdString();
    EXPECT_EQ(otherId, 6);
    // The link must see the till's 6 and take 7, not take 6 as well.
    EXPECT_EQ(linkId, 7);
    std::set<int> ids;
    for (const Row& r : rows("k.db"))
        EXPECT_TRUE(ids.insert(r.id.toInt()).second) << "BO_ID " << r.id.toInt() << " twice";
}

// --- SQL Server through FreeTDS, loopback only ---------------------------------

TEST_F(TillLinkTest, UnreachableSqlServerTillFailsWithTheDriversMessage) {
#if !TAMRIK_POSIX_TEST_HELPERS
    // The refused port cannot be found without the POSIX helpers, so the test is skipped.
    GTEST_SKIP() << "the refused port is found over POSIX sockets";
#else
    // Driver names are compared without regard to case.
    if (!sql::installedOdbcDrivers().contains(QLatin1String(sql::kFreeTdsDriver), Qt::CaseInsensitive)) {
        GTEST_SKIP() << "FreeTDS ODBC driver not registered (run script/bootstrap)";
    }
    folder.configuration.driver = sql::DatabaseKind::SqlServer;
    TillRow till = TillFolder::tillAt("Kasse", "30", "4");
    // Server names the loopback address with a port nobody listens on, so the connect fails at
    // once on the local machine.
    till.Ikk_Server = QStringLiteral(" 127.0.0.1,%1 ").arg(sql::testing::refusedPort());
    till.Ikk_Database = QStringLiteral("TamrikPOS");
    TillLink link = folder.makeLink();
    try {
        link.connectToTill(till);
        FAIL() << "reached a till nobody listens for";
    } catch (const sql::DatabaseError& e) {
        // The DatabaseError passes on the driver's own message, which carries the "[FreeTDS]" tag.
        EXPECT_TRUE(e.message().contains(QLatin1String("[FreeTDS]"))) << e.message().toStdString();
        EXPECT_FALSE(e.message().contains(till.Ikk_Passord));
    }
    EXPECT_EQ(folder.statuses, QStringList{"Kobler til kasse 4 på avdeling 30 ..."});
    // The connection settings are in place even though the connect failed.
    EXPECT_EQ(link.connectionSettings().timeoutSeconds, 6);
    // No status text may contain the till's password.
    for (const QString& s : folder.statuses) EXPECT_FALSE(s.contains(till.Ikk_Passord));
#endif
}

}  // namespace
}  // namespace tamrik
