#include "workbench/SettingsFileWriter.h"

#include "support/Error.h"
#include "support/Text.h"
#include "testsupport/FileSizeLimit.h"
#include "testsupport/SettingsFixtures.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

using namespace tamrik;
using namespace tamrik::testing;

namespace {

// Shows the admitted rows sorted by section, then name, letter case ignored,
// ties in table order — as the grid does after the writer sets its sort.
class SortedGrid : public GridOrder {
public:
    explicit SortedGrid(const SettingsTable& t) : t_(t) {}
    std::vector<int> selectedRecIds() const override { return {}; }
    void sortBySectionAndName() override { ++sorts; }
    std::vector<int> displayOrder() const override {
        std::vector<const SettingsRow*> rows;
        for (int i = 0; i < t_.count(); ++i)
            if (!hidden.contains(t_.rowAt(i).RecId)) rows.push_back(&t_.rowAt(i));
        std::stable_sort(rows.begin(), rows.end(), [](const SettingsRow* a, const SettingsRow* b) {
            const int s = a->Seksjon.compare(b->Seksjon, Qt::CaseInsensitive);
            return s != 0 ? s < 0 : a->Navn.compare(b->Navn, Qt::CaseInsensitive) < 0;
        });
        std::vector<int> ids;
        for (const SettingsRow* r : rows) ids.push_back(r->RecId);
        return ids;
    }
    QList<int> hidden;  // rows the grid's column filter leaves out
    int sorts = 0;

private:
    const SettingsTable& t_;
};

class RecordingStore : public TillFileStore {
public:
    QByteArray StoreSettingsFile(const QStringList& lines) override {
        if (fail) throw Error("Kasse utilgjengelig");
        stored.push_back(lines);
        return (lines.join("\r\n") + "\r\n").toUtf8();
    }
    std::vector<QStringList> stored;
    bool fail = false;
};

class RecordingLog : public ActivityLog {
public:
    void AddToLog(const QString& text, bool isError) override { lines << (isError ? "!! " : "") + text; }
    QStringList lines;
};

const QDateTime kWhen(QDate(2024, 3, 5), QTime(14, 7));

class WriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        wb.memKasse().empty();
        ASSERT_TRUE(wb.memKasse().append(kTill));
        ASSERT_TRUE(wb.memKasse().append(kOther));
        wb.memKasse().first();
    }

    QStringList write() {
        SettingsFileWriter writer(wb, grid, log, dir.path() + "/", [] { return kWhen; });
        writer.WriteTillSettings(store);
        return store.stored.empty() ? QStringList() : store.stored.back();
    }

    QString header() const {
        return "// TamrikPOS.ini oppdatert fra TamrikPosManager 05.03.2024 14" + text::timeSeparator() + "07";
    }

    const TillRow kTill = till(1, "10", "2");
    const TillRow kOther = till(2, "20", "1");
    QTemporaryDir dir;
    SettingsWorkbench wb;
    SettingsTable& table = wb.memInnstilling();
    SortedGrid grid{table};
    RecordingStore store;
    RecordingLog log;
};

}  // namespace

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

TEST_F(WriterTest, BlocksAreSeparatedByOneEmptyLineAndNamesDecideOnce) {
    addRow(table, kTill, "POS", "B", "2");
    addRow(table, kTill, "Kasse", "A", "1");
    addRow(table, kTill, "Kasse", "A", "other", std::nullopt, HandlingIngenEndring);  // same name: first decides
    addRow(table, kTill, "KASSE", "C", "3");                                            // other case: own block
    addRow(table, kTill, "Ny", "   ", "x");                                             // blank name: nothing
    addRow(table, kTill, "Fjernet", "X", "1", std::nullopt, HandlingFjern);             // section line alone
    EXPECT_EQ(write(), QStringList({header(), "[Fjernet]", "", "[Kasse]", "A=1", "", "[KASSE]", "C=3", "", "[POS]",
                                    "B=2"}));
}

TEST_F(WriterTest, ASectionNamedLikeAnyMarkerStillGetsItsLine) {
    addRow(table, kTill, QString::fromUtf8("£$$222"), QString::fromUtf8("£$$222"), "1");
    EXPECT_EQ(write(), QStringList({header(), QString::fromUtf8("[£$$222]"), QString::fromUtf8("£$$222=1")}));
}

