/*
 * Tests how SettingsFileWriter and its free helpers turn one till's rows in the settings table
 * into the lines of a TamrikPOS.ini file. The write helper follows the same order as the update.
 * It prepares the current till's file through a grid order, then stores it through an in-memory
 * till that reads the bytes back and checks them. It then records the send in the activity log and
 * saves a local copy under IniFiles in a temporary folder. SortedGrid counts sort requests and
 * hides chosen rows, standing in for a column filter. MemoryTill can corrupt the bytes or fail
 * after its check, and RecordingLog keeps every logged line so the tests can compare them.
 */
#include "workbench/SettingsFileWriter.h"

#include "data/SettingsFileBytes.h"
#include "support/AtomicFile.h"
#include "support/Error.h"
#include "support/Text.h"
#include "testsupport/SettingsFixtures.h"
#include "testsupport/TestClock.h"
#include "workbench/HeadlessGridRows.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>

using namespace tamrik;
using namespace tamrik::testing;

namespace {

// The grid's order, with the rows the test hides as the grid's column filter would.
class SortedGrid : public HeadlessGridRows {
public:
    using HeadlessGridRows::HeadlessGridRows;
    // Only counts the calls and leaves the base order untouched. The tests can then check that
    // preparing a file asks for one sort and that buildTillFile asks for none.
    void sortBySectionAndName() override { ++sorts; }
    // Drops the hidden ids from the base order. columnFilterAdmits below agrees with it, so the
    // writer sees the same rows missing both ways, as a real filter would.
    std::vector<int> displayOrder() const override {
        std::vector<int> ids = HeadlessGridRows::displayOrder();
        std::erase_if(ids, [this](int id) { return hidden.contains(id); });
        return ids;
    }
    bool columnFilterAdmits(const SettingsRow& row) const override { return !hidden.contains(row.RecId); }
    QList<int> hidden;
    int sorts = 0;
};

// The till link's side of a store, in memory: the file's bytes, read back
// and checked by the file before they are kept, as TillLink::storeSettingsFile
// does. `corrupt` changes the bytes on their way, as a faulty encoding would.
class MemoryTill {
public:
    // The order of steps matters. The read-back check runs before `fail` is tested, so a mismatch
    // throws first. A failing store throws after the check but before push_back, so `stored` stays
    // empty whenever a store throws. The bytes are returned as sent, and write() hands them on to
    // saveLocalCopy.
    QByteArray store(const TillFile& file) {
        QByteArray bytes = SettingsFileBytes::encode(file.lines(), kCodePage);
        // Runs between encoding and the read-back, so any change it makes is what checkReadBack
        // sees.
        if (corrupt) bytes = corrupt(bytes);
        file.checkReadBack(SettingsFileBytes::decode(bytes, kCodePage));
        if (fail) throw Error("Kasse utilgjengelig");
        stored.push_back(SettingsFileBytes::decode(bytes, kCodePage));
        return bytes;
    }
    // Encoding and decoding use the same code page, so without `corrupt` the read-back gives back
    // exactly the encoded lines.
    static constexpr const char* kCodePage = "windows-1252";
    std::vector<QStringList> stored;
    bool fail = false;
    std::function<QByteArray(QByteArray)> corrupt;
};

class RecordingLog : public ActivityLog {
public:
    // Error entries get a "!! " prefix. The expected log lines in these tests have none, which
    // shows the writer logs sends and refusals as plain entries.
    void AddToLog(const QString& text, bool isError) override { lines << (isError ? "!! " : "") + text; }
    QStringList lines;
};

// A fixed time for TestClock, so header() can spell out the exact first line the writer puts in
// the file.
const QDateTime kWhen(QDate(2024, 3, 5), QTime(14, 7));

class WriterTest : public ::testing::Test {
protected:
    // Replaces the till list with exactly kTill and kOther and stands on the first. Every write()
    // therefore builds kTill's file, which is why the messages name "avd. 10 kasse 2".
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        wb.memKasse().empty();
        ASSERT_TRUE(wb.memKasse().append(kTill));
        ASSERT_TRUE(wb.memKasse().append(kOther));
        wb.memKasse().first();
    }

