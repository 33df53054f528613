#include "support/AtomicFile.h"

#include "support/Error.h"

#include <gtest/gtest.h>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using namespace tamrik;

namespace {

class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QByteArray contentOf(const QString& name) const {
        QFile f(dir.filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    void put(const QString& name, const QByteArray& bytes) const {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    QStringList entries() const {
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    QTemporaryDir dir;
};

TEST_F(AtomicFileTest, WritesANewFileAndReplacesAnOldOneLeavingNoTemporary) {
    writeFileAtomically(dir.filePath("a.ini"), "first");
    EXPECT_EQ(contentOf("a.ini"), "first");
    writeFileAtomically(dir.filePath("a.ini"), "");
    EXPECT_EQ(contentOf("a.ini"), "");

    AtomicFile file(dir.filePath("a.ini"));
    file.open();
    file.write("one ");
    file.write("two");
    file.commit();
    EXPECT_EQ(contentOf("a.ini"), "one two");
    EXPECT_EQ(entries(), QStringList{"a.ini"});
}

TEST_F(AtomicFileTest, AFileNotCommittedLeavesTheOldOneAndNoTemporary) {
    put("a.ini", "old");
    {
        AtomicFile file(dir.filePath("a.ini"));
        file.open();
        file.write("new");
    }
    EXPECT_EQ(contentOf("a.ini"), "old");
    EXPECT_EQ(entries(), QStringList{"a.ini"});
}

// On a full disk the write or the flush fails; a lowered file-size limit
// makes the system refuse the same way, without root. The real limit is
// set in a program of its own; the simulated one stands in for it in the
// tests of what uses AtomicFile, and must refuse alike.
TEST_F(AtomicFileTest, AWriteTheSystemRefusesThrowsWithFileAndMessageAndKeepsTheOldFile) {
    put("a.ini", "old");
    const QString target = dir.filePath("a.ini");
    struct Refusal {
        const char* by;
        int exitCode = -1;
        QString message;
    };
    std::vector<Refusal> refusals;
#ifdef TAMRIK_FILE_SIZE_LIMIT_PROBE
    QProcess probe;
    probe.start(QStringLiteral(TAMRIK_FILE_SIZE_LIMIT_PROBE), {"100", target, "1000"});
    ASSERT_TRUE(probe.waitForFinished(30000)) << probe.errorString().toStdString();
    refusals.push_back({"the system's limit",
                        probe.exitStatus() == QProcess::NormalExit ? probe.exitCode() : -1,
                        QString::fromUtf8(probe.readAllStandardOutput())});
#endif
    {
        const SimulatedFileSizeLimit limit(100);
        Refusal simulated{"the simulated limit", 0, {}};
        try {
            writeFileAtomically(target, QByteArray(1000, 'x'));
        } catch (const Error& e) {
            simulated = {"the simulated limit", 1, e.message()};
        }
        refusals.push_back(simulated);
    }
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.by);
        ASSERT_EQ(r.exitCode, 1) << "reported success";
        EXPECT_TRUE(r.message.startsWith("Kan ikke skrive filen " + target + ": "))
            << r.message.toStdString();
        EXPECT_TRUE(r.message.contains("too large", Qt::CaseInsensitive)) << r.message.toStdString();
        EXPECT_EQ(contentOf("a.ini"), "old");
        EXPECT_EQ(entries(), QStringList{"a.ini"});
    }
}

TEST(SimulatedFileSizeLimitTest, LimitsEachFileOnlyWhileItLives) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        const SimulatedFileSizeLimit limit(10);
        EXPECT_NO_THROW(writeFileAtomically(dir.filePath("a"), QByteArray(10, 'a')));
        EXPECT_NO_THROW(writeFileAtomically(dir.filePath("b"), QByteArray(10, 'b')))
            << "the limit is per file";
        EXPECT_THROW(writeFileAtomically(dir.filePath("c"), QByteArray(11, 'c')), Error);
        EXPECT_THROW(SimulatedFileSizeLimit second(5), Error) << "two limits at once";
    }
    EXPECT_NO_THROW(writeFileAtomically(dir.filePath("c"), QByteArray(11, 'c')));
}

TEST_F(AtomicFileTest, AMissingFolderOrAFolderInTheWayThrowsNamingTheFile) {
    const QString inMissingFolder = dir.filePath("missing/a.ini");
    ASSERT_TRUE(QDir(dir.path()).mkdir("taken"));
    put("taken/x", "keep");
    const QString folderInTheWay = dir.filePath("taken");
    for (const QString& target : {inMissingFolder, folderInTheWay}) {
        try {
            writeFileAtomically(target, "data");
            ADD_FAILURE() << "no error for " << target.toStdString();
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().startsWith("Kan ikke skrive filen " + target + ": "))
                << e.message().toStdString();
            EXPECT_GT(e.message().size(), ("Kan ikke skrive filen " + target + ": ").size());
        }
    }
    EXPECT_EQ(entries(), QStringList{"taken"});
    EXPECT_EQ(contentOf("taken/x"), "keep");
}

// Temporary files a killed run left are removed once they are a minute old;
// a writer's temporary of a moment ago, and files of any other name, stay.
TEST(LeftOverTemporariesTest, OnlyAtomicFilesOwnOldTemporariesAreRemoved) {
    QTemporaryDir dir;
    const auto make = [&](const QString& name, int secondsAgo) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        ASSERT_TRUE(f.flush());  // written before the time is set, or the write would set it anew
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-secondsAgo),
                                  QFileDevice::FileModificationTime));
    };
    make(".tmp.ini.0123456789abcdef.tmp", 120);
    make(".TamrikPOS_10_%2C1.ini.fedcba9876543210.tmp", 3600);
    make(".tmp.ini.00000000000000ff.tmp", 5);  // a writer at work now
    make(".tmp.ini.tmp", 3600);                // not a name AtomicFile gives
    make("TamrikPOS_10_1.ini", 3600);
    EXPECT_EQ(removeLeftOverTemporaries(dir.path()), 2);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              QStringList({".tmp.ini.00000000000000ff.tmp", ".tmp.ini.tmp", "TamrikPOS_10_1.ini"}));
}

}  // namespace
