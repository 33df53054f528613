#include "support/LatestFileWriter.h"

#include "support/Error.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <thread>
#include <vector>

using namespace tamrik;

namespace {

QByteArray contentOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

TEST(LatestFileWriterTest, OneWriterLeavesEachFileWhole) {
    QTemporaryDir dir;
    LatestFileWriter writer(dir.filePath("tmp.ini"));
    writer.write("first");
    EXPECT_EQ(contentOf(writer.filePath()), "first");
    writer.write("");
    EXPECT_EQ(contentOf(writer.filePath()), "");
}

// Whatever is merged, a writer that returns never finds an earlier file of
// its own: the file holds its bytes or those of another writer's later write.
TEST(LatestFileWriterTest, WritersAtOnceFindTheirOwnFileOrALaterOneAndNoTemporaryIsLeft) {
    QTemporaryDir dir;
    LatestFileWriter writer(dir.filePath("tmp.ini"));
    constexpr int kThreads = 12;
    constexpr int kWrites = 25;
    std::atomic<int> stale{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int n = 0; n < kWrites; ++n) {
                const QByteArray mine = QByteArray::number(t) + ':' + QByteArray::number(n);
                writer.write(mine);
                const QList<QByteArray> found = contentOf(writer.filePath()).split(':');
                if (found.size() != 2 || (found[0].toInt() == t && found[1].toInt() < n)) ++stale;
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(stale.load(), 0);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"tmp.ini"});
}

TEST(LatestFileWriterTest, AFailedWriteReachesItsWritersAndTheNextWriteTriesAgain) {
    QTemporaryDir dir;
    LatestFileWriter writer(dir.filePath("missing/tmp.ini"));
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            try {
                writer.write("x");
            } catch (const Error& e) {
                if (e.message().contains("tmp.ini")) ++failed;
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(failed.load(), 4);
    ASSERT_TRUE(QDir(dir.path()).mkdir("missing"));
    writer.write("y");
    EXPECT_EQ(contentOf(writer.filePath()), "y");
}

}  // namespace