    // The current till, as the update sends it.
    QStringList write() { return write(grid); }
    // Mirrors the update. If prepare gives no file, the reason is logged through recordNotSent and
    // an empty list is returned. Otherwise the file is stored, which may throw, and only then
    // recorded as sent and copied locally. A throwing store therefore logs nothing and leaves no
    // copy. A failing copy still comes after the log says the file was sent.
    QStringList write(GridRows& order) {
        SettingsFileWriter writer(wb, order, log, dir.path() + "/", clock);
        const TillRow current = wb.memKasse().current();
        SettingsFileWriter::Outcome prepared = writer.prepare(current);
        if (!prepared.file) {
            writer.recordNotSent(current, prepared.whyNot);
            return {};
        }
        // As the update does: stored, logged, then the local copy.
        const QByteArray bytes = store.store(*prepared.file);
        writer.recordSent(current);
        saveLocalCopy(dir.path() + "/", current, bytes);
        // The lines the till kept, as decoded from the stored bytes, rather than the lines the
        // writer meant to send.
        return store.stored.back();
    }

    QString header() const {
        // The time separator comes from text::timeSeparator, so the expected header follows the
        // same rule as the writer's own formatting.
        return "// TamrikPOS.ini oppdatert fra TamrikPosManager 05.03.2024 14" + text::timeSeparator() + "07";
    }

    // kOther differs in both department and till number, and its rows sit in the same table, so
    // any leak of another till's lines into kTill's file would show.
    const TillRow kTill = till(1, "10", "2");
    const TillRow kOther = till(2, "20", "1");
    QTemporaryDir dir;
    const TestClock clock{kWhen};
    SettingsWorkbench wb;
    // Members initialise in declaration order. wb must come before table, and table before grid,
    // because each binds to the one before it.
    SettingsTable& table = wb.memInnstilling();
    SortedGrid grid{table};
    MemoryTill store;
    RecordingLog log;
};

}  // namespace

// The expected result follows each row's action code. With no code, or HandlingIngenEndring, the
// old value is written trimmed, as with Gammel=6 and Ingen=9. HandlingEndre writes the new value
// with only its outer blanks trimmed, as with Padded=4 5. A blank new value, HandlingFjern and the
// unknown code 9 give no line. kOther's row never appears, and names come out sorted.
TEST_F(WriterTest, ActionCodesDecideEachLine) {
    addRow(table, kTill, "Kasse", "Skriver", "1");
    addRow(table, kTill, "Kasse", "Skuff", "2", "3", HandlingEndre);
    addRow(table, kTill, "Kasse", "Lyd", "1", std::nullopt, HandlingFjern);
    addRow(table, kTill, "Kasse", "Blank", "1", "   ", HandlingEndre);
    addRow(table, kTill, "Kasse", "Padded", "1", " 4 5 ", HandlingEndre);
    addRow(table, kTill, "Kasse", "Gammel", "6", "7", HandlingIngenEndring);
    addRow(table, kTill, "Kasse", "Ukjent", "8", std::nullopt, 9);
    addRow(table, kTill, "Kasse", "Ingen", " 9 ", std::nullopt, std::nullopt);
    addRow(table, kOther, "Kasse", "Annen", "x");
    EXPECT_EQ(write(), QStringList({header(), "[Kasse]", "Gammel=6", "Ingen=9", "Padded=4 5", "Skriver=1",
                                    "Skuff=3"}));
    EXPECT_EQ(grid.sorts, 1);
}

// Blocks come out sorted by section with one empty line between them. A section whose only row is
// HandlingFjern still gets its header line. A section with only a blank name gets nothing at all.
// "KASSE" joins the block headed by the first spelling met.
TEST_F(WriterTest, BlocksAreSeparatedByOneEmptyLineAndNamesDecideOnce) {
    addRow(table, kTill, "POS", "B", "2");
    addRow(table, kTill, "Kasse", "A", "1");
    addRow(table, kTill, "Kasse", "A", "other", std::nullopt,
           HandlingIngenEndring);                                            // same name: first decides
    addRow(table, kTill, "KASSE", "C", "3");                                 // other case: same block
    addRow(table, kTill, "Ny", "   ", "x");                                  // blank name: nothing
    addRow(table, kTill, "Fjernet", "X", "1", std::nullopt, HandlingFjern);  // section line alone
    EXPECT_EQ(write(), QStringList({header(), "[Fjernet]", "", "[Kasse]", "A=1", "C=3", "", "[POS]", "B=2"}));
}

