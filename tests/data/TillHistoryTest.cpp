/*
 * Checks TillHistory, which keeps copies of settings files exchanged with each till in a folder
 * per till. It names each copy by the clock's time and direction, lists and reads the copies back,
 * and prunes old ones when a new one is kept. Every test builds histories over one temporary
 * folder and a test clock that starts at 2024-03-05 14:07:00.123; calling set() before a keep
 * decides the name and age of the file it writes. Kept files stay on disk, so a fresh history over
 * the same sub-folder sees what an earlier one kept.
 */
#include "data/TillHistory.h"

#include "support/Error.h"
#include "testsupport/TestClock.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace tamrik {
namespace {

class TillHistoryTest : public ::testing::Test {
protected:
    // Each history sits at the temporary folder plus sub, so cases with different sub-folders
    // never see each other's files. The clock is shared, so set() affects every history made here.
    TillHistory history(int days = TillHistory::kDefaultKeepDays, const QString& sub = {}) {
        return TillHistory(dir.path() + "/" + sub, days, clock);
    }
    QStringList namesOf(const std::vector<HistoryEntry>& entries) {
        QStringList names;
        for (const HistoryEntry& e : entries) names << e.fileName;
        return names;
    }

    QTemporaryDir dir;
    // Milliseconds are set so the -zzz part of each name shows: 123 appears in every name kept at
    // this time.
    testing::TestClock clock{QDateTime(QDate(2024, 3, 5), QTime(14, 7, 0, 123))};
};

TEST_F(TillHistoryTest, KeepsBytesUnderTheTrimmedTillNamedByTimeAndDirection) {
    // The explicit length 31 keeps the embedded NUL and the tail, which the plain C-string
    // constructor would cut off; the file must come back identical, BOM and CRLF included.
    const QByteArray bytes("\xEF\xBB\xBF[Kasse]\r\nSkriver=\xC3\xB8\r\n\0tail", 31);
    // Blanks around the avdeling and kasse are trimmed, so the folder is 10_2 and not one built
    // from the padded texts.
    const HistoryEntry kept = history().keep(" 10 ", "2  ", HistoryDirection::Fetched, bytes);

    EXPECT_EQ(kept.fileName, "20240305-140700-123_hentet.ini");
    EXPECT_EQ(kept.time, clock.now());
    const QString folder = dir.path() + "/IniFiles/historikk/10_2/";
    EXPECT_EQ(history().folderOf("10", "2"), folder);
    QFile file(folder + kept.fileName);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), bytes);
    EXPECT_EQ(history().read("10", "2", kept.fileName), bytes);
}

TEST_F(TillHistoryTest, ListsOldestFirstAndTellsFilesOfOneMillisecondApart) {
    const TillHistory h = history();
    h.keep("10", "2", HistoryDirection::Fetched, "a");
    h.keep("10", "2", HistoryDirection::Sent, "b");
    h.keep("10", "2", HistoryDirection::Sent, "c");  // same millisecond, same direction
    // One hour earlier: this file is listed first although it was kept last, so the listing
    // follows the time in the name, not the order of keeping.
    clock.set(clock.now().addSecs(-3600));
    h.keep("10", "2", HistoryDirection::Sent, "d");
    clock.set(clock.now().addSecs(7200));
    h.keep("10", "3", HistoryDirection::Fetched, "other till");

    const std::vector<HistoryEntry> entries = h.entries("10", "2");
    // Two files of the same millisecond and direction are told apart by a -2 suffix on the later
    // one, which lists after the first; fetched lists before sent at the same time.
    EXPECT_EQ(namesOf(entries),
              (QStringList{"20240305-130700-123_sendt.ini", "20240305-140700-123_hentet.ini",
                           "20240305-140700-123_sendt.ini", "20240305-140700-123_sendt-2.ini"}));
    EXPECT_EQ(entries[0].direction, HistoryDirection::Sent);
    EXPECT_EQ(entries[1].direction, HistoryDirection::Fetched);
    EXPECT_EQ(h.read("10", "2", entries[3].fileName), "c");
    // A till that has no folder yet lists as empty rather than throwing.
    EXPECT_TRUE(h.entries("99", "9").empty());
}

TEST_F(TillHistoryTest, ReadsOnlyItsOwnFilesOfThatTill) {
    const TillHistory h = history();
    const QString kept = h.keep("10", "2", HistoryDirection::Sent, "x").fileName;
    h.keep("10", "3", HistoryDirection::Sent, "y");
    QFile foreign(h.folderOf("10", "2") + "notes.ini");
    ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
    foreign.close();

    // Each name is refused: a file not in the history's own pattern, a path reaching into the
    // sibling till's folder, an absolute path, a well-formed name one millisecond off that was
    // never kept, and an empty name.
    for (const QString& name : {QString("notes.ini"), QString("../10_3/") + kept, QString("/etc/passwd"),
                                QString("20240305-140700-124_sendt.ini"), QString()}) {
        EXPECT_THROW(h.read("10", "2", name), Error) << name.toStdString();
    }
    // The foreign notes.ini is left out of the listing as well.
    EXPECT_EQ(namesOf(h.entries("10", "2")), QStringList{kept});
}