TEST_F(WriterTest, RowsHiddenByTheGridFilterAreNotWritten) {
    const int hidden = addRow(table, kTill, "S", "Hidden", "1");
    addRow(table, kTill, "S", "Shown", "1");
    grid.hidden << hidden;
    EXPECT_EQ(write(), QStringList({header(), "[S]", "Shown=1"}));
}

TEST_F(WriterTest, ATillWithoutRowsIsNotSent) {
    addRow(table, kOther, "S", "A", "1");
    addRow(table, kTill, "S", " ", "1");
    write();
    EXPECT_TRUE(store.stored.empty());
    EXPECT_EQ(log.lines, QStringList({"Ikke sendt ny TamrikPOS.ini fil avd. 10 kasse 2"}));
    EXPECT_FALSE(QDir(dir.path() + "/IniFiles").exists());
}

TEST_F(WriterTest, SentFileIsCopiedLocallyAndLogged) {
    wb.memKasse().empty();
    ASSERT_TRUE(wb.memKasse().append(till(1, "10 ", " 2")));
    wb.memKasse().first();
    addRow(table, till(1, "10 ", " 2"), "S", "A", "1");
    QDir().mkpath(dir.path() + "/IniFiles");
    QFile old(dir.path() + "/IniFiles/TamrikPOS_10 _ 2.ini");
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old contents that are longer than the new file");
    old.close();

    write();
    QFile copy(dir.path() + "/IniFiles/TamrikPOS_10 _ 2.ini");
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), (header() + "\r\n[S]\r\nA=1\r\n").toUtf8());
    EXPECT_EQ(log.lines, QStringList({"Sendt ny TamrikPOS.ini fil avd. 10  kasse 2"}))
        << "department as stored, till trimmed";
}

// A full disk, played by a file-size limit in a child process.
TEST_F(WriterTest, ALocalCopyTheDiskRefusesIsNoSuccessAndKeepsTheEarlierCopy) {
    addRow(table, kTill, "S", "A", QString(4000, u'x'));
    QDir().mkpath(dir.path() + "/IniFiles");
    const QString copyPath = dir.path() + "/IniFiles/TamrikPOS_10_2.ini";
    QFile old(copyPath);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("[S]\r\nA=earlier\r\n");
    old.close();

    const auto r = runWithFileSizeLimit(1000, [&](QByteArray& output) {
        try {
            write();
        } catch (const Error& e) {
            output = (log.lines.join('\n') + "\n" + e.message()).toUtf8();
            return 1;
        }
        output = log.lines.join('\n').toUtf8();
        return 0;
    });
    EXPECT_EQ(r.exitCode, 1) << r.output.toStdString();
    EXPECT_FALSE(r.output.contains("Sendt")) << r.output.toStdString();
    EXPECT_TRUE(QString::fromUtf8(r.output).contains("Kan ikke skrive filen " + copyPath)) << r.output.toStdString();
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "[S]\r\nA=earlier\r\n");
    EXPECT_EQ(QDir(dir.path() + "/IniFiles").entryList(QDir::Files | QDir::Hidden), QStringList{"TamrikPOS_10_2.ini"});
}

TEST_F(WriterTest, CleanUpRunsAfterEveryOutcome) {
    for (bool view : {false, true}) {
        for (bool fail : {false, true}) {
            table.empty();
            wb.cbVisKunEndredeLinjerClick(view);
            addRow(table, kTill, "S", "A", "1", "2", HandlingEndre);
            addRow(table, kOther, "S", "A", "1");
            store.fail = fail;
            ASSERT_TRUE(wb.IsDirty());
            if (fail)
                EXPECT_THROW(write(), Error);
            else
                EXPECT_NO_THROW(write());
            EXPECT_FALSE(wb.IsDirty());
            EXPECT_FALSE(wb.innstillingFiltered());
            EXPECT_EQ(table.filtered(), view);
            EXPECT_EQ(table.count(), view ? 1 : 2);
        }
    }
    EXPECT_EQ(log.lines.size(), 2) << "a failed store logs nothing";
}

TEST(LocalCopyName, IsOneToOneAndStaysInsideItsFolder) {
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
    EXPECT_EQ(names.size(), qsizetype(std::size(cases))) << "two tills share a local copy";
}