// A till reads only the first block of a section name and the first line of
// a setting name, letter case ignored: the file has one of each, headed by the
// till's own spelling, whatever order the rows come in.
TEST_F(WriterTest, OneBlockPerSectionNameInTheTillsSpellingAndOneLinePerName) {
    // Each case reloads kTill's rows from a published file through LoadSettingsRows and applies
    // one change. It expects the written lines without the header. In the third case the edited
    // NAVN row wins over the earlier Navn line. In the last case, Æ and æ fold alike, so the
    // second block and its B=3 are dropped.
    const struct {
        const char* what;
        QStringList file;  // the till's published file
        std::function<void()> change;
        QStringList written;  // without the header
    } cases[] = {
        {"sections equal but for case, unchanged",
         {"[Kasse]", "A=1", "C=3", "[KASSE]", "B=2"},
         [] {},
         {"[Kasse]", "A=1", "C=3"}},
        {"a copied row spelt another way",
         {"[kasse]", "skriver=2"},
         [this] { addRow(table, kTill, "Kasse", "Ny", "", QString("1"), HandlingEndre); },
         {"[kasse]", "Ny=1", "skriver=2"}},
        {"a change on the second row of a name",
         {"[POS]", "Navn=1", "NAVN=2"},
         [this] {
             // rowsOfTill gives the till's rows in table order, so back() is the row loaded from
             // "NAVN=2".
             table.moveTo(table.rowsOfTill({1, "2"}).back());
             table.edit();
             table.setNyVerdi(QString("9"));
             table.post();
         },
         {"[POS]", "NAVN=9"}},
        {"national letters in other case",
         {QString::fromUtf8("[Skjærm]"), "A=1", QString::fromUtf8("[SKJÆRM]"), "A=2", "B=3"},
         [] {},
         {QString::fromUtf8("[Skjærm]"), "A=1"}},
    };
    // The table and the stored files are cleared on every pass, because each case loads its own
    // file and looks at the last store only.
    for (const auto& c : cases) {
        table.empty();
        store.stored.clear();
        wb.LoadSettingsRows("10", "2", c.file);
        wb.memKasse().first();
        c.change();
        EXPECT_EQ(write(), QStringList({header()}) + c.written) << c.what;
    }
}

// HeadlessGridRows built with the Turkish locale sorts "Info" and "INFO" apart. The writer must
// still merge them, so exactly two section headers are expected, with "[Info]" in the first row's
// spelling.
TEST_F(WriterTest, BlocksDoNotDependOnTheCollationLocale) {
    // Under Turkish rules "I" and "i" are different letters, so the sort keeps
    // the two spellings apart; the till's reader folds them alike.
    addRow(table, kTill, "Info", "A", "1");
    addRow(table, kTill, "Annet", "X", "1");
    addRow(table, kTill, "INFO", "B", "2");
    HeadlessGridRows turkish(table, QLocale(QLocale::Turkish, QLocale::Turkey));
    write(turkish);
    ASSERT_EQ(store.stored.size(), 1u);
    EXPECT_EQ(store.stored.back().filter(QRegularExpression("^\\[")), QStringList({"[Annet]", "[Info]"}));
}

