#include "MainWindowFixture.h"

#include "app/Startup.h"
#include "data/sql/Connection.h"

#include <QDir>
#include <QTabWidget>

namespace tamrik::testing {
namespace {

using StartupTest = MainWindowFixture;

TEST_F(StartupTest, CaptionCarriesTheProgramsFileVersion) {
    TfrmMain& w = startedWindow();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("TamrikPOS Manager - versjon " TAMRIK_PROJECT_VERSION));
}

TEST_F(StartupTest, WithoutReadableVersionDataTheCaptionStaysAndTheProgramRuns) {
    createSqliteCatalogue();
    const QString notAProgram = folder + "central.db";
    TfrmMain w(setup(notAProgram));
    EXPECT_TRUE(w.startedUp());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("TamrikPOS Manager"));
    EXPECT_TRUE(prompts.messages.isEmpty());
}

TEST_F(StartupTest, StartsCleanWithTheCentralConnectionOpen) {
    TfrmMain& w = startedWindow();
    ASSERT_NE(w.connTamrik(), nullptr);
    EXPECT_TRUE(w.connTamrik()->isOpen());
    EXPECT_FALSE(w.IsDirty());
    EXPECT_TRUE(w.workbench().memInnstilling().isOpen());
    EXPECT_EQ(w.workbench().memInnstilling().count(), 0);
    EXPECT_TRUE(prompts.messages.isEmpty());
    EXPECT_TRUE(prompts.errors.isEmpty());
}

// The message box shows the driver's own text, nothing of ours around it.
QString driversMessage(const TfrmMainSetup& s) {
    try {
        const Configuration c = Configuration::load(s.applicationFolder + Configuration::kFileName);
        sql::Connection connection(c.centralConnectionSettings(s.applicationFolder));
        connection.open();
    } catch (const Error& e) {
        return e.message();
    }
    return {};
}

struct UnreachableCatalogue {
    const char* name;
    const char* configuration;
};

class StartupFailureTest : public MainWindowFixture,
                           public ::testing::WithParamInterface<UnreachableCatalogue> {};

TEST_P(StartupFailureTest, ShowsTheDriversMessageAndEndsWithoutAWindow) {
    writeConfiguration(GetParam().configuration);
    const QString expected = driversMessage(setup());
    ASSERT_FALSE(expected.isEmpty());

    TfrmMain w(setup());
    EXPECT_FALSE(w.startedUp());
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(prompts.messages, QStringList{expected});
    EXPECT_TRUE(prompts.errors.isEmpty());
}

TEST_P(StartupFailureTest, TheProgramExitsWithAFailureCodeAndNoMessageLoop) {
    writeConfiguration(GetParam().configuration);
    EXPECT_EQ(runMainWindow(setup()), 1);
    EXPECT_EQ(prompts.messages.size(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Catalogues, StartupFailureTest,
    ::testing::Values(
        UnreachableCatalogue{"SqliteFileMissing",
                             "[General]\nDriver=SQLite\nServer=.\nDatabase=missing.db\n"},
        // Port 1 on the loopback: refused at once.
        UnreachableCatalogue{"SqlServerRefused",
                             "[General]\nServer=127.0.0.1,1\nDatabase=Sentral\nUserName=sa\nPassword=x\n"},
        UnreachableCatalogue{"UnknownDriver", "[General]\nDriver=Oracle\n"},
        UnreachableCatalogue{"CodePageOfTwoBytes",
                             "[General]\nDriver=SQLite\nServer=.\nDatabase=x.db\nCodePage=1200\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A first start with no configuration: one message saying where it looked
// and what to put there, then the program ends without its window.
TEST_F(StartupTest, WithoutAConfigurationTheMessageSaysWhereToPutOne) {
    TfrmMain w(setup());
    EXPECT_FALSE(w.startedUp());
    EXPECT_FALSE(w.isVisible());
    ASSERT_EQ(prompts.messages.size(), 1);
    const QString& message = prompts.messages.first();
    EXPECT_TRUE(
        message.startsWith("Finner ikke TamrikPosManager.ini i mappen " + QDir(folder).absolutePath()))
        << message.toStdString();
    EXPECT_TRUE(message.contains("\n[General]\nServer=") && message.contains("deploy.ini"))
        << message.toStdString();
}

TEST_F(StartupTest, ThePasswordIsNotInTheStartupMessage) {
    writeConfiguration("[General]\nServer=127.0.0.1,1\nDatabase=Sentral\nUserName=sa\nPassword=Hemmelig42\n");
    TfrmMain w(setup());
    ASSERT_EQ(prompts.messages.size(), 1);
    EXPECT_FALSE(prompts.messages.first().contains("Hemmelig42"));
}

}  // namespace
}  // namespace tamrik::testing
