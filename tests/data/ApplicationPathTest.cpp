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
        ASSERT_TRUE(r.mkpath("prog") && r.mkpath("data") && r.mkpath("work/rel"));
        program = root.filePath("prog/TamrikPosManager");
        programFolder = root.filePath("prog") + '/';
        workingDirectory = root.filePath("work");
    }
    void deploy(const QByteArray& content) {
        QFile f(root.filePath("prog/deploy.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }
    QString resolve() const { return resolveApplicationFolder(program, workingDirectory); }

    QTemporaryDir root;
    QString program;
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