TEST_F(WriterTest, TextThatCannotStandOnOneLineIsRefused) {
    // The cases cover a value with CR LF that would add a section and a line, and a NUL inside a
    // value. They also cover names that begin with "[", ";", "#" or "/", a name holding "=", and
    // section names with "]" or a line break.
    const struct {
        QString seksjon, navn, verdi;
    } cases[] = {
        {"POS", "A", "x\r\n[POS]\r\nC=hacked"},
        {"POS", "A", QString("a") + QChar(0) + "b"},
        {"POS", "[Kasse", "1"},
        {"POS", ";A", "1"},
        {"POS", "#A", "1"},
        {"POS", "/A", "1"},
        {"POS", "A=B", "1"},
        {"P]OS", "A", "1"},
        {"P\nOS", "A", "1"},
    };
    // A valid "Ok" row stands beside each bad one. Because nothing is stored, this shows the whole
    // file is refused, not just the bad row.
    for (const auto& c : cases) {
        table.empty();
        store.stored.clear();
        addRow(table, kTill, "POS", "Ok", "1");
        addRow(table, kTill, c.seksjon, c.navn, "", c.verdi, HandlingEndre);
        try {
            write();
            ADD_FAILURE() << "not refused: " << c.seksjon.toStdString() << "/" << c.navn.toStdString();
        } catch (const Error& e) {
            // The message names the till. It must also hold no CR or LF, so that text carried over
            // from the bad row cannot split it.
            EXPECT_TRUE(e.message().contains("avd. 10 kasse 2")) << e.message().toStdString();
            EXPECT_FALSE(e.message().contains(u'\n') || e.message().contains(u'\r'))
                << e.message().toStdString();
        }
        EXPECT_TRUE(store.stored.empty());
    }
}

// checkReadBack compares the decoded bytes with the file's lines. In each case the error names the
// first setting that differs, with its section and till. Because the store throws, neither the
// stored list nor the IniFiles folder appears. The final write, with corruption switched off,
// shows the same rows store fine and no earlier failure left state behind.
TEST_F(WriterTest, BytesThatWouldNotReadBackAsAskedAreNotStored) {
    addRow(table, kTill, "POS", "A", "1");
    addRow(table, kTill, "POS", "B", "2", QString("3"), HandlingEndre);
    const struct {
        const char* what;
        std::function<QByteArray(QByteArray)> corrupt;
        const char* named;  // in the message
    } cases[] = {
        {"a value changed", [](QByteArray b) { return b.replace("B=3", "B=4"); }, "B i seksjonen [POS]"},
        {"a line lost", [](QByteArray b) { return b.replace("A=1\r\n", ""); }, "A i seksjonen [POS]"},
        {"a line gained", [](QByteArray b) { return b + "C=5\r\n"; }, "C i seksjonen [POS]"},
        {"cut by a NUL", [](QByteArray b) { return b.replace("B=3", QByteArray("\0B=3", 4)); },
         "B i seksjonen [POS]"},
    };
    for (const auto& c : cases) {
        store.corrupt = c.corrupt;
        try {
            write();
            ADD_FAILURE() << "stored: " << c.what;
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().contains(c.named)) << c.what << ": " << e.message().toStdString();
            EXPECT_TRUE(e.message().contains("avd. 10 kasse 2")) << e.message().toStdString();
        }
        EXPECT_TRUE(store.stored.empty()) << c.what;
        EXPECT_FALSE(QDir(dir.path() + "/IniFiles").exists()) << c.what;
    }
    store.corrupt = {};
    EXPECT_EQ(write(), QStringList({header(), "[POS]", "A=1", "B=3"}));
}

TEST_F(WriterTest, ASectionNamedLikeAnyMarkerStillGetsItsLine) {
    // The same text serves as section and name and must reach both the header and the line
    // unchanged.
    addRow(table, kTill, QString::fromUtf8("£$$222"), QString::fromUtf8("£$$222"), "1");
    EXPECT_EQ(write(), QStringList({header(), QString::fromUtf8("[£$$222]"), QString::fromUtf8("£$$222=1")}));
}

// Sending only the visible rows would drop the hidden settings from the till. So a till with some
// or all rows hidden is refused, and the log names which of the two cases held. Once the filter is
// cleared, both rows are sent.
TEST_F(WriterTest, ATillTheGridFilterShowsOnlyInPartIsNotSent) {
    const int hidden = addRow(table, kTill, "S", "Hidden", "1");
    const int shown = addRow(table, kTill, "S", "Shown", "1");
    grid.hidden << hidden;
    write();
    EXPECT_TRUE(store.stored.empty()) << "a partial file would lose the hidden settings";
    grid.hidden << shown;
    write();
    EXPECT_TRUE(store.stored.empty());
    EXPECT_EQ(log.lines,
              QStringList({"Ikke sendt ny TamrikPOS.ini fil avd. 10 kasse 2: autofilteret viser bare en "
                           "del av kassens linjer",
                           "Ikke sendt ny TamrikPOS.ini fil avd. 10 kasse 2: autofilteret viser ingen av "
                           "kassens linjer"}));
    grid.hidden.clear();
    EXPECT_EQ(write(), QStringList({header(), "[S]", "Hidden=1", "Shown=1"}));
}

