#include "data/ApplicationPath.h"
#include "support/Error.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace tamrik {
namespace {

class ApplicationFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        QDir r(root.path());
        ASSERT_TRUE(r.mkpath("prog") && r.mkpath("data") && r.mkpath("work/rel") && r.mkpath("user") &&
                    r.mkpath("etc"));
        programFolder = root.filePath("prog") + '/';
        workingDirectory = root.filePath("work");
    }
    void deploy(const QByteArray& content, const char* where = "prog") {
        QFile f(root.filePath(QStringLiteral("%1/deploy.ini").arg(QLatin1String(where))));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }
    // The program's folder, then the user's and the system's configuration folders.
    QString resolve() const {
        return resolveApplicationFolder(
            {programFolder, root.filePath("user") + '/', root.filePath("etc") + '/'}, workingDirectory);
    }

    QTemporaryDir root;
    QString programFolder;
    QString workingDirectory;
};

TEST_F(ApplicationFolderTest, NoDeployFileMeansTheProgramFolder) { EXPECT_EQ(resolve(), programFolder); }

TEST_F(ApplicationFolderTest, DeployFileCases) {
    const QString data = root.filePath("data") + '/';
    const QString work = workingDirectory + '/';
    struct Case {
        const char* name;
        QByteArray content;
        QString expected;
    };
    const Case cases[] = {
        {"existing folder", "[deploy]\nfolder=" + root.filePath("data").toUtf8() + "\n", data},
        {"trailing separator", "[deploy]\nfolder=" + data.toUtf8() + "\n", data},
        {"empty value", "[deploy]\nfolder=\n", programFolder},
        {"no section", "[other]\nfolder=" + root.filePath("data").toUtf8() + "\n", work},
        {"no key", "[deploy]\nmappe=x\n", work},
        {"relative to working directory", "[deploy]\nfolder=rel\n", work + "rel/"},
        {"keys in any case, quoted", "[DEPLOY]\nFOLDER=\"" + root.filePath("data").toUtf8() + "\"\n", data},
        {"dot dot", "[deploy]\nfolder=../data\n", data},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        deploy(c.content);
        EXPECT_EQ(resolve(), c.expected);
    }
}

// An installed program's folder is not the person's to edit: a deploy.ini in
// the user's or the system's configuration folder moves the application
// folder, and the first one found, program folder first, decides.
TEST_F(ApplicationFolderTest, TheFirstDeployFileFoundDecides) {
    QDir(root.path()).mkpath("mine");
    const QByteArray toData = "[deploy]\nfolder=" + root.filePath("data").toUtf8() + "\n";
    const QByteArray toMine = "[deploy]\nfolder=" + root.filePath("mine").toUtf8() + "\n";
    deploy(toData, "etc");
    EXPECT_EQ(resolve(), root.filePath("data") + '/');
    deploy(toMine, "user");
    EXPECT_EQ(resolve(), root.filePath("mine") + '/');
    deploy("[deploy]\nfolder=\n", "prog");  // present but empty: the program's folder, no further look
    EXPECT_EQ(resolve(), programFolder);
}

TEST_F(ApplicationFolderTest, AFaultyDeployFileElsewhereIsRefusedToo) {
    deploy("[deploy]\nfolder=" + root.filePath("nowhere").toUtf8() + "\n", "etc");
    try {
        resolve();
        ADD_FAILURE() << "accepted a deploy.ini naming no folder";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(root.filePath("etc/deploy.ini"))) << e.message().toStdString();
    }
}

TEST(DeployFolders, ProgramFolderFirstThenUserThenSystem) {
    const QStringList folders = deployFolders(QStringLiteral("/opt/x"));
    ASSERT_FALSE(folders.isEmpty());
    EXPECT_EQ(folders.front(), QStringLiteral("/opt/x/"));
    EXPECT_TRUE(folders.contains(userDeployFolder()));
    EXPECT_TRUE(userDeployFolder().endsWith(QStringLiteral("/tamrikpos-manager/")));
#ifdef Q_OS_LINUX
    EXPECT_EQ(folders.back(), QStringLiteral("/etc/tamrikpos-manager/"));
#endif
}

// A deploy.ini that names a folder that is not there, or a file, is refused
// with a message naming both: the program's own folder is not a silent stand-in.
TEST_F(ApplicationFolderTest, ADeployFileNamingNoFolderIsRefused) {
    QFile file(root.filePath("a-file"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    for (const QString& named : {root.filePath("nowhere"), root.filePath("a-file")}) {
        deploy("[deploy]\nfolder=" + named.toUtf8() + "\n");
        try {
            resolve();
            ADD_FAILURE() << "accepted " << named.toStdString();
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().contains("deploy.ini") && e.message().contains(named))
                << e.message().toStdString();
        }
    }
}

TEST(ApplicationPathTest, ProgramFolderOfThisRun) {
    const QString folder = ApplicationFolder();
    EXPECT_TRUE(folder.endsWith('/'));
    EXPECT_EQ(ApplicationFolder(), folder);  // kept for the run
    EXPECT_EQ(QFileInfo(ProgramFileName()).canonicalFilePath(),
              QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
}

}  // namespace
}  // namespace tamrik