TEST_F(TillHistoryTest, PrunesFilesOlderThanTheDaysToKeepWhenKeepingANewOne) {
    struct Case {
        int days;
        QStringList left;
    };
    // With 90 days the limit is 2023-12-06 14:07:00.123 (2024 is a leap year, so 90 days back from
    // March 5 is December 6); the file exactly at the limit stays and the one a millisecond older
    // goes. One day leaves only the new file, and zero days prunes nothing.
    const Case cases[] = {
        {90,
         {"20231206-140700-123_hentet.ini", "20231210-140700-123_hentet.ini",
          "20240305-140700-123_sendt.ini"}},
        {1, {"20240305-140700-123_sendt.ini"}},
        {0,
         {"20230101-000000-000_hentet.ini", "20231206-140700-122_hentet.ini",
          "20231206-140700-123_hentet.ini", "20231210-140700-123_hentet.ini",
          "20240305-140700-123_sendt.ini"}},
    };
    const QDateTime today = clock.now();
    for (const Case& c : cases) {
        const QString sub = QStringLiteral("days%1/").arg(c.days);
        clock.set(QDateTime(QDate(2023, 1, 1), QTime(0, 0)));
        history(c.days, sub).keep("10", "2", HistoryDirection::Fetched, "very old");
        // One millisecond past the limit, and right at it.
        clock.set(today.addDays(-90).addMSecs(-1));
        history(c.days, sub).keep("10", "2", HistoryDirection::Fetched, "just too old");
        clock.set(today.addDays(-90));
        history(c.days, sub).keep("10", "2", HistoryDirection::Fetched, "90 days old");
        clock.set(today.addDays(-86));
        history(c.days, sub).keep("10", "2", HistoryDirection::Fetched, "86 days old");
        clock.set(today);
        // A .txt file with a history-like name must survive the prune; the check after the keep
        // proves it is not removed.
        QFile foreign(history(c.days, sub).folderOf("10", "2") + "20000101-000000-000_sendt.txt");
        ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
        foreign.close();

        history(c.days, sub).keep("10", "2", HistoryDirection::Sent, "new");
        EXPECT_EQ(namesOf(history(c.days, sub).entries("10", "2")), c.left) << c.days;
        EXPECT_TRUE(foreign.exists());
    }
}

// A send keeps beside it the file the till had published then: read back
// with its send once marked sent, never listed as an entry of its own, and
// removed with its send when old.
TEST_F(TillHistoryTest, ASendKeepsTheTillsPublishedFileBesideIt) {
    // One day to keep: the two-day jump of the clock below makes the first two files old when the
    // third is kept.
    const TillHistory h = history(1);
    const HistoryEntry old =
        h.markSent("10", "2", h.keepPending("10", "2", "old send", QByteArray("old published")));
    const HistoryEntry without = h.keepPending("10", "2", "no published file");
    clock.set(clock.now().addDays(2));
    const HistoryEntry sent =
        h.markSent("10", "2", h.keepPending("10", "2", "sent", QByteArray("published")));

    EXPECT_EQ(h.publishedWhenSent("10", "2", sent), QByteArray("published"));
    // The pending file that was never marked sent is not listed, and the old send is gone from
    // disk together with its published copy; only the new send and its _publisert copy, named at
    // the same time, remain.
    EXPECT_EQ(namesOf(h.entries("10", "2")), QStringList{sent.fileName});
    const QStringList onDisk = QDir(h.folderOf("10", "2")).entryList(QDir::Files);
    EXPECT_EQ(onDisk, (QStringList{"20240307-140700-123_publisert.ini", sent.fileName}))
        << qPrintable(onDisk.join(' '));
    // The published copy was pruned with its send, so nothing is found.
    EXPECT_EQ(h.publishedWhenSent("10", "2", old), std::nullopt);
    // A send kept without a published file has none, even when zero days prunes nothing.
    EXPECT_EQ(history(0).publishedWhenSent("10", "2", without), std::nullopt);
    HistoryEntry fetched = sent;
    fetched.direction = HistoryDirection::Fetched;
    // Only a sent entry carries a published file; the same name asked as fetched finds none.
    EXPECT_EQ(h.publishedWhenSent("10", "2", fetched), std::nullopt);
}

TEST_F(TillHistoryTest, AFolderThatCannotBeMadeIsAnError) {
    // A plain file where the IniFiles folder should be makes the history's folder impossible to
    // create.
    QFile blocker(dir.path() + "/IniFiles");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW(history().keep("10", "2", HistoryDirection::Sent, "x"), Error);
}

}  // namespace
}  // namespace tamrik