TEST_F(WriterTest, ATillWithoutRowsIsNotSent) {
    // kTill's only row has a blank name, so it yields no lines. kOther's row does not count for
    // kTill. The refusal is logged without a reason, and no local folder is created.
    addRow(table, kOther, "S", "A", "1");
    addRow(table, kTill, "S", " ", "1");
    write();
    EXPECT_TRUE(store.stored.empty());
    EXPECT_EQ(log.lines, QStringList({"Ikke sendt ny TamrikPOS.ini fil avd. 10 kasse 2"}));
    EXPECT_FALSE(QDir(dir.path() + "/IniFiles").exists());
}

TEST_F(WriterTest, SentFileIsCopiedLocallyAndLogged) {
    wb.memKasse().empty();
    // Padded department and till numbers, kept as stored so the local copy's name keeps the
    // blanks.
    ASSERT_TRUE(wb.memKasse().append(till(1, "10 ", " 2")));
    wb.memKasse().first();
    addRow(table, till(1, "10 ", " 2"), "S", "A", "1");
    QDir().mkpath(dir.path() + "/IniFiles");
    QFile old(dir.path() + "/IniFiles/TamrikPOS_10 _ 2.ini");
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // Longer than the new file, so any tail left over by a partial overwrite would show in the
    // comparison below.
    old.write("old contents that are longer than the new file");
    old.close();

    write();
    QFile copy(dir.path() + "/IniFiles/TamrikPOS_10 _ 2.ini");
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    // The copy holds the same bytes the till was sent, because write() passes store's return value
    // to saveLocalCopy.
    EXPECT_EQ(copy.readAll(), (header() + "\r\n[S]\r\nA=1\r\n").toUtf8());
    EXPECT_EQ(log.lines, QStringList({"Sendt ny TamrikPOS.ini fil avd. 10  kasse 2"}))
        << "department as stored, till trimmed";
}

// A full disk, played by a simulated file-size limit.
// The till has its file once the store is done: the log says so, and the
// copy that could not be written is an error of its own.
TEST_F(WriterTest, ALocalCopyTheDiskRefusesIsAnErrorAfterTheSendAndKeepsTheEarlierCopy) {
    // A 4000-character value makes the file larger than the 1000-byte limit below, so writing the
    // copy fails.
    addRow(table, kTill, "S", "A", QString(4000, u'x'));
    QDir().mkpath(dir.path() + "/IniFiles");
    const QString copyPath = dir.path() + "/IniFiles/TamrikPOS_10_2.ini";
    QFile old(copyPath);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("[S]\r\nA=earlier\r\n");
    old.close();

    QString failure;
    {
        // Scoped to this block, so the limit has ended before the checks below reopen the earlier
        // copy.
        const SimulatedFileSizeLimit full(1000);
        try {
            write();
        } catch (const Error& e) {
            failure = e.message();
        }
    }
    const QString logged = log.lines.join('\n');
    EXPECT_TRUE(logged.startsWith("Sendt ny TamrikPOS.ini fil")) << logged.toStdString();
    EXPECT_TRUE(failure.startsWith("Kan ikke skrive filen " + copyPath)) << failure.toStdString();
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "[S]\r\nA=earlier\r\n");
    // Hidden files are listed too, so a temporary file left over from the failed copy would make
    // the list longer than the one earlier copy.
    EXPECT_EQ(QDir(dir.path() + "/IniFiles").entryList(QDir::Files | QDir::Hidden),
              QStringList{"TamrikPOS_10_2.ini"});
}

TEST_F(WriterTest, CleanUpRunsAfterEveryOutcome) {
    // Runs every combination of the changed-lines view and a failing store. After each write, the
    // dirty flag, the view's filter and the row count must be what they were before. kTill's row
    // asks for a change and kOther's does not, so the view admits one row and no view admits two.
    for (bool view : {false, true}) {
        for (bool fail : {false, true}) {
            table.empty();
            wb.showOnlyChangedLines(view);
            addRow(table, kTill, "S", "A", "1", "2", HandlingEndre);
            addRow(table, kOther, "S", "A", "1");
            store.fail = fail;
            ASSERT_TRUE(wb.IsDirty());
            if (fail)
                EXPECT_THROW(write(), Error);
            else
                EXPECT_NO_THROW(write());
            EXPECT_TRUE(wb.IsDirty()) << "building a file sends nothing: the rows still ask for it";
            EXPECT_EQ(table.filtered(), view);
            EXPECT_EQ(table.count(), view ? 1 : 2);
            // The till filter is off again: a filter that admits everything
            // else admits both tills.
            wb.showOnlyChangedLines(false);
            table.setFiltered(true);
            EXPECT_EQ(table.count(), 2);
        }
    }
    // Four writes were made. Only the two that did not fail reached recordSent.
    EXPECT_EQ(log.lines.size(), 2) << "a failed store logs nothing";
}

TEST(LocalCopyName, IsOneToOneAndStaysInsideItsFolder) {
    // In these cases, "/", "\", ":", "*", "?", quotes, "<", ">", "|", control characters, "!",
    // "_", "%", U+2028 and the emoji are percent-escaped as UTF-8 bytes. Letters, digits, "." and
    // "-" stay as they are. Escaping "_" keeps "x_y"/"1" apart from "x"/"y_1". Escaping "%" keeps
    // a literal "%2F" apart from an escaped "/".
    const struct {
        QString avd, kasse, name;
    } cases[] = {
        {"10", "2", "TamrikPOS_10_2.ini"},
        {"10 ", " 2", "TamrikPOS_10 _ 2.ini"},
        {"Nord-1.a", "Ø2", "TamrikPOS_Nord-1.a_Ø2.ini"},
        {"../..", "x", "TamrikPOS_..%2F.._x.ini"},
        {"a/b", "c\\d", "TamrikPOS_a%2Fb_c%5Cd.ini"},
        {"1:2*3?", "\"<>|\t", "TamrikPOS_1%3A2%2A3%3F_%22%3C%3E%7C%09.ini"},
        {"..", "..", "TamrikPOS_.._...ini"},
        {"x/y", "1", "TamrikPOS_x%2Fy_1.ini"},
        {"x_y", "1", "TamrikPOS_x%5Fy_1.ini"},
        {"x", "y_1", "TamrikPOS_x_y%5F1.ini"},
        {"x%2Fy", "1", "TamrikPOS_x%252Fy_1.ini"},
        {"10\n!!", "1", "TamrikPOS_10%0A%21%21_1.ini"},
        {"\u00e6\u2028", "\U0001F600", "TamrikPOS_\u00e6%E2%80%A8_%F0%9F%98%80.ini"},
    };
    QSet<QString> names;
    for (const auto& c : cases) {
        const QString name = localCopyFileName(c.avd, c.kasse);
        EXPECT_EQ(name, c.name);
        EXPECT_FALSE(name.contains(u'/') || name.contains(u'\\'));
        names.insert(name);
    }
    // The set holds every name once, so its size equals the number of cases only if no two inputs
    // gave the same name.
    EXPECT_EQ(names.size(), qsizetype(std::size(cases))) << "two tills share a local copy";
}

// The till whose file is built is named, not taken from where the working
// till list happens to stand.
TEST_F(WriterTest, TheFileIsBuiltForTheTillNamedWhereverTheListStands) {
    // buildTillFile takes the till as an argument. Standing on kTill, it still builds kOther's
    // file from kOther's rows alone, does not ask the grid to sort, and gives nullopt for a till
    // missing from the list.
    addRow(table, kTill, "Kasse", "Skriver", "1");
    addRow(table, kOther, "Kasse", "Annen", "2");
    wb.memKasse().first();  // stands on kTill
    EXPECT_EQ(buildTillFile(wb, grid, kOther, kWhen), QStringList({header(), "[Kasse]", "Annen=2"}));
    EXPECT_EQ(buildTillFile(wb, grid, kTill, kWhen), QStringList({header(), "[Kasse]", "Skriver=1"}));
    EXPECT_EQ(grid.sorts, 0) << "building a file leaves the grid's sort alone";
    EXPECT_EQ(buildTillFile(wb, grid, till(9, "90", "9"), kWhen), std::nullopt) << "a till not in the list";
}
